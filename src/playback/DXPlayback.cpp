// The playback client: the player's start, connection and stop, and one exchange per operation.
#include "playback/DXPlayback.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "playback/TCPChannel.h"
#include "runtime/log/Log.h"
#include "runtime/platform/Paths.h"
#include "runtime/platform/Socket.h"

// A log line that may be lost, never thrown: it follows failures, memory running out among them.
#define LOG_ERROR_NO_THROW(message)                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        try                                                                                                  \
        {                                                                                                    \
            QOR_LOG_ERROR(message);                                                                          \
        }                                                                                                    \
        catch (...)                                                                                          \
        {                                                                                                    \
        }                                                                                                    \
    } while (0)

namespace vastel
{

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Why a start ran out of time while the peer was checked.
constexpr const char* kStillSearching =
    "the player's processes were still being searched for the other end of the channel";

// Longer than any limit is meant to be, and far from the clock's overflow.
constexpr milliseconds kLongestLimit = std::chrono::hours(24 * 365);

std::string Milliseconds(milliseconds d)
{
    return std::to_string(d.count()) + " ms";
}

// How a reaped player ended, for a log line: "exit code N" or "signal N".
std::string HowItEnded(int exitCode, int signal)
{
    if (signal != 0)
        return "signal " + std::to_string(signal);
    if (exitCode < 0)
        return "reaped by the host, how it ended is not known";
    return "exit code " + std::to_string(exitCode);
}

} // namespace

PlayerSettingsMessage MakePlayerSettingsMessage(const std::string& capturePath,
                                                const PlaybackSettings& settings)
{
    PlayerSettingsMessage m;
    m.capturePath = capturePath;
    m.field2 = settings.message2;
    m.field3 = settings.message3;
    m.field4 = settings.message4;
    m.field5 = settings.message5;
    m.field6 = settings.message6;
    m.field7 = settings.message7;
    m.field8 = 0;
    m.field9 = settings.message9;
    std::memcpy(m.field10, settings.message10, sizeof m.field10);
    m.field17 = settings.message17;
    return m;
}

void RebaseToPlayer(ReplayRequest& request, uint64_t preFrameCalls)
{
    const auto low = static_cast<uint32_t>(preFrameCalls);
    for (auto& blob : request.blobs)
        blob.callIndex += preFrameCalls;
    for (auto& entry : request.refEntries)
        entry.ref.callIndex += preFrameCalls;
    for (auto& value : request.values)
        value.callIndex += preFrameCalls;
    for (auto& entry : request.listEntries)
        for (auto& index : entry.callIndices)
            index += low;
    for (auto& pair : request.pairs)
    {
        pair.first += preFrameCalls;
        pair.second += preFrameCalls;
    }
}

void RebaseToHost(ReplayResults& results, uint64_t preFrameCalls)
{
    const auto low = static_cast<uint32_t>(preFrameCalls);
    for (auto& record : results.tag1Records)
        record.ref.callIndex -= preFrameCalls;
    for (auto& record : results.tag2Records)
        record.callIndex -= preFrameCalls;
    for (auto& record : results.tag4Records)
        for (auto& entry : record.entries)
            entry.callIndex -= low;
    for (auto& record : results.tag8Records)
        record.callIndex -= low;
}

DXPlayback::DXPlayback(const IPlaybackFrameSource& frame, const PlaybackSettings& settings,
                       PlaybackLimits limits)
    : m_preFrameCalls(frame.PreFrameCallCount()), m_capturePath(frame.CapturePath()), m_settings(settings),
      m_limits(std::move(limits))
{
    m_channel.SetReplyBudget(m_limits.replyBytes);
}

DXPlayback::~DXPlayback()
{
    // Ask the player to stop, then give it a limited time to do so.
    if (m_connected)
    {
        m_connected = false;
        try
        {
            m_channel.SendCommand(channel::kCommandDisconnect);
            m_channel.Flush();
        }
        catch (const std::exception&)
        {
        }
    }
    m_channel.ReleaseConnection();
    StopPlayer();
}

void DXPlayback::StopPlayer() noexcept
{
    if (!m_player.IsStarted())
        return;
    const pid_t pid = m_player.Id();
    const bool ended = m_player.Wait(m_limits.stop, &m_outputReader);
    if (!ended)
    {
        m_player.Kill();
        m_player.Wait();
    }
    // Reaped: what the player started (and may still hold the port) was ended with it.
    LogPlayerOutput(true);
    if (!ended)
        LOG_ERROR_NO_THROW("The player (process " + std::to_string(pid) + ") did not end within " +
                           Milliseconds(m_limits.stop) + "; it was ended.");
    ForgetEndedPlayer();
}

void DXPlayback::EndStartedPlayer() noexcept
{
    m_player.Kill();
    StopPlayer();
}

void DXPlayback::ForgetEndedPlayer() noexcept
{
    m_player = Qor::Platform::Process();
    m_outputLength = 0;
    m_outputContinues = false;
}

void DXPlayback::LogPlayerEndMidExchange() noexcept
{
    if (!m_player.IsStarted() || !m_player.Wait(m_limits.stop, &m_outputReader))
        return;
    const int exitCode = m_player.TryGetExitCode().value_or(-1);
    const int signal = m_player.EndSignal();
    LogPlayerOutput(true);
    ForgetEndedPlayer();
    LOG_ERROR_NO_THROW("The player ended (" + HowItEnded(exitCode, signal) + ") during the exchange.");
}

void DXPlayback::LogPlayerOutput(bool playerEnded) noexcept
{
    const auto emit = [this](bool cut)
    {
        LOG_ERROR_NO_THROW((m_outputContinues ? "The player wrote (continued): " : "The player wrote: ") +
                           std::string(m_outputLine.data(), m_outputLength));
        m_outputLength = 0;
        m_outputContinues = cut;
    };
    // At most what the pipe holds, however fast the player writes.
    char chunk[1024];
    for (size_t total = 0; total < 64 * 1024;)
    {
        const size_t n = m_player.ReadOutput(chunk, sizeof chunk);
        if (n == 0)
            break;
        total += n;
        for (size_t i = 0; i < n; ++i)
        {
            const char c = chunk[i];
            if (c == '\n')
            {
                emit(false);
                continue;
            }
            if (c == '\r')
                continue;
            if (m_outputLength == m_outputLine.size())
                emit(true);
            // Control characters would break the log's lines and columns.
            m_outputLine[m_outputLength++] = static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    if (playerEnded && m_outputLength > 0)
        emit(false);
}

Qor::Platform::SocketSearch DXPlayback::SearchPeer(uint64_t socketInode, Clock::time_point deadline)
{
    using Qor::Platform::SocketSearch;
    if (!m_player.IsStarted())
        return SocketSearch::NotHeld;
    const SocketSearch found = Qor::Platform::GroupHoldsSocket(m_player.Id(), socketInode, deadline);
    // A player reaped meanwhile (by the host, say) may have left its id to another process, whose
    // descriptors were then read.
    if (found == SocketSearch::Held && !m_player.HoldsItsId())
        return SocketSearch::NotHeld;
    return found;
}

int32_t DXPlayback::PeerLeftStatus(const TCPChannel& channel, Clock::time_point deadline) noexcept
{
    // Whose socket answered decides: one still open that no process of the player's holds is another
    // program's, even when the player (which could not listen) has ended since.
    const auto handle = channel.Socket().Handle();
    const bool closed = Qor::Platform::PeerClosed(handle);
    if (!closed && Qor::Platform::PeerSocketInode(handle) != 0)
        return kPlaybackOk;
    // A player that answered and then closed or ended is gone from the tables and descriptors by the time
    // they are read: its end of the channel is closed. Given a moment, a player that is ending has ended.
    std::optional<int> exitCode = m_player.TryGetExitCode();
    if (!exitCode && closed)
    {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (m_player.Wait(std::clamp(left, milliseconds(0), m_limits.stop), &m_outputReader))
            exitCode = m_player.TryGetExitCode();
        else
        {
            EndStartedPlayer();
            LOG_ERROR_NO_THROW("The player closed the channel right after the handshake; it was ended.");
            return kPlaybackChannelLost;
        }
    }
    if (!exitCode)
        return kPlaybackOk;
    LogPlayerOutput(true);
    const int signal = m_player.EndSignal();
    ForgetEndedPlayer();
    LOG_ERROR_NO_THROW("The player ended (" + HowItEnded(*exitCode, signal) +
                       ") right after the handshake, before the settings were sent.");
    return kPlaybackPlayerFailed;
}

int32_t DXPlayback::ConnectTimedOut(std::string_view why) noexcept
{
    EndStartedPlayer();
    LOG_ERROR_NO_THROW("The player did not complete the handshake within " + Milliseconds(m_limits.connect) +
                       (why.empty() ? std::string() : " (" + std::string(why) + ")") + "; it was ended.");
    return kPlaybackConnectTimedOut;
}

int32_t DXPlayback::AnsweredStatus(HandshakeAttempt& attempt, std::unique_ptr<INetworkChannel>& channel,
                                   Clock::time_point deadline) noexcept
{
    using Qor::Platform::SocketSearch;
    // Whatever holds the port answers the hello; only the player started here, or a process of its group,
    // is given the settings and the capture path.
    const SocketSearch peer =
        SearchPeer(Qor::Platform::PeerSocketInode(attempt.channel->Socket().Handle()), deadline);
    if (peer == SocketSearch::Held && attempt.failure == HandshakeFailure::None)
    {
        channel = std::move(attempt.channel);
        return kPlaybackOk;
    }
    if (peer == SocketSearch::OutOfTime)
        return ConnectTimedOut(kStillSearching);
    if (peer == SocketSearch::Held)
    {
        // The player answered in a way no retry mends.
        attempt.channel.reset();
        EndStartedPlayer();
        LOG_ERROR_NO_THROW("The player's hello reply was refused: " + Describe(attempt.failure) +
                           "; it was ended.");
        return kPlaybackConnectTimedOut;
    }
    if (attempt.failure == HandshakeFailure::None)
        if (const int32_t status = PeerLeftStatus(*attempt.channel, deadline))
            return status;
    attempt.channel.reset();
    EndStartedPlayer();
    LOG_ERROR_NO_THROW(
        "Port " + std::to_string(kPlayerPort) +
        " is held by a process that is not the player started for this playback" +
        (attempt.failure == HandshakeFailure::None ? std::string() : " (" + Describe(attempt.failure) + ")") +
        "; the connection was closed before the settings were sent.");
    return kPlaybackPortInUse;
}

int32_t DXPlayback::StartAndConnect(std::unique_ptr<INetworkChannel>& channel)
{
    using Qor::Platform::SocketSearch;
    StopPlayer();
    std::string folder = m_limits.playerFolder.empty()
                             ? Qor::Platform::FolderOf(Qor::Platform::ExecutablePath())
                             : m_limits.playerFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    if (folder.empty() || folder.front() != '/')
    {
        LOG_ERROR_NO_THROW("The folder of the host executable is unknown.");
        return kPlaybackPlayerNotFound;
    }
    const std::string path = folder + kPlayerProgram;
    Qor::Platform::SpawnOptions options;
    options.workingFolder = folder;
    options.inputFromNull = true;
    options.onlyStandardStreams = true;
    // A session of its own: no process but what the player starts can join its group, which the peer
    // check trusts.
    options.ownSession = true;
    options.endWithParent = true;
    // What the player writes goes to the log, not to the host's own streams.
    options.captureOutput = true;
    std::string error;
    int code = 0;
    if (!m_player.Start(path, {"-p", std::to_string(kPlayerPort)}, options, &error, &code))
    {
        LOG_ERROR_NO_THROW(error);
        return code == ENOENT ? kPlaybackPlayerNotFound : kPlaybackPlayerFailed;
    }
    const auto deadline = Clock::now() + m_limits.connect;
    // The player needs a moment to listen: retry with a growing pause until the time limit.
    auto pause = milliseconds(2);
    HandshakeFailure last = HandshakeFailure::None;
    uint64_t ipv6Listener = 0;
    for (;;)
    {
        LogPlayerOutput();
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        // The attempt's own deadline lies within the connect limit.
        auto attempt = ShakeHands(kPlaybackClientKind, std::clamp(left, milliseconds(1), m_limits.helloReply),
                                  m_limits.progress, &m_outputReader);
        if (attempt.channel)
            return AnsweredStatus(attempt, channel, deadline);
        last = attempt.failure;
        if (last == HandshakeFailure::NoListener)
        {
            // A player listening on the IPv6 loopback only will never accept here: told once it is seen.
            const uint64_t listener = Qor::Platform::IPv6LoopbackListenerInode(kPlayerPort);
            if (listener != 0 && listener != ipv6Listener)
            {
                ipv6Listener = listener;
                const SocketSearch held = SearchPeer(listener, deadline);
                if (held == SocketSearch::OutOfTime)
                    return ConnectTimedOut(kStillSearching);
                if (held == SocketSearch::Held)
                {
                    EndStartedPlayer();
                    LOG_ERROR_NO_THROW("The player listens on port " + std::to_string(kPlayerPort) +
                                       " over IPv6 only, and the channel connects to " + kPlayerHost +
                                       "; it was ended.");
                    return kPlaybackConnectTimedOut;
                }
            }
        }
        if (const auto exitCode = m_player.TryGetExitCode())
        {
            // Reaped, and its group ended as it was: its id is forgotten.
            LogPlayerOutput(true);
            const int signal = m_player.EndSignal();
            ForgetEndedPlayer();
            // The usual cause, a second player while one runs, is told apart: the port is held.
            if (Qor::Platform::LoopbackPortInUse(kPlayerPort))
            {
                LOG_ERROR_NO_THROW("The player ended (" + HowItEnded(*exitCode, signal) +
                                   ") before a channel to it was made: port " + std::to_string(kPlayerPort) +
                                   " is in use by another process.");
                return kPlaybackPortInUse;
            }
            LOG_ERROR_NO_THROW("The player ended (" + HowItEnded(*exitCode, signal) +
                               ") before a channel to it was made.");
            return kPlaybackPlayerFailed;
        }
        if (Clock::now() >= deadline)
        {
            std::string why =
                last == HandshakeFailure::None ? std::string() : "the last attempt: " + Describe(last);
            if (ipv6Listener != 0)
                why += "; a socket that is not the player's listens on the port over IPv6";
            return ConnectTimedOut(why);
        }
        // The pause reads what the player writes, and ends early when the player ends.
        m_player.Wait(std::min(pause, std::chrono::ceil<milliseconds>(deadline - Clock::now())),
                      &m_outputReader);
        pause = std::min(pause * 2, milliseconds(100));
    }
}

int32_t DXPlayback::Connect(std::unique_ptr<INetworkChannel>& channel)
{
    if (m_connected)
        return kPlaybackAlreadyConnected;
    if (!channel)
    {
        // A failure past the player's start ends the player and drops a channel already made.
        const auto abandon = [&]() noexcept
        {
            channel.reset();
            EndStartedPlayer();
        };
        int32_t status = kPlaybackOk;
        try
        {
            status = StartAndConnect(channel);
        }
        catch (const std::bad_alloc&)
        {
            abandon();
            LOG_ERROR_NO_THROW("Memory ran out while the player was started and connected; it was ended.");
            return kPlaybackOutOfMemory;
        }
        catch (const std::exception& e)
        {
            abandon();
            LOG_ERROR_NO_THROW(std::string("The player could not be started and connected: ") + e.what());
            return kPlaybackPlayerFailed;
        }
        if (status != kPlaybackOk)
            return status;
    }
    m_connected = true;
    m_channel.SetConnection(std::move(channel));
    return Exchange(
        [&]
        {
            m_channel.SendCommand(channel::kCommandSettings);
            m_channel.WritePlayerSettings(MakePlayerSettingsMessage(m_capturePath, m_settings));
        });
}

void DXPlayback::CloseChannel() noexcept
{
    // The stream position is lost: the channel is closed, and the player sees it end.
    m_connected = false;
    m_channel.ReleaseConnection();
    // What the player wrote comes before the line that tells the failure.
    LogPlayerOutput();
}

template <class F> int32_t DXPlayback::Exchange(F&& exchange)
{
    if (!m_connected)
        return kPlaybackNotConnected;
    // The exchange's own limit beside the progress limit of each wait: a player that moves a byte now and
    // then still ends it in time.
    auto* tcp = dynamic_cast<TCPChannel*>(m_channel.Connection());
    if (tcp)
    {
        tcp->SetDeadline(Clock::now() + std::min(m_limits.exchange, kLongestLimit));
        // Every wait of the exchange reads what the player writes meanwhile.
        tcp->SetCompanion(&m_outputReader);
    }
    // No exception leaves: a failed exchange is a status, and the channel is closed before it is told.
    try
    {
        exchange();
        m_channel.Flush();
    }
    catch (const channel::ProtocolError& e)
    {
        CloseChannel();
        LOG_ERROR_NO_THROW(std::string("The player channel is closed: ") + e.what());
        return kPlaybackChannelBroken;
    }
    catch (const std::bad_alloc&)
    {
        CloseChannel();
        LOG_ERROR_NO_THROW("The player channel is closed: memory ran out during the exchange.");
        return kPlaybackOutOfMemory;
    }
    catch (const std::exception& e)
    {
        const auto expired = tcp ? tcp->Expired() : TCPChannel::Expiry::None;
        const auto progress = tcp ? tcp->ProgressTimeLimit() : std::nullopt;
        CloseChannel();
        if (expired == TCPChannel::Expiry::None)
        {
            LOG_ERROR_NO_THROW(std::string("The player channel is closed: ") + e.what());
            LogPlayerEndMidExchange();
            return kPlaybackChannelLost;
        }
        if (expired == TCPChannel::Expiry::Progress && progress)
            LOG_ERROR_NO_THROW("The player channel is closed: the player moved no byte within " +
                               Milliseconds(*progress) + ".");
        else
            LOG_ERROR_NO_THROW("The player channel is closed: the exchange did not end within " +
                               Milliseconds(m_limits.exchange) + ".");
        return kPlaybackPlayerTimedOut;
    }
    if (tcp)
        tcp->SetDeadline(std::nullopt);
    LogPlayerOutput();
    return kPlaybackOk;
}

int32_t DXPlayback::FetchResults(FetchedResults& results)
{
    return Exchange(
        [&]
        {
            m_channel.SendCommand(channel::kCommandFetchResults);
            m_channel.ReadFetchedResults(results);
        });
}

int32_t DXPlayback::ReplayRegion(const ReplayRequest& request, ReplayResults& results)
{
    return Exchange(
        [&]
        {
            ReplayRequest rebased = request;
            RebaseToPlayer(rebased, m_preFrameCalls);
            m_channel.SendCommand(channel::kCommandReplay);
            m_channel.WriteReplayRequest(rebased);
            auto stream = m_channel.ReadReplayStream();
            // Only the records of this reply are shifted: those already in results were shifted when they
            // came.
            RebaseToHost(stream.results, m_preFrameCalls);
            channel::ChannelHelper::Merge(std::move(stream), results);
        });
}

int32_t DXPlayback::QueryString(QueryStringReply& reply)
{
    return Exchange(
        [&]
        {
            m_channel.SendCommand(channel::kCommandQueryString);
            m_channel.ReadQueryStringReply(reply);
        });
}

int32_t DXPlayback::QueryCommand6(const Command6Request& request, Command6Reply& reply)
{
    return Exchange(
        [&]
        {
            m_channel.SendCommand(channel::kCommandQuery6);
            m_channel.WriteCommand6Request(request);
            m_channel.ReadCommand6Reply(reply);
        });
}

int32_t DXPlayback::QueryCommand7(const std::vector<uint64_t>& request, Command7Reply& reply)
{
    return Exchange(
        [&]
        {
            m_channel.SendCommand(channel::kCommandQuery7);
            m_channel.WriteCommand7Request(request);
            m_channel.ReadCommand7Reply(reply);
        });
}

int32_t DXPlayback::KeepAlive()
{
    Command7Reply discarded;
    return QueryCommand7({}, discarded);
}

void DXPlayback::Disconnect()
{
    if (!m_connected)
        return;
    m_connected = false;
    try
    {
        m_channel.SendCommand(channel::kCommandDisconnect);
        m_channel.Flush();
    }
    catch (const std::exception& e)
    {
        LOG_ERROR_NO_THROW(std::string("The player was not told to stop: ") + e.what());
    }
    m_channel.ReleaseConnection();
}

std::unique_ptr<IDXPlayback> CreatePlayback(const IPlaybackFrameSource& frame,
                                            const PlaybackSettings& settings)
{
    return std::make_unique<DXPlayback>(frame, settings);
}

} // namespace vastel
