// QorPlayer, the player stand-in: listens on the loopback port, answers the hello and plays a scripted
// scenario.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "playback/ChannelHelper.h"
#include "playback/TCPChannel.h"
#include "runtime/platform/Paths.h"
#include "runtime/platform/Process.h"
#include "runtime/platform/Socket.h"

namespace
{

using namespace std::chrono_literals;
using namespace vastel;

enum class Scenario
{
    Normal,         // answers every command
    Slow,           // starts listening late and pauses before every reply
    Malformed,      // a result list whose byte count is not a whole number of elements
    MalformedTag,   // a result record with an unknown tag
    Oversized,      // a result string that announces a terabyte
    EarlyClose,     // closes in the middle of a result stream
    Silent,         // accepts connections and never answers the hello
    ExitEarly,      // ends before it listens
    Stubborn,       // serves normally, then does not end when asked to
    Mute,           // reads a replay request and never answers it
    WrongReply,     // answers a replay with the reply of command 7, then waits
    Stall,          // stops in the middle of a result record, holding the connection
    Deaf,           // stops reading at a replay request, holding the connection
    FloodBytes,     // answers a replay with records of 1 MiB byte lists until the client goes
    FloodEntries,   // answers a replay with lists of 2^16 pairs until the client goes
    Crash,          // crashes in the middle of a result stream
    Forking,        // serves normally, but leaves a child behind that holds the port
    Escaping,       // serves normally, but leaves a child behind that leaves the process group and plays
    Escaped,        // that child: a normal player of a session of its own, for one client
    Trickle,        // answers every command, a byte of the reply at a time, each well within a progress limit
    Crowded,        // leaves the port to a worker it starts after a crowd of a few hundred children
    ExitAfterHello, // answers the hello, then closes the connection and ends
    CloseAfterHello, // answers the hello, then closes the connection and stays
    WrongMagic,      // answers the hello with a reply of another magic
    LargePayload,    // answers the hello announcing a payload over the client's limit
    IPv6Only,        // listens on the IPv6 loopback address only
    Chatty, // prints thousands of lines through its standard output while it replays, and one long one
};

struct ScenarioName
{
    std::string_view name;
    Scenario scenario;
};

constexpr ScenarioName kScenarios[] = {
    {"normal", Scenario::Normal},
    {"slow", Scenario::Slow},
    {"malformed", Scenario::Malformed},
    {"malformed-tag", Scenario::MalformedTag},
    {"oversized", Scenario::Oversized},
    {"early-close", Scenario::EarlyClose},
    {"silent", Scenario::Silent},
    {"exit-early", Scenario::ExitEarly},
    {"stubborn", Scenario::Stubborn},
    {"mute", Scenario::Mute},
    {"wrong-reply", Scenario::WrongReply},
    {"stall", Scenario::Stall},
    {"deaf", Scenario::Deaf},
    {"flood-bytes", Scenario::FloodBytes},
    {"flood-entries", Scenario::FloodEntries},
    {"crash", Scenario::Crash},
    {"forking", Scenario::Forking},
    {"escaping", Scenario::Escaping},
    {"escaped", Scenario::Escaped},
    {"trickle", Scenario::Trickle},
    {"crowded", Scenario::Crowded},
    {"exit-after-hello", Scenario::ExitAfterHello},
    {"close-after-hello", Scenario::CloseAfterHello},
    {"wrong-magic", Scenario::WrongMagic},
    {"large-payload", Scenario::LargePayload},
    {"ipv6-only", Scenario::IPv6Only},
    {"chatty", Scenario::Chatty},
};

constexpr const char* kScenarioVariable = "QOR_PLAYER_SCENARIO";
constexpr auto kAcceptTimeLimit = 30s;
// A flood ends its stream after this many items if the client never gives up.
constexpr int kFloodItems = 128;
// The pause before each byte of a trickled reply.
constexpr auto kTricklePause = 100ms;
// What a chatty player prints while it replays: far more than a pipe holds, then a line longer than a log
// line.
constexpr int kChattyLines = 2000;
constexpr size_t kChattyLongLine = 1300;
// A crowded player's processes (its children, and the children each of them starts), and the descriptors
// each holds beside its standard streams: a group of a few hundred processes for the peer check to search.
constexpr int kCrowdForemen = 10;
constexpr int kCrowdPerForeman = 20;
constexpr int kCrowdDescriptors = 4;

// Sends what it is given a byte at a time, pausing before each byte.
class TrickleChannel final : public INetworkChannel
{
public:
    explicit TrickleChannel(std::unique_ptr<INetworkChannel> inner) : m_inner(std::move(inner)) {}
    uint64_t Read(void* buffer, uint64_t count) override { return m_inner->Read(buffer, count); }
    uint64_t Write(const void* buffer, uint64_t count) override
    {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        for (uint64_t i = 0; i < count; ++i)
        {
            std::this_thread::sleep_for(kTricklePause);
            if (m_inner->Write(bytes + i, 1) != 1)
                return 0;
        }
        return count;
    }

private:
    std::unique_ptr<INetworkChannel> m_inner;
};

int Usage(const char* message)
{
    std::fprintf(stderr,
                 "QorPlayer: %s\nusage: QorPlayer -p PORT [--scenario NAME] [--echo REQUEST_BYTES "
                 "REPLY_BYTES]\nscenarios:",
                 message);
    for (const auto& s : kScenarios)
        std::fprintf(stderr, " %.*s", static_cast<int>(s.name.size()), s.name.data());
    std::fprintf(stderr, "\n(the scenario may also come from %s)\n", kScenarioVariable);
    return 2;
}

// What a normal player reports for a replay: records derived from the request, so the client's shifts of call
// indices and every record tag can be checked.
void PlayReplay(channel::ChannelHelper& out, const ReplayRequest& request)
{
    for (size_t i = 0; i < request.blobs.size(); ++i)
    {
        const auto& blob = request.blobs[i];
        out.PutTag2Record({blob.callIndex, blob.value0, static_cast<uint32_t>(blob.bytes.size()),
                           "blob " + std::to_string(i)});
    }
    for (size_t i = 0; i < request.refEntries.size(); ++i)
    {
        const auto& entry = request.refEntries[i];
        Tag1Record record{entry.ref, entry.value48, 1, 2, request.bytes0, {}};
        record.blocks.emplace_back().bytes[0] = static_cast<uint8_t>(i);
        out.PutTag1Record(record);
    }
    Tag3Record three;
    three.value0 = 3;
    three.text16 = "sixteen";
    three.text56 = "fifty-six";
    three.value104 = request.value176;
    three.entries.push_back({1, 2, 0, 4, 5, "entry"});
    three.entries.push_back({6, 7, 0, 8, 9, ""});
    three.texts = {"text"};
    three.value160 = 160;
    out.PutTag3Record(three);
    Tag4Record four;
    four.value0 = request.value176;
    four.bytes = {1, 2, 3};
    for (const auto& entry : request.listEntries)
        for (size_t j = 0; j < entry.callIndices.size(); ++j)
            four.entries.push_back(
                {entry.callIndices[j], static_cast<uint32_t>(j), entry.value8, entry.value0});
    out.PutTag4Record(four);
    out.PutTag5Record(
        {request.list96.size(), std::vector<uint64_t>(request.list144.begin(), request.list144.end())});
    std::vector<Tag6Pair> pairs;
    std::vector<Tag8Record> eights;
    for (size_t i = 0; i < request.pairs.size(); ++i)
    {
        pairs.emplace_back(request.pairs[i].first, request.pairs[i].second);
        eights.push_back({static_cast<uint32_t>(request.pairs[i].first), static_cast<uint32_t>(i), "pair"});
    }
    out.PutTag6Record(pairs);
    Tag7Record seven;
    seven.value32 = request.flag241;
    seven.bytes = {request.flag242};
    seven.value64 = 64;
    out.PutTag7Record(seven);
    out.PutTag8Record(eights);
    if (request.flag240)
        out.SetPending();
    out.EndResults();
}

// Prints through the C library's buffered standard output, as a program's diagnostics would, and has it all
// written before the reply goes.
void PrintWhileReplaying()
{
    for (int i = 1; i <= kChattyLines; ++i)
        std::printf("line %04d of %d, with enough words beside its number to fill a pipe in a few hundred\n",
                    i, kChattyLines);
    std::printf("%s\n", std::string(kChattyLongLine, 'x').c_str());
    std::fflush(stdout);
}

// Reads and drops what the client sends until it closes the connection (or the wait ends).
void HoldUntilClosed(channel::ChannelHelper& channel)
{
    const auto until = std::chrono::steady_clock::now() + kAcceptTimeLimit;
    try
    {
        for (uint8_t byte = 0; std::chrono::steady_clock::now() < until;)
            channel.ReadValue(byte);
    }
    catch (const std::exception&)
    {
    }
}

// Items of one result stream without end, each a large list, until the client stops reading.
void PlayFlood(channel::ChannelHelper& out, Scenario scenario)
{
    Tag1Record bytes;
    bytes.bytes.resize(1u << 20);
    const std::vector<Tag6Pair> pairs(1u << 16, Tag6Pair{1, 2});
    for (int i = 0; i < kFloodItems; ++i)
    {
        if (scenario == Scenario::FloodBytes)
            out.PutTag1Record(bytes);
        else
            out.PutTag6Record(pairs);
    }
    out.EndResults();
}

// The broken replies; each leaves the rest of the stream to the client's checks.
void PlayBrokenReplay(channel::ChannelHelper& out, Scenario scenario)
{
    switch (scenario)
    {
    case Scenario::Mute:
        HoldUntilClosed(out);
        return;
    case Scenario::WrongReply:
        out.WriteRecord(Command7Reply{1, 1, {{2, 1}}});
        out.Flush();
        HoldUntilClosed(out);
        return;
    case Scenario::FloodBytes:
    case Scenario::FloodEntries:
        PlayFlood(out, scenario);
        return;
    case Scenario::Malformed:
        out.WriteValue(uint8_t{5});
        out.WriteValue(uint64_t{1});
        out.WriteValue(uint64_t{12}); // a list of u64 that is 1.5 elements long
        out.WriteBytes("twelve bytes", 12);
        break;
    case Scenario::MalformedTag:
        out.WriteValue(uint8_t{9});
        break;
    case Scenario::Oversized:
        out.WriteValue(uint8_t{2});
        out.WriteValue(uint64_t{0});
        out.WriteValue(uint32_t{0});
        out.WriteValue(uint32_t{0});
        out.WriteValue(uint64_t{1} << 40);
        out.WriteBytes("the start of a terabyte", 23);
        break;
    default: // early close, stall and crash: half a record, then the connection ends, stays or crashes
        out.WriteValue(uint8_t{2});
        out.WriteValue(uint32_t{0});
        out.Flush();
        if (scenario == Scenario::Stall)
            HoldUntilClosed(out);
        if (scenario == Scenario::Crash)
            std::abort();
        return;
    }
    out.WriteValue(uint8_t{0});
    out.WriteValue(uint8_t{0});
    out.Flush();
}

FetchedResults MakeFetchedResults()
{
    FetchedResults results;
    results.value0 = 2;
    auto& first = results.records.emplace_back();
    first.value0 = 10;
    first.list8 = {1, 2, 3};
    first.texts[0] = "first";
    first.texts[5] = "last";
    first.text272 = "272";
    first.value312 = 312;
    first.value336 = 336;
    auto& second = results.records.emplace_back();
    second.value4 = 4;
    second.list40 = {40};
    second.value64 = 64;
    return results;
}

// Serves one client until it disconnects; the exit code of the player.
int Serve(Qor::Platform::TcpSocket connection, Scenario scenario)
{
    uint8_t hello[kHelloSize];
    if (!connection.ReceiveAll(hello, sizeof hello) || !ParseHello(hello))
        return 4;
    auto reply = MakeHelloReply(scenario == Scenario::LargePayload ? kMaxHelloPayload + 1 : 0);
    if (scenario == Scenario::WrongMagic)
        std::memcpy(reply.data(), "RCSF", 4);
    // A player that leaves right after its reply: the reply is held back until the connection closes, and
    // then goes with its end, so the client never sees the reply while the connection is still this one's.
    const bool leaves = scenario == Scenario::ExitAfterHello || scenario == Scenario::CloseAfterHello;
    const int one = 1;
    if (leaves)
        ::setsockopt(connection.Handle(), IPPROTO_TCP, TCP_CORK, &one, sizeof one);
    if (!connection.SendAll(reply.data(), reply.size()))
        return 4;
    switch (scenario)
    {
    case Scenario::ExitAfterHello:
        connection.Close();
        return 6;
    case Scenario::CloseAfterHello:
        connection.Close();
        std::this_thread::sleep_for(kAcceptTimeLimit);
        return 0;
    case Scenario::WrongMagic:
    case Scenario::LargePayload:
        connection.WaitReadable(kAcceptTimeLimit);
        return 0;
    default:
        break;
    }
    std::unique_ptr<INetworkChannel> transport = std::make_unique<TCPChannel>(std::move(connection));
    if (scenario == Scenario::Trickle)
        transport = std::make_unique<TrickleChannel>(std::move(transport));
    channel::ChannelHelper channel(std::move(transport));
    PlayerSettingsMessage settings;
    for (;;)
    {
        uint32_t command = 0;
        try
        {
            channel.ReadValue(command);
        }
        catch (const std::exception&)
        {
            return 0; // the client went away
        }
        try
        {
            if (scenario == Scenario::Slow && command != channel::kCommandSettings)
                std::this_thread::sleep_for(150ms);
            switch (command)
            {
            case channel::kCommandSettings:
                channel.ReadRecord(settings);
                break;
            case channel::kCommandDisconnect:
                return 0;
            case channel::kCommandReplay:
            {
                if (scenario == Scenario::Deaf)
                {
                    std::this_thread::sleep_for(kAcceptTimeLimit);
                    return 0;
                }
                ReplayRequest request;
                channel.ReadRecord(request);
                if (scenario == Scenario::Chatty)
                    PrintWhileReplaying();
                if (scenario == Scenario::Normal || scenario == Scenario::Chatty ||
                    scenario == Scenario::Slow || scenario == Scenario::Stubborn ||
                    scenario == Scenario::Forking || scenario == Scenario::Escaping ||
                    scenario == Scenario::Escaped || scenario == Scenario::Trickle ||
                    scenario == Scenario::Crowded)
                    PlayReplay(channel, request);
                else
                {
                    PlayBrokenReplay(channel, scenario);
                    if (scenario != Scenario::Malformed && scenario != Scenario::MalformedTag &&
                        scenario != Scenario::Oversized)
                        return 0;
                }
                break;
            }
            case channel::kCommandFetchResults:
                channel.WriteRecord(MakeFetchedResults());
                break;
            case channel::kCommandQueryString:
                channel.WriteRecord(QueryStringReply{
                    settings.capturePath, {}, settings.field3, settings.field6, settings.field9});
                break;
            case channel::kCommandQuery6:
            {
                Command6Request request;
                channel.ReadRecord(request);
                Command6Reply answer{
                    static_cast<uint32_t>(request.entries.size()),
                    static_cast<uint32_t>(request.texts112.size() + request.texts136.size()), request.value0,
                    request.entries.empty() ? request.text64
                                            : request.entries[0].second + "/" + request.entries[0].first,
                    request.flag108};
                channel.WriteRecord(answer);
                break;
            }
            case channel::kCommandQuery7:
            {
                std::vector<uint64_t> values;
                channel.ReadPodList(values);
                Command7Reply answer{values.size(), 1, {}};
                for (const uint64_t v : values)
                    answer.lists.push_back({static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)});
                channel.WriteRecord(answer);
                break;
            }
            default:
                std::fprintf(stderr, "QorPlayer: unknown command %u\n", command);
                return 5;
            }
            channel.Flush();
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "QorPlayer: %s\n", e.what());
            return 5;
        }
    }
}

// Accepts and holds connections without a word, until nobody has tried for a while.
int StaySilent(Qor::Platform::TcpListener& listener)
{
    std::vector<Qor::Platform::TcpSocket> held;
    for (auto idle = 0ms; idle < kAcceptTimeLimit;)
    {
        auto connection = listener.Accept(500ms);
        if (connection.IsOpen())
        {
            held.push_back(std::move(connection));
            idle = 0ms;
        }
        else
            idle += 500ms;
    }
    return 0;
}

// The bare exchange that benchmarks compare the channel with: fixed-size requests answered by fixed-size
// replies, no hello and no encoding.
int Echo(Qor::Platform::TcpListener& listener, size_t requestSize, size_t replySize)
{
    auto connection = listener.Accept(kAcceptTimeLimit);
    std::vector<uint8_t> request(requestSize), reply(replySize, 0);
    while (connection.ReceiveAll(request.data(), request.size()))
        if (!connection.SendAll(reply.data(), reply.size()))
            break;
    return 0;
}

// A member of the crowd: holds a few descriptors, says it is ready, and waits to be ended.
[[noreturn]] void HoldDescriptors(int ready)
{
    const int own = ::open("/dev/null", O_RDONLY);
    for (int n = 1; n < kCrowdDescriptors && own >= 0 && ::dup(own) >= 0; ++n)
    {
    }
    const char byte = 1;
    ssize_t written = ::write(ready, &byte, 1);
    (void)written;
    for (;;)
        ::pause();
}

// Starts the crowd (the player's children, each starting more of it, so that the crowd grows quickly), then
// the worker that plays. Returns in the worker; the player itself waits for the worker and ends with its
// exit code.
void StartCrowd()
{
    int ready[2];
    if (::pipe(ready) != 0)
        std::exit(1);
    for (int i = 0; i < kCrowdForemen; ++i)
    {
        const pid_t foreman = ::fork();
        if (foreman < 0)
            std::exit(1);
        if (foreman > 0)
            continue;
        for (int j = 0; j < kCrowdPerForeman; ++j)
            if (::fork() == 0)
                HoldDescriptors(ready[1]);
        HoldDescriptors(ready[1]);
    }
    ::close(ready[1]);
    char byte;
    for (int i = 0; i < kCrowdForemen * (kCrowdPerForeman + 1) && ::read(ready[0], &byte, 1) == 1; ++i)
    {
    }
    ::close(ready[0]);
    const pid_t worker = ::fork();
    if (worker < 0)
        std::exit(1);
    if (worker == 0)
        return;
    int status = 0;
    while (::waitpid(worker, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Listens on the IPv6 loopback address alone and holds what it accepts, until nobody has tried for a while.
int ListenOverIPv6Only(uint16_t port)
{
    const int s = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    if (s < 0 || ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0 ||
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0)
    {
        std::fprintf(stderr, "QorPlayer: cannot listen on [::1] port %u\n", port);
        return 1;
    }
    std::this_thread::sleep_for(kAcceptTimeLimit);
    ::close(s);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    long port = -1;
    long echoRequest = -1;
    long echoReply = -1;
    std::string scenarioName = Qor::Platform::GetEnvironmentVariable(kScenarioVariable).value_or("normal");
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        if (arg == "-p" && i + 1 < argc)
            port = std::strtol(argv[++i], nullptr, 10);
        else if (arg == "--scenario" && i + 1 < argc)
            scenarioName = argv[++i];
        else if (arg == "--echo" && i + 2 < argc)
        {
            echoRequest = std::strtol(argv[++i], nullptr, 10);
            echoReply = std::strtol(argv[++i], nullptr, 10);
        }
        else
            return Usage("unknown argument");
    }
    if (port <= 0 || port > 65535)
        return Usage("a port from 1 to 65535 is needed");
    const ScenarioName* chosen = nullptr;
    for (const auto& s : kScenarios)
        if (s.name == scenarioName)
            chosen = &s;
    if (!chosen)
        return Usage("unknown scenario");
    const Scenario scenario = chosen->scenario;
    if (scenario == Scenario::ExitEarly)
        return 3;
    if (scenario == Scenario::Slow)
        std::this_thread::sleep_for(300ms);
    // Out of its parent's process group (and session), so that ending the group misses it.
    if (scenario == Scenario::Escaped && ::setsid() < 0)
        return 1;
    if (scenario == Scenario::IPv6Only)
        return ListenOverIPv6Only(static_cast<uint16_t>(port));
    if (scenario == Scenario::Crowded)
        StartCrowd();

    Qor::Platform::TcpListener listener;
    // A player that just ended may still hold the port for a moment.
    for (int attempt = 0; !listener.Listen(static_cast<uint16_t>(port)); ++attempt)
    {
        if (attempt == 100)
        {
            std::fprintf(stderr, "QorPlayer: cannot listen on port %ld\n", port);
            return 1;
        }
        std::this_thread::sleep_for(50ms);
    }
    if (scenario == Scenario::Silent)
        return StaySilent(listener);

    if (echoRequest > 0 && echoReply > 0 && echoRequest <= (1 << 24) && echoReply <= (1 << 24))
        return Echo(listener, static_cast<size_t>(echoRequest), static_cast<size_t>(echoReply));
    auto connection = listener.Accept(kAcceptTimeLimit);
    if (!connection.IsOpen())
        return 4;
    listener.Close();
    // A player of its own takes the port once this one let it go, and holds it after this one ended: a
    // silent one in the group, or one that leaves the group and answers the next client as a player would.
    Qor::Platform::Process child;
    if (scenario == Scenario::Forking || scenario == Scenario::Escaping)
        child.Start(Qor::Platform::ExecutablePath(), {"-p", std::to_string(port), "--scenario",
                                                      scenario == Scenario::Forking ? "silent" : "escaped"});
    const int code = Serve(std::move(connection), scenario);
    if (scenario == Scenario::Stubborn)
        std::this_thread::sleep_for(kAcceptTimeLimit);
    return code;
}
