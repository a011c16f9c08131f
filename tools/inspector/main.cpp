// vastel-inspect: the host stand-in; loads libvastel.so by an absolute path and prints what a host's views
// show of a capture (header, calls with their argument trees, regions, the state at each draw), as text or
// JSON. Both forms are one document, written as the capture is visited.
#include "capture/CaptureFormat.h"
#include "HeaderFields.h"
#include "vastel/Exports.h"

#include "Document.h"
#include "GraphSpool.h"
#include "InputFile.h"
#include "LogHost.h"
#include "Names.h"
#include "Options.h"
#include "PlayView.h"
#include "ShaderView.h"
#include "UsageGraphHost.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef VASTEL_LIBRARY_RELATIVE_PATH
#error "VASTEL_LIBRARY_RELATIVE_PATH names the library's path from the program's folder in the build tree"
#endif

namespace
{

namespace ExitCode = inspector::ExitCode;
using inspector::Hex;
using inspector::Options;
using Json = nlohmann::ordered_json;

// The exported entry points, resolved by name from the library.
struct Library
{
    void* handle = nullptr;
    std::string path;
    CreateDXFactoryFunction createFactory = nullptr;
    GetTexturesAtErgFunction textures = nullptr;
    GetShadersAtErgFunction shaders = nullptr;
    GetShaderSummariesAtErgFunction shaderSummaries = nullptr;
    GetGeometryAtErgFunction geometry = nullptr;
    GetConstantBuffersAtErgFunction constantBuffers = nullptr;
    GetShaderToolsStateFunction shaderToolsState = nullptr;     // null in a library that cannot say
    GetLogLinesNotWrittenFunction logLinesNotWritten = nullptr; // null in a library that cannot say
    GetFrameFileCountsOfSizeFunction counts = nullptr;
    decltype(&Qor::FindPixelFormat) formatByKey = nullptr;
    decltype(&Qor::FindPixelFormatForDxgi) formatByDxgi = nullptr;
};

template <typename F> bool Resolve(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

std::string ProgramFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return {};
    const std::string text(path, static_cast<size_t>(n));
    return text.substr(0, text.find_last_of('/') + 1);
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

// Only an absolute path is ever loaded: VASTEL_LIBRARY (absolute) names another build; otherwise the
// library is looked for beside the program, in the installed layout (../lib) and where the build tree
// keeps it, each relative to the program's own folder.
bool LoadLibrary(Library& library, std::string& error)
{
    const char* override = std::getenv("VASTEL_LIBRARY");
    std::vector<std::string> candidates;
    if (override && *override)
        candidates.push_back(override);
    else
    {
        const std::string folder = ProgramFolder();
        if (folder.empty())
        {
            error = "the program's own folder is unknown";
            return false;
        }
        for (const char* relative : {"libvastel.so", "../lib/libvastel.so", VASTEL_LIBRARY_RELATIVE_PATH})
            candidates.push_back(folder + relative);
    }
    for (const std::string& path : candidates)
    {
        if (path.empty() || path[0] != '/')
        {
            error = "the library path is not absolute: " + path;
            return false;
        }
        if (!override && !Exists(path))
            continue;
        library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library.handle)
        {
            error = dlerror();
            return false;
        }
        library.path = path;
        if (!Resolve(library.handle, "CreateDXFactory", library.createFactory) ||
            !Resolve(library.handle, "GetTexturesAtErg", library.textures) ||
            !Resolve(library.handle, "GetShadersAtErg", library.shaders) ||
            !Resolve(library.handle, "GetShaderSummariesAtErg", library.shaderSummaries) ||
            !Resolve(library.handle, "GetGeometryAtErg", library.geometry) ||
            !Resolve(library.handle, "GetConstantBuffersAtErg", library.constantBuffers) ||
            !Resolve(library.handle, "GetFrameFileCountsOfSize", library.counts))
        {
            error = path + " lacks an exported entry point";
            return false;
        }
        // A library without it cannot say whether its shader tools loaded; the document then says nothing.
        Resolve(library.handle, "GetShaderToolsState", library.shaderToolsState);
        Resolve(library.handle, "GetLogLinesNotWritten", library.logLinesNotWritten);
        // The pixel-format registry's lookups are C++ exports of the host contract; format names are
        // left out when they are missing.
        Resolve(library.handle, "_ZN3Qor15FindPixelFormatEm", library.formatByKey);
        Resolve(library.handle, "_ZN3Qor22FindPixelFormatForDxgiEj", library.formatByDxgi);
        return true;
    }
    error = "libvastel.so is neither beside the program, nor in ../lib, nor in the build tree";
    return false;
}

// The header as read from the file itself, to refuse what is no capture before the library reads it.
struct FileHeader
{
    bool complete = false; // the file holds a whole header
    inspector::HeaderFields fields{};
};

FileHeader ReadFileHeader(const std::string& path)
{
    FileHeader header;
    // Without waiting: the path may have become a named pipe since it was looked at. Only a regular file's
    // header is read.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return header;
    struct stat st
    {
    };
    std::vector<uint8_t> bytes(utility::capture_header::kSize);
    size_t got = 0;
    if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode))
        while (got < bytes.size())
        {
            const ssize_t n = ::read(file, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
    ::close(file);
    if (got < bytes.size())
        return header;
    header.complete = true;
    header.fields = inspector::ReadHeader(bytes.data());
    return header;
}

const char* ApiNameOf(uint32_t id)
{
    namespace h = utility::capture_header;
    switch (id)
    {
    case h::kApiIdD3D10:
        return "Direct3D 10";
    case h::kApiIdD3D11:
        return "Direct3D 11";
    case h::kApiIdD3D12:
        return "Direct3D 12";
    default:
        return nullptr;
    }
}

// Why the file is no capture, or empty when its header is one the capture writer writes.
std::string NotACapture(const FileHeader& header)
{
    if (!header.complete)
        return {};
    const char* name = ApiNameOf(header.fields.apiId);
    if (!name)
        return "its header's API id " + Hex(header.fields.apiId) +
               " is none a capture is written with (0xD10 Direct3D 10, 0xD11 Direct3D 11, 0xD12 Direct3D 12)";
    if (header.fields.apiName != name)
        return "its header's API id " + Hex(header.fields.apiId) + " is " + name + " but its API name is \"" +
               inspector::Escape(header.fields.apiName) + "\"";
    return {};
}

// Why a file the library could not open is none it can: missing, a folder, no regular file, unreadable,
// empty or shorter than a header, in the order they are found.
std::string WhyCannotOpen(const std::string& path)
{
    if (const std::string why = inspector::NotARegularFile(path); !why.empty())
        return why;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::string("it cannot be read (") + std::strerror(errno) + ")";
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size == 0)
        return "it is empty";
    if (size > 0 && static_cast<uint64_t>(size) < utility::capture_header::kSize)
        return "it holds " + std::to_string(size) + " bytes, fewer than the " +
               std::to_string(utility::capture_header::kSize) + "-byte header";
    return "the library could not read it";
}

// "the player closed the channel (status 9)", or the number alone for a status without a name.
std::string PlaybackStatusText(int32_t status)
{
    const std::string name = inspector::NameOf(inspector::kPlaybackStatuses, status);
    return (name.empty() ? "" : name + " ") + "(status " + std::to_string(status) + ")";
}

// The player's own lines go to the library's log: where they are kept, that they could not all be written
// there, or how to keep them.
std::string WherePlayerLinesAre(const Options& options, bool linesKept)
{
    return options.logFolder.empty() ? "; run with --log-folder DIR to keep the player's own lines"
           : linesKept               ? "; the player's own lines are in the library's log in " +
                             inspector::Escape(options.logFolder)
                       : "; the player's own lines could not all be written in the library's log in " +
                             inspector::Escape(options.logFolder);
}

// --play N: the player replays erg N, as a host's replay view asks, and its result records are shown by
// kind, as text or as one JSON document whose status is the exit status. A failure that the player's own
// lines tell more of is left in failure, to be said once the logger has closed.
int Play(vastel::IDXFactory& factory, vastel::IDXFrameFile& frame, const Options& options, int exitCode,
         std::string& failure)
{
    const int64_t ergIndex = options.play;
    const auto& ergs = frame.GetAPIRegions(vastel::kRegionErg);
    const vastel::IAPIRegion& erg = *ergs[static_cast<size_t>(ergIndex)];
    const vastel::PlaybackSettings playbackSettings{};
    std::unique_ptr<vastel::IDXPlayback> playback = factory.CreatePlayback(&frame, playbackSettings);
    if (!playback)
    {
        std::cerr << "vastel-inspect: the library made no playback client\n";
        return ExitCode::kFailed;
    }
    std::unique_ptr<vastel::INetworkChannel> channel;
    const int32_t connected = playback->Connect(channel);
    if (connected != vastel::kPlaybackOk)
    {
        if (connected == vastel::kPlaybackPortInUse)
            std::cerr << "vastel-inspect: another program holds the player's port " << vastel::kPlaybackPort
                      << ", perhaps another --play; nothing was sent to it (status " << connected << ")\n";
        else
            failure = "the player did not connect: " + PlaybackStatusText(connected);
        return ExitCode::kFailed;
    }
    vastel::ReplayRequest request;
    vastel::CallRefEntry entry;
    entry.ref.callIndex = erg.LastCall();
    request.refEntries.push_back(entry);
    vastel::ReplayResults results;
    const int32_t status = playback->ReplayRegion(request, results);
    playback->Disconnect();
    const std::string statusName = inspector::NameOf(inspector::kPlaybackStatuses, status);
    Json document = {{"capture", options.path},
                     {"status", status == vastel::kPlaybackOk ? exitCode : ExitCode::kFailed},
                     {"erg", ergIndex},
                     {"first_call", erg.FirstCall()},
                     {"last_call", erg.LastCall()},
                     {"playback_status", status},
                     {"playback_status_name", inspector::NameOrNull(statusName)}};
    document.update(inspector::PlayResults(results, frame));
    if (options.json)
        std::cout << inspector::DumpJson(document);
    else
        std::cout << "play erg " << ergIndex << " (calls " << erg.FirstCall() << ".." << erg.LastCall()
                  << "): status " << inspector::WithName(inspector::kPlaybackStatuses, status) << "\n"
                  << inspector::PlayResultsText(document);
    if (status != vastel::kPlaybackOk)
    {
        failure = "the replay of erg " + std::to_string(ergIndex) + " failed: " + PlaybackStatusText(status);
        return ExitCode::kFailed;
    }
    return ExitCode::kOk;
}

// What is said on standard error once the library's logger has closed, since it says where the log lines
// are (and that holds only once they are written): a capture read only partly, a failed --play.
struct AfterTheLog
{
    bool readOnlyPartly = false;
    int status = 0;
    vastel::FrameFileCounts counts{};
    bool shown = true;       // what was read is shown
    std::string playFailure; // without where the player's lines are
};

// What was read of a capture read only partly is shown; standard error says so, with the counts, and where
// the library's log lines about it are, that they could not all be kept, or how to keep them.
void SayReadOnlyPartly(const Options& options, const AfterTheLog& partly, bool linesKept)
{
    const int status = partly.status;
    const vastel::FrameFileCounts& counts = partly.counts;
    const bool shown = partly.shown;
    std::cerr << "vastel-inspect: " << inspector::Escape(options.path)
              << ": the capture was read only partly ("
              << (status == vastel::kFrameIncomplete
                      ? "reading stopped early: a record did not parse, or the file ends inside one or "
                        "before its end-of-capture record"
                      : "some records could not be decoded")
              << "; " << counts.unknownRecords << " records not decoded, " << counts.unparsedCalls
              << " calls and " << counts.unparsedRecords << " other records that did not parse, "
              << counts.unsectionedCalls << " calls outside any section, " << counts.unknownRecordKinds
              << " records of an unknown kind, " << counts.missingEnds << " end-of-capture records missing, "
              << counts.skippedCalls << " calls skipped by the replay); "
              << (shown ? "what was read is shown; " : "")
              << (options.logFolder.empty() ? "run with --log-folder DIR to keep the library's log lines"
                  : linesKept ? "the library's log lines are in " + inspector::Escape(options.logFolder)
                              : "the library's log lines could not all be written in " +
                                    inspector::Escape(options.logFolder))
              << "\n";
}

// Whether every log line of the library was written in its folder (asked once its logger has closed); a
// library that cannot say is taken at its word.
bool LogLinesKept(const Library& library)
{
    uint64_t notWritten = 0;
    return !library.logLinesNotWritten || !library.logLinesNotWritten(&notWritten) || notWritten == 0;
}

// What the library's shader tools could load (null when the library cannot say): without the D3D compiler
// no shader has a listing or reflection, and no constant buffer is found.
Json ShaderToolsState(const Library& library)
{
    vastel::ShaderToolsState state;
    if (!library.shaderToolsState || !library.shaderToolsState(&state))
        return nullptr;
    Json out = {{"compiler_loaded", state.compilerLoaded}};
    if (!state.compilerLoaded)
        out["looked_for"] = state.compilerPaths;
    return out;
}

void SayShaderToolsMissing(const Json& state)
{
    if (state.is_null() || state["compiler_loaded"].get<bool>())
        return;
    std::cerr << inspector::ShaderToolsMissingLine(state["looked_for"].get<std::vector<std::string>>());
}

int ShowCapture(const Options& options, const Library& library, AfterTheLog& after);

// The capture views: opens the file through the library and prints the document.
int RunCapture(const Options& options)
{
    // Before anything opens it: a named pipe would be read twice, and opening one waits for a writer.
    if (const std::string why = inspector::NotARegularFile(options.path); !why.empty())
    {
        std::cerr << "vastel-inspect: cannot open " << inspector::Escape(options.path)
                  << " as a capture: " << why << "\n";
        return ExitCode::kCannotOpen;
    }
    if (const FileHeader header = ReadFileHeader(options.path); !NotACapture(header).empty())
    {
        std::cerr << "vastel-inspect: " << inspector::Escape(options.path)
                  << " is not a capture: " << NotACapture(header) << "\n";
        return ExitCode::kCannotOpen;
    }
    // Before the library is loaded, so that its first log line finds the folder named; and before the
    // library's objects, so that its logger outlives them.
    inspector::LogHost logHost(options.logFolder);
    if (!logHost.Error().empty())
    {
        std::cerr << "vastel-inspect: cannot keep the library's log lines in "
                  << inspector::Escape(options.logFolder) << ": " << logHost.Error() << "\n";
        return ExitCode::kUsage;
    }
    Library library;
    std::string error;
    if (!LoadLibrary(library, error))
    {
        std::cerr << "vastel-inspect: cannot load the library: " << error << "\n";
        return ExitCode::kNoLibrary;
    }
    AfterTheLog after;
    const int exitCode = ShowCapture(options, library, after);
    // The library's objects are gone: its logger writes what it holds and closes before anything is said
    // of its lines.
    logHost.Close();
    const bool linesKept = LogLinesKept(library);
    if (!after.playFailure.empty())
        std::cerr << "vastel-inspect: " << after.playFailure << WherePlayerLinesAre(options, linesKept)
                  << "\n";
    if (after.readOnlyPartly)
        SayReadOnlyPartly(options, after, linesKept);
    return exitCode;
}

// The capture opened through the library and its document printed; what says where the log lines are is
// left in after, to be said once the logger has closed.
int ShowCapture(const Options& options, const Library& library, AfterTheLog& after)
{
    vastel::IDXFactory* factory = nullptr;
    if (!library.createFactory(&factory) || !factory)
    {
        std::cerr << "vastel-inspect: the library made no factory\n";
        return ExitCode::kNoLibrary;
    }
    std::unique_ptr<vastel::IDXFactory> factoryOwner(factory);
    // The notifications are written as they come only when --graph prints them; otherwise none is made.
    inspector::GraphSpool graph;
    auto host = std::make_shared<inspector::UsageGraphHost>();
    host->keepLines = false;
    // --play shows the player's records, no draw's state.
    host->keepDrawStates = options.play < 0;
    if (options.graph)
        host->lineSink = [&graph](const std::string& line) { graph.Add(line); };
    std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(host);
    if (!frame)
    {
        std::cerr << "vastel-inspect: the library made no frame file\n";
        return ExitCode::kFailed;
    }
    const int status = frame->Open(options.path, true, options.splitBarriers);
    int exitCode = ExitCode::kOk;
    switch (status)
    {
    case vastel::kFrameOk:
        break;
    case vastel::kFrameMissingMessage:
    case vastel::kFrameIncomplete:
        exitCode = ExitCode::kIncomplete;
        break;
    case vastel::kFrameCannotOpen:
        std::cerr << "vastel-inspect: cannot open " << inspector::Escape(options.path)
                  << " as a capture: " << WhyCannotOpen(options.path) << "\n";
        return ExitCode::kCannotOpen;
    case vastel::kFrameVersionTooOld:
        std::cerr << "vastel-inspect: " << inspector::Escape(options.path) << ": capture format version "
                  << ReadFileHeader(options.path).fields.version << " is too old; version "
                  << utility::capture_header::kOldestReadableVersion << " or later is needed\n";
        return ExitCode::kTooOld;
    default:
        std::cerr << "vastel-inspect: " << inspector::Escape(options.path) << ": opening failed with status "
                  << status << "\n";
        return ExitCode::kFailed;
    }
    const uint64_t callCount = frame->GetAPICalls(vastel::kFrameList).size();
    const uint64_t ergCount = frame->GetAPIRegions(vastel::kRegionErg).size();
    vastel::FrameFileCounts counts{};
    library.counts(frame.get(), &counts, sizeof(counts));
    // A part of the frame it does not have; of a capture read only partly, that is said too, with why.
    const auto noSuch = [&](const char* what, int64_t index, uint64_t count)
    {
        std::cerr << "vastel-inspect: no " << what << " " << index << "; the frame has " << count
                  << (exitCode == ExitCode::kIncomplete ? " (the capture was read only partly)" : "") << "\n";
        if (exitCode == ExitCode::kIncomplete)
            after = {true, status, counts, false, {}};
        return ExitCode::kUsage;
    };
    if (options.call >= 0 && static_cast<uint64_t>(options.call) >= callCount)
        return noSuch("frame call", options.call, callCount);
    if (options.play >= 0)
    {
        if (static_cast<uint64_t>(options.play) >= ergCount)
            return noSuch("erg", options.play, ergCount);
        const int played = Play(*factory, *frame, options, exitCode, after.playFailure);
        if (played == ExitCode::kOk && exitCode == ExitCode::kIncomplete)
            after = {true, status, counts, true, {}};
        return played == ExitCode::kOk ? exitCode : played;
    }
    if (options.region >= 0 && static_cast<uint64_t>(options.region) >= ergCount)
        return noSuch("erg", options.region, ergCount);
    // Draw N is shown as its erg, which --region would name.
    Options shown = options;
    if (options.draw >= 0)
    {
        const std::vector<uint64_t> draws = inspector::DrawErgs(*frame);
        if (static_cast<uint64_t>(options.draw) >= draws.size())
            return noSuch("draw or dispatch", options.draw, draws.size());
        shown.region = static_cast<int64_t>(draws[static_cast<size_t>(options.draw)]);
    }
    inspector::Queries queries{library.textures,    library.shaders,         library.shaderSummaries,
                               library.geometry,    library.constantBuffers, library.formatByKey,
                               library.formatByDxgi};
    const Json shaderTools = ShaderToolsState(library);
    inspector::WriteDocument(shown, queries, *frame, *host, options.graph ? &graph : nullptr, status,
                             exitCode, counts, shaderTools, std::cout);
    std::cout.flush();
    SayShaderToolsMissing(shaderTools);
    if (exitCode == ExitCode::kIncomplete)
        after = {true, status, counts, true, {}};
    // The library's objects go before it; the library stays loaded until exit, as a host's would.
    return exitCode;
}

// Standard output through a buffer that checks every write: a failure (a full disk) is kept with its
// reason, and nothing more is written after it. The final flush and close are checked too.
class CheckedOutput : public std::streambuf
{
public:
    CheckedOutput() { setp(m_block.data(), m_block.data() + m_block.size()); }

    // Writes what is buffered and closes standard output; empty when everything was written, otherwise
    // the reason it was not. A run that wrote nothing has nothing to lose: a closed standard output is no
    // failure of it, and its own status and line stand.
    std::string Close()
    {
        Drain();
        if (!m_wrote)
            return "";
        if (::close(STDOUT_FILENO) != 0)
            Fail(errno);
        return m_failed ? (m_error ? std::strerror(m_error) : "a write failed") : "";
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
        {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain()
    {
        const char* data = pbase();
        size_t size = static_cast<size_t>(pptr() - pbase());
        setp(m_block.data(), m_block.data() + m_block.size());
        m_wrote = m_wrote || size > 0;
        while (!m_failed && size > 0)
        {
            const ssize_t n = ::write(STDOUT_FILENO, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                Fail(n < 0 ? errno : 0);
            else
            {
                data += n;
                size -= static_cast<size_t>(n);
            }
        }
        return !m_failed;
    }
    void Fail(int error)
    {
        if (!m_failed)
            m_error = error;
        m_failed = true;
    }

    std::array<char, 65536> m_block{};
    bool m_failed = false;
    bool m_wrote = false; // anything was given to write
    int m_error = 0;
};

int Run(int argc, char** argv)
{
    try
    {
        Options options;
        if (const int usage = inspector::ParseOptions(argc, argv, options); usage >= 0)
            return usage;
        if (options.shader)
            return inspector::RunShaderView(options.path, options.json);
        return RunCapture(options);
    }
    catch (const std::exception& e)
    {
        std::cout.flush();
        std::cerr << "vastel-inspect: failed: " << e.what() << "\n";
    }
    catch (...)
    {
        std::cout.flush();
        std::cerr << "vastel-inspect: failed with an unknown exception\n";
    }
    return ExitCode::kFailed;
}

} // namespace

int main(int argc, char** argv)
{
    // Output that cannot be written is a failure, said in one line.
    CheckedOutput output;
    std::streambuf* const standard = std::cout.rdbuf(&output);
    int exitCode = Run(argc, argv);
    std::cout.rdbuf(standard);
    if (const std::string error = output.Close(); !error.empty())
    {
        std::cerr << "vastel-inspect: cannot write standard output: " << error << "\n";
        exitCode = ExitCode::kFailed;
    }
    return exitCode;
}
