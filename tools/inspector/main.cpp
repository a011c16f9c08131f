// vastel-inspect: the host stand-in; loads libvastel.so by its absolute path and prints what a host's views
// show of a capture (header, calls with their argument trees, regions, erg queries), as text or JSON.
#include "capture/CaptureFormat.h"
#include "HeaderFields.h"
#include "vastel/Exports.h"

#include "RecordingHost.h"
#include "ShaderView.h"

#include <nlohmann/json.hpp>
#include <dlfcn.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef VASTEL_LIBRARY_PATH
#error "VASTEL_LIBRARY_PATH names the library's absolute path"
#endif

namespace
{

enum ExitCode : int
{
    kExitOk = 0,
    kExitUsage = 2,
    kExitCannotOpen = 3,
    kExitTooOld = 4,
    kExitIncomplete = 5,
    kExitNoLibrary = 6,
    kExitFailed = 7,
};

struct Settings
{
    std::string path;
    bool json = false;
    bool graph = false;
    bool messages = false;
    bool splitBarriers = false;
    int64_t call = -1;
    int64_t region = -1;
    int64_t play = -1;
};

// The exported entry points, resolved by name from the library.
struct Library
{
    void* handle = nullptr;
    CreateDXFactoryFunction createFactory = nullptr;
    GetTexturesAtErgFunction textures = nullptr;
    GetShadersAtErgFunction shaders = nullptr;
    GetGeometryAtErgFunction geometry = nullptr;
    GetConstantBuffersAtErgFunction constantBuffers = nullptr;
};

template <typename F> bool Resolve(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

// Only an absolute path is ever loaded: VASTEL_LIBRARY may name another build of the library.
bool LoadLibrary(Library& library, std::string& error)
{
    const char* override = std::getenv("VASTEL_LIBRARY");
    const std::string path = override && *override ? override : VASTEL_LIBRARY_PATH;
    if (path.empty() || path[0] != '/')
    {
        error = "the library path is not absolute: " + path;
        return false;
    }
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle)
    {
        error = dlerror();
        return false;
    }
    if (!Resolve(library.handle, "CreateDXFactory", library.createFactory) ||
        !Resolve(library.handle, "GetTexturesAtErg", library.textures) ||
        !Resolve(library.handle, "GetShadersAtErg", library.shaders) ||
        !Resolve(library.handle, "GetGeometryAtErg", library.geometry) ||
        !Resolve(library.handle, "GetConstantBuffersAtErg", library.constantBuffers))
    {
        error = path + " lacks an exported entry point";
        return false;
    }
    return true;
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%" PRIX64, value);
    return text;
}

// Every text goes out through the JSON library: control bytes escaped, invalid UTF-8 replaced, so the
// document stays valid whatever a capture holds.
std::string JsonText(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A value of a parameter node as text: by its kind, never a locale-dependent form.
std::string ValueText(const CallParam& param)
{
    char text[40];
    switch (param.kind)
    {
    case CallParamKind::Signed:
        std::snprintf(text, sizeof(text), "%" PRId64, param.value.s);
        return text;
    case CallParamKind::Unsigned:
        return Hex(param.value.u);
    case CallParamKind::Float:
        if (!std::isfinite(param.value.f))
            return std::isnan(param.value.f) ? "nan" : param.value.f > 0 ? "inf" : "-inf";
        std::snprintf(text, sizeof(text), "%.9g", param.value.f);
        return text;
    default:
        return "";
    }
}

int KindNumber(CallParamKind kind)
{
    return static_cast<int>(kind);
}

using inspector::HeaderFields;
using inspector::ReadHeader;

// The version field of a file the library refused as too old, read straight from its header.
uint64_t FileVersion(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    uint8_t bytes[16] = {};
    file.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    return utility::LoadLittleEndian<uint64_t>(bytes + utility::capture_header::kVersionOffset);
}

const char* RegionTypeName(int type)
{
    switch (type)
    {
    case vastel::kRegionErg:
        return "ergs";
    case vastel::kRegionRenderTargetSpan:
        return "render-target spans";
    case vastel::kRegionCommandListRun:
        return "command-list runs";
    case vastel::kRegionPipelineSpan:
        return "pipeline spans";
    default:
        return "submissions";
    }
}

constexpr int kRegionTypes[] = {vastel::kRegionErg, vastel::kRegionRenderTargetSpan,
                                vastel::kRegionCommandListRun, vastel::kRegionPipelineSpan,
                                vastel::kRegionSubmission};

// What the four erg queries answered for one erg.
struct ErgAnswers
{
    bool drawOrDispatch = false;
    std::vector<vastel::ErgTexture> textures;
    std::vector<vastel::ErgShader> shaders;
    vastel::ErgGeometry geometry;
    int geometryResult = 0;
    std::vector<vastel::ErgConstantBuffer> constantBuffers;
};

uint64_t ResourceId(const std::shared_ptr<vastel::D3DResource>& resource)
{
    return resource ? static_cast<uint64_t>(resource->ID()) : 0;
}

// Writes one document in either form; the two forms walk the same data in the same order.
class Printer
{
public:
    Printer(std::ostream& out, const Settings& settings, const Library& library, vastel::IDXFrameFile& frame,
            int status)
        : m_out(out), m_settings(settings), m_library(library), m_frame(frame), m_status(status)
    {
    }

    void Print(const statebuilder_test::RecordingHost& host)
    {
        const HeaderFields header = ReadHeader(m_frame.GetHeader());
        const std::string info = m_frame.GetSystemInformation();
        if (m_settings.json)
        {
            m_out << "{\n  \"capture\": " << JsonText(m_settings.path) << ",\n  \"status\": " << m_status
                  << ",\n  \"header\": {\"api_id\": " << header.apiId
                  << ", \"api_name\": " << JsonText(header.apiName) << ", \"version\": " << header.version
                  << ", \"embedded_block_size\": " << header.embeddedSize
                  << "},\n  \"embedded_data_size\": " << m_frame.GetEmbeddedData().size()
                  << ",\n  \"system_information\": " << JsonText(info) << ",\n";
        }
        else
        {
            m_out << "capture: " << m_settings.path << "\nopen status: " << m_status
                  << "\napi: " << (header.apiName.empty() ? "(none)" : header.apiName) << " (id "
                  << Hex(header.apiId) << ")\nversion: " << header.version
                  << "\nembedded block: " << header.embeddedSize
                  << " bytes\nsystem information: " << (info.empty() ? "(none)" : info) << "\n";
        }
        const bool whole = m_settings.call < 0 && m_settings.region < 0;
        if (whole)
        {
            PrintList("pre_frame_a", "pre-frame list A", vastel::kPreFrameListA);
            PrintList("pre_frame_b", "pre-frame list B", vastel::kPreFrameListB);
            PrintRegions();
        }
        PrintFrame();
        if (m_settings.graph)
            PrintGraph(host);
        if (m_settings.json)
            m_out << "\n}\n";
    }

private:
    void PrintTree(const CallParam& param, int depth)
    {
        if (m_settings.json)
        {
            m_out << "{\"name\": " << JsonText(param.name) << ", \"type\": " << JsonText(param.type)
                  << ", \"kind\": " << KindNumber(param.kind);
            if (param.kind != CallParamKind::None && param.kind != CallParamKind::Text)
                m_out << ", \"value\": " << JsonText(ValueText(param));
            if (!param.text.empty())
                m_out << ", \"text\": " << JsonText(param.text);
            if (!param.children.empty())
            {
                m_out << ", \"children\": [";
                for (size_t i = 0; i < param.children.size(); ++i)
                {
                    m_out << (i ? ", " : "");
                    PrintTree(param.children[i], depth + 1);
                }
                m_out << "]";
            }
            m_out << "}";
            return;
        }
        m_out << std::string(4 + 2 * depth, ' ') << param.name;
        if (!param.type.empty())
            m_out << " (" << param.type << ")";
        const std::string value = ValueText(param);
        if (!value.empty() || !param.text.empty())
            m_out << " =";
        if (!value.empty())
            m_out << " " << value;
        if (!param.text.empty())
            m_out << " \"" << param.text << "\"";
        m_out << "\n";
        for (const CallParam& child : param.children)
            PrintTree(child, depth + 1);
    }

    // erg: the erg region this call ends, whose query answers follow the call.
    void PrintCall(const IAPICall& call, uint64_t index, bool& first,
                   const std::shared_ptr<vastel::IAPIRegion>& erg = nullptr)
    {
        const uint64_t self = *call.ObjectParameterValue(0);
        const std::string& objectName = m_frame.GetObjectName(self);
        const std::vector<CallParam>& arguments = *call.Arguments();
        if (m_settings.json)
        {
            m_out << (first ? "" : ",") << "\n      {\"index\": " << index
                  << ", \"name\": " << JsonText(call.Name())
                  << ", \"interface_index\": " << call.InterfaceIndex()
                  << ", \"category\": " << call.Category()
                  << ", \"primary\": " << (call.IsCategoryFromPrimaryMap() ? "true" : "false")
                  << ", \"status\": " << call.Status() << ", \"this\": " << JsonText(Hex(self));
            if (!objectName.empty())
                m_out << ", \"this_name\": " << JsonText(objectName);
            m_out << ", \"arguments\": [";
            for (size_t i = 0; i < arguments.size(); ++i)
            {
                m_out << (i ? ", " : "");
                PrintTree(arguments[i], 0);
            }
            m_out << "]";
            if (erg)
                PrintAnswers(*erg, Ask(erg));
            m_out << "}";
        }
        else
        {
            m_out << "  #" << index << " " << call.Name() << "  this " << Hex(self);
            if (!objectName.empty())
                m_out << " \"" << objectName << "\"";
            m_out << "  [category " << call.Category() << (call.IsCategoryFromPrimaryMap() ? ", erg" : "")
                  << (call.Status() ? ", failed" : "") << "]\n";
            for (const CallParam& argument : arguments)
                PrintTree(argument, 0);
            if (erg)
                PrintAnswers(*erg, Ask(erg));
        }
        first = false;
    }

    void PrintList(const char* key, const char* title, int selector)
    {
        const auto& calls = m_frame.GetAPICalls(selector);
        if (m_settings.json)
            m_out << "  " << JsonText(key) << ": [";
        else
            m_out << "\n"
                  << title << ": " << calls.size() << (calls.size() == 1 ? " call" : " calls") << "\n";
        bool first = true;
        for (size_t i = 0; i < calls.size(); ++i)
            PrintCall(*calls[i], i, first);
        if (m_settings.json)
            m_out << (first ? "" : "\n  ") << "],\n";
    }

    void PrintRegions()
    {
        if (m_settings.json)
            m_out << "  \"regions\": {";
        else
            m_out << "\nregions:\n";
        bool firstType = true;
        for (const int type : kRegionTypes)
        {
            const auto& regions = m_frame.GetAPIRegions(type);
            if (m_settings.json)
                m_out << (firstType ? "" : ",") << "\n    " << JsonText(std::to_string(type)) << ": [";
            else
                m_out << "  " << RegionTypeName(type) << " (type " << type << "): " << regions.size() << "\n";
            bool first = true;
            for (const auto& region : regions)
            {
                const char* name = region->Name() ? region->Name() : "";
                if (m_settings.json)
                    m_out << (first ? "" : ",") << "\n      {\"index\": " << region->Index()
                          << ", \"first_call\": " << region->FirstCall()
                          << ", \"last_call\": " << region->LastCall() << ", \"kind\": " << region->Kind()
                          << ", \"owner\": " << JsonText(Hex(region->ObjectId()))
                          << ", \"name\": " << JsonText(name) << "}";
                else
                    m_out << "    [" << region->Index() << "] calls " << region->FirstCall() << ".."
                          << region->LastCall() << "  kind " << region->Kind() << "  owner "
                          << Hex(region->ObjectId()) << "  " << name << "\n";
                first = false;
            }
            if (m_settings.json)
                m_out << (first ? "" : "\n    ") << "]";
            firstType = false;
        }
        if (m_settings.json)
            m_out << "\n  },\n";
    }

    ErgAnswers Ask(const std::shared_ptr<vastel::IAPIRegion>& erg)
    {
        ErgAnswers answers;
        answers.drawOrDispatch = erg->Kind() == 1 || erg->Kind() == 2;
        m_library.textures(erg, answers.textures);
        if (answers.drawOrDispatch)
        {
            m_library.shaders(erg, answers.shaders);
            answers.geometryResult = m_library.geometry(erg, &answers.geometry);
            m_library.constantBuffers(erg, answers.constantBuffers);
        }
        return answers;
    }

    void PrintAnswers(const vastel::IAPIRegion& erg, const ErgAnswers& a)
    {
        const bool json = m_settings.json;
        if (json)
        {
            m_out << ", \"erg\": {\"index\": " << erg.Index() << ", \"first_call\": " << erg.FirstCall()
                  << ", \"kind\": " << erg.Kind() << ", \"textures\": [";
            for (size_t i = 0; i < a.textures.size(); ++i)
            {
                const auto& t = a.textures[i];
                m_out << (i ? ", " : "") << "{\"resource\": " << JsonText(Hex(ResourceId(t.resource)))
                      << ", \"resource_kind\": " << t.resourceKind << ", \"view_kind\": " << t.viewKind
                      << ", \"usage\": " << t.usage << ", \"format\": " << t.view.uav.Format
                      << ", \"dimension\": " << t.view.uav.ViewDimension << "}";
            }
            m_out << "]";
        }
        else
        {
            m_out << "    erg " << erg.Index() << " (calls " << erg.FirstCall() << ".." << erg.LastCall()
                  << ", kind " << erg.Kind() << ")\n      textures: " << a.textures.size() << "\n";
            for (const auto& t : a.textures)
                m_out << "        resource " << Hex(ResourceId(t.resource)) << "  resource kind "
                      << t.resourceKind << "  view kind " << t.viewKind << "  usage " << t.usage
                      << "  format " << t.view.uav.Format << "  dimension " << t.view.uav.ViewDimension
                      << "\n";
        }
        if (!a.drawOrDispatch)
        {
            if (json)
                m_out << "}";
            return;
        }
        const vastel::ErgGeometry& g = a.geometry;
        const uint32_t elements = g.inputLayout ? g.inputLayout->NumElements : 0;
        if (json)
        {
            m_out << ", \"shaders\": [";
            for (size_t i = 0; i < a.shaders.size(); ++i)
                m_out << (i ? ", " : "") << "{\"type\": " << a.shaders[i].type
                      << ", \"language\": " << a.shaders[i].language
                      << ", \"files\": " << a.shaders[i].code.size() << "}";
            m_out << "], \"geometry\": {\"result\": " << a.geometryResult << ", \"topology\": " << g.topology
                  << ", \"input_elements\": " << elements
                  << ", \"index_buffer\": " << JsonText(Hex(g.indexBufferId))
                  << ", \"index_format\": " << g.indexFormat << ", \"index_bytes\": " << g.indexData.Size()
                  << ", \"vertex_buffers\": [";
            for (size_t i = 0; i < g.vertexBuffers.size(); ++i)
                m_out << (i ? ", " : "") << "{\"resource\": " << JsonText(Hex(g.vertexBuffers[i].resourceId))
                      << ", \"bytes\": " << g.vertexBuffers[i].data.Size()
                      << ", \"stride\": " << g.vertexBuffers[i].stride << "}";
            m_out << "]}, \"constant_buffers\": [";
            for (size_t i = 0; i < a.constantBuffers.size(); ++i)
                m_out << (i ? ", " : "")
                      << "{\"resource\": " << JsonText(Hex(ResourceId(a.constantBuffers[i].resource)))
                      << ", \"size\": " << a.constantBuffers[i].size
                      << ", \"offset\": " << a.constantBuffers[i].offset << "}";
            m_out << "]}";
            return;
        }
        m_out << "      shaders: " << a.shaders.size() << "\n";
        for (const auto& s : a.shaders)
            m_out << "        type " << s.type << "  language " << s.language << "  files " << s.code.size()
                  << "\n";
        m_out << "      geometry: result " << a.geometryResult << "  topology " << g.topology
              << "  input elements " << elements << "\n        index buffer " << Hex(g.indexBufferId)
              << "  format " << g.indexFormat << "  bytes " << g.indexData.Size() << "\n";
        for (const auto& v : g.vertexBuffers)
            m_out << "        vertex buffer " << Hex(v.resourceId) << "  bytes " << v.data.Size()
                  << "  stride " << v.stride << "\n";
        m_out << "      constant buffers: " << a.constantBuffers.size() << "\n";
        for (const auto& c : a.constantBuffers)
            m_out << "        resource " << Hex(ResourceId(c.resource)) << "  size " << c.size << "  offset "
                  << c.offset << "\n";
    }

    // The frame's calls in order; the call that ends an erg is followed by what the erg queries answer.
    void PrintFrame()
    {
        const auto& calls = m_frame.GetAPICalls(vastel::kFrameList);
        const auto& ergs = m_frame.GetAPIRegions(vastel::kRegionErg);
        std::map<uint64_t, std::shared_ptr<vastel::IAPIRegion>> ergByLastCall;
        for (const auto& erg : ergs)
            ergByLastCall[erg->LastCall()] = erg;
        uint64_t first = 0, last = calls.size();
        if (m_settings.call >= 0)
        {
            first = static_cast<uint64_t>(m_settings.call);
            last = std::min<uint64_t>(first + 1, calls.size());
        }
        else if (m_settings.region >= 0)
        {
            const auto index = static_cast<uint64_t>(m_settings.region);
            first = index < ergs.size() ? ergs[index]->FirstCall() : calls.size();
            last = index < ergs.size() ? std::min<uint64_t>(ergs[index]->LastCall() + 1, calls.size()) : 0;
        }
        if (m_settings.json)
            m_out << "  \"frame\": [";
        else
            m_out << "\nframe: " << calls.size() << (calls.size() == 1 ? " call" : " calls") << "\n";
        bool firstCall = true;
        for (uint64_t i = first; i < last; ++i)
        {
            const auto erg = ergByLastCall.find(i);
            PrintCall(*calls[i], i, firstCall, erg == ergByLastCall.end() ? nullptr : erg->second);
        }
        if (m_settings.json)
            m_out << (firstCall ? "" : "\n  ") << "]";
    }

    void PrintGraph(const statebuilder_test::RecordingHost& host)
    {
        if (m_settings.json)
        {
            m_out << ",\n  \"graph\": [";
            for (size_t i = 0; i < host.lines.size(); ++i)
                m_out << (i ? "," : "") << "\n    " << JsonText(host.lines[i]);
            m_out << (host.lines.empty() ? "" : "\n  ") << "]";
            return;
        }
        m_out << "\nusage graph: " << host.lines.size() << " notifications\n";
        for (const std::string& line : host.lines)
            m_out << "  " << line << "\n";
    }

    std::ostream& m_out;
    const Settings& m_settings;
    const Library& m_library;
    vastel::IDXFrameFile& m_frame;
    int m_status;
};

// --play N: the player replays erg N, as a host's replay view asks, and the result stream is summed up.
int Play(vastel::IDXFactory& factory, vastel::IDXFrameFile& frame, int64_t ergIndex)
{
    const auto& ergs = frame.GetAPIRegions(vastel::kRegionErg);
    if (static_cast<uint64_t>(ergIndex) >= ergs.size())
    {
        std::cerr << "vastel-inspect: no erg " << ergIndex << "; the frame has " << ergs.size() << "\n";
        return kExitUsage;
    }
    const vastel::IAPIRegion& erg = *ergs[static_cast<size_t>(ergIndex)];
    const vastel::PlaybackSettings playbackSettings{};
    std::unique_ptr<vastel::IDXPlayback> playback = factory.CreatePlayback(&frame, playbackSettings);
    if (!playback)
    {
        std::cerr << "vastel-inspect: the library made no playback client\n";
        return kExitFailed;
    }
    std::unique_ptr<vastel::INetworkChannel> channel;
    const int32_t connected = playback->Connect(channel);
    if (connected != vastel::kPlaybackOk)
    {
        std::cerr << "vastel-inspect: the player did not connect (status " << connected << ")\n";
        return kExitFailed;
    }
    vastel::ReplayRequest request;
    vastel::CallRefEntry entry;
    entry.ref.callIndex = erg.LastCall();
    request.refEntries.push_back(entry);
    vastel::ReplayResults results;
    const int32_t status = playback->ReplayRegion(request, results);
    playback->Disconnect();
    std::cout << "play erg " << ergIndex << " (calls " << erg.FirstCall() << ".." << erg.LastCall()
              << "): status " << status << "\n"
              << "  tag 1: " << results.tag1Records.size() << " records\n"
              << "  tag 2: " << results.tag2Records.size() << " records\n"
              << "  tag 3: " << results.tag3Records.size() << " records\n"
              << "  tag 4: " << results.tag4Records.size() << " records\n"
              << "  tag 5: " << results.tag5Records.size() << " records\n"
              << "  tag 6: " << results.tag6Lists.size() << " lists\n"
              << "  tag 8: " << results.tag8Records.size() << " records\n";
    return status == vastel::kPlaybackOk ? kExitOk : kExitFailed;
}

int Usage()
{
    std::cerr
        << "usage: vastel-inspect [--json] [--graph] [--split-barriers] [--call N | --region N] CAPTURE\n"
           "       vastel-inspect [--split-barriers] --play N CAPTURE\n"
           "       vastel-inspect --shader FILE [--json]\n";
    return kExitUsage;
}

bool ParseIndex(const char* text, int64_t& out)
{
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (!text[0] || *end || value < 0)
        return false;
    out = value;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = 0; inspector::RunShaderView(argc, argv, status))
        return status;
    Settings settings;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--json")
            settings.json = true;
        else if (arg == "--graph")
            settings.graph = true;
        else if (arg == "--messages")
            settings.messages = true; // argument trees are always shown; kept for older scripts
        else if (arg == "--split-barriers")
            settings.splitBarriers = true;
        else if ((arg == "--call" || arg == "--region" || arg == "--play") && i + 1 < argc)
        {
            int64_t& index = arg == "--call"     ? settings.call
                             : arg == "--region" ? settings.region
                                                 : settings.play;
            if (!ParseIndex(argv[++i], index))
                return Usage();
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return Usage();
        else if (settings.path.empty())
            settings.path = arg;
        else
            return Usage();
    }
    if (settings.path.empty() || (settings.call >= 0 && settings.region >= 0))
        return Usage();

    Library library;
    std::string error;
    if (!LoadLibrary(library, error))
    {
        std::cerr << "vastel-inspect: cannot load the library: " << error << "\n";
        return kExitNoLibrary;
    }
    int exitCode = kExitOk;
    {
        vastel::IDXFactory* factory = nullptr;
        if (!library.createFactory(&factory) || !factory)
        {
            std::cerr << "vastel-inspect: the library made no factory\n";
            return kExitNoLibrary;
        }
        std::unique_ptr<vastel::IDXFactory> factoryOwner(factory);
        auto host = std::make_shared<statebuilder_test::RecordingHost>();
        std::unique_ptr<vastel::IDXFrameFile> frame = factory->CreateFrameFile(host);
        if (!frame)
        {
            std::cerr << "vastel-inspect: the library made no frame file\n";
            return kExitFailed;
        }
        const int status = frame->Open(settings.path, true, settings.splitBarriers);
        switch (status)
        {
        case vastel::kFrameOk:
            break;
        case vastel::kFrameIncomplete:
        case vastel::kFrameMissingMessage:
            exitCode = kExitIncomplete;
            break;
        case vastel::kFrameCannotOpen:
            std::cerr << "vastel-inspect: cannot open " << settings.path
                      << " as a capture (missing, unreadable, empty or shorter than its header)\n";
            return kExitCannotOpen;
        case vastel::kFrameVersionTooOld:
            std::cerr << "vastel-inspect: " << settings.path << ": capture format version "
                      << FileVersion(settings.path) << " is too old; version "
                      << utility::capture_header::kOldestReadableVersion << " or later is needed\n";
            return kExitTooOld;
        default:
            std::cerr << "vastel-inspect: " << settings.path << ": opening failed with status " << status
                      << "\n";
            return kExitFailed;
        }
        const uint64_t callCount = frame->GetAPICalls(vastel::kFrameList).size();
        const uint64_t ergCount = frame->GetAPIRegions(vastel::kRegionErg).size();
        if (settings.call >= 0 && static_cast<uint64_t>(settings.call) >= callCount)
        {
            std::cerr << "vastel-inspect: no frame call " << settings.call << "; the frame has " << callCount
                      << "\n";
            return kExitUsage;
        }
        if (settings.play >= 0)
            return Play(*factory, *frame, settings.play);
        if (settings.region >= 0 && static_cast<uint64_t>(settings.region) >= ergCount)
        {
            std::cerr << "vastel-inspect: no erg " << settings.region << "; the frame has " << ergCount
                      << "\n";
            return kExitUsage;
        }
        std::ostringstream out;
        Printer(out, settings, library, *frame, status).Print(*host);
        std::cout << out.str();
        if (exitCode == kExitIncomplete)
            std::cerr
                << "vastel-inspect: " << settings.path
                << (status == vastel::kFrameMissingMessage
                        ? ": calls whose token no message type is known for are counted, not shown\n"
                        : ": reading stopped at a record token that did not parse; the records before it "
                          "are shown\n");
    }
    // The library's objects are gone; the library stays loaded until exit, as a host's would.
    return exitCode;
}
