// vastel-inspect: the host stand-in; prints what a capture holds, as text or as one JSON document.
#include "capture/CallInfo.h"
#include "capture/CaptureStream.h"
#include "capture/FrameDataLoader.h"
#include "ShaderView.h"

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/json_util.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

enum ExitCode : int
{
    kExitOk = 0,
    kExitUsage = 2,
    kExitCannotOpen = 3,
    kExitTooOld = 4,
    kExitIncomplete = 5,
};

struct Settings
{
    std::string path;
    bool messages = false;
    bool json = false;
};

struct Section
{
    const char* key;   // JSON name
    std::string title; // text heading
    const vastel::FrameDataLoader::CallList* calls;
};

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%" PRIX64, value);
    return text;
}

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            }
            else
            {
                out.push_back(c);
            }
        }
    }
    return out + "\"";
}

std::string CallName(const vastel::CallInfo& info, uint64_t token)
{
    return info.display_name ? info.display_name : "unknown call " + Hex(token);
}

uint64_t SelfOf(const vastel::CallInfo& info, const vastel::CaptureCallRecord& record)
{
    return info.self_of && record.message ? info.self_of(*record.message) : 0;
}

// Methods always show the object they act on; free functions only when they name one.
bool ShowsSelf(const vastel::CallInfo& info, uint64_t self)
{
    return info.self_of && (info.interface_name || self != 0);
}

std::string MessageText(const google::protobuf::Message& message)
{
    std::string text;
    google::protobuf::TextFormat::Printer printer;
    printer.SetInitialIndentLevel(2);
    printer.PrintToString(message, &text);
    return text;
}

std::string MessageJson(const google::protobuf::Message& message)
{
    std::string json;
    google::protobuf::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    if (!google::protobuf::util::MessageToJsonString(message, &json, options).ok())
    {
        return "null";
    }
    return json;
}

struct HeaderFields
{
    uint32_t api_id;
    std::string api_name;
    uint64_t version;
    uint64_t embedded_size;
};

HeaderFields ReadHeader(const uint8_t* header)
{
    namespace h = utility::capture_header;
    HeaderFields fields;
    fields.api_id = utility::LoadLittleEndian<uint32_t>(header + h::kApiIdOffset);
    fields.api_name.assign(
        reinterpret_cast<const char*>(header + h::kApiNameOffset),
        strnlen(reinterpret_cast<const char*>(header + h::kApiNameOffset), h::kApiNameSize));
    fields.version = utility::LoadLittleEndian<uint64_t>(header + h::kVersionOffset);
    fields.embedded_size = utility::LoadLittleEndian<uint64_t>(header + h::kEmbeddedSizeOffset);
    return fields;
}

void PrintText(std::ostream& out, const Settings& settings, const vastel::FrameDataLoader& loader,
               const std::vector<Section>& sections)
{
    const HeaderFields header = ReadHeader(loader.GetHeader());
    out << "capture: " << settings.path << "\n";
    out << "api: " << (header.api_name.empty() ? "(none)" : header.api_name) << " (id " << Hex(header.api_id)
        << ")\n";
    out << "version: " << header.version << "\n";
    out << "embedded block: " << header.embedded_size << " bytes\n";
    const std::string info = loader.GetSystemInformation();
    out << "system information: " << (info.empty() ? "(none)" : info) << "\n";
    out << "initial resource states: " << loader.GetInitialResourceStates().size()
        << " (initial resource data " << loader.GetResourceDataSize() << " bytes)\n";
    out << "skipped call records: " << loader.GetUnknownCallCount() << " with an unknown token, "
        << loader.GetUnsectionedCallCount() << " before any section\n";
    for (const Section& section : sections)
    {
        const size_t count = section.calls->size();
        out << "\n" << section.title << ": " << count << (count == 1 ? " call" : " calls") << "\n";
        for (const auto& record : *section.calls)
        {
            const vastel::CallInfo& info = vastel::FindCallInfo(record.token);
            out << "  #" << record.index << " " << CallName(info, record.token);
            if (const uint64_t self = SelfOf(info, record); ShowsSelf(info, self))
            {
                out << "  self " << Hex(self);
            }
            out << "\n";
            if (settings.messages && record.message)
            {
                out << MessageText(*record.message);
            }
        }
    }
}

void PrintJson(std::ostream& out, const Settings& settings, const vastel::FrameDataLoader& loader,
               const std::vector<Section>& sections, bool complete)
{
    const HeaderFields header = ReadHeader(loader.GetHeader());
    out << "{\n";
    out << "  \"capture\": " << JsonText(settings.path) << ",\n";
    out << "  \"complete\": " << (complete ? "true" : "false") << ",\n";
    out << "  \"header\": {\"api_id\": " << header.api_id << ", \"api_name\": " << JsonText(header.api_name)
        << ", \"version\": " << header.version << ", \"embedded_block_size\": " << header.embedded_size
        << "},\n";
    out << "  \"system_information\": " << JsonText(loader.GetSystemInformation()) << ",\n";
    out << "  \"initial_resource_states\": " << loader.GetInitialResourceStates().size() << ",\n";
    out << "  \"initial_resource_data_size\": " << loader.GetResourceDataSize() << ",\n";
    out << "  \"skipped_calls\": {\"unknown_token\": " << loader.GetUnknownCallCount()
        << ", \"before_any_section\": " << loader.GetUnsectionedCallCount() << "},\n";
    out << "  \"sections\": [";
    for (size_t s = 0; s < sections.size(); ++s)
    {
        const Section& section = sections[s];
        out << (s ? "," : "") << "\n    {\"name\": " << JsonText(section.key)
            << ", \"call_count\": " << section.calls->size() << ", \"calls\": [";
        bool first = true;
        for (const auto& record : *section.calls)
        {
            const vastel::CallInfo& info = vastel::FindCallInfo(record.token);
            out << (first ? "" : ",") << "\n      {\"index\": " << record.index
                << ", \"token\": " << JsonText(Hex(record.token))
                << ", \"name\": " << JsonText(CallName(info, record.token));
            if (const uint64_t self = SelfOf(info, record); ShowsSelf(info, self))
            {
                out << ", \"self\": " << JsonText(Hex(self));
            }
            if (settings.messages && record.message)
            {
                out << ", \"message\": " << MessageJson(*record.message);
            }
            out << "}";
            first = false;
        }
        out << (first ? "" : "\n    ") << "]}";
    }
    out << "\n  ]\n}\n";
}

int Usage()
{
    std::cerr << "usage: vastel-inspect [--messages] [--json] CAPTURE\n";
    return kExitUsage;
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
        if (arg == "--messages")
        {
            settings.messages = true;
        }
        else if (arg == "--json")
        {
            settings.json = true;
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            return Usage();
        }
        else if (settings.path.empty())
        {
            settings.path = arg;
        }
        else
        {
            return Usage();
        }
    }
    if (settings.path.empty())
    {
        return Usage();
    }

    vastel::FrameDataLoader loader;
    const int status = loader.Load(settings.path, false);
    if (status == vastel::kLoadOpenFailed)
    {
        std::cerr << "vastel-inspect: cannot open " << settings.path
                  << " as a capture (missing, unreadable, empty or shorter than its header)\n";
        return kExitCannotOpen;
    }
    if (status == vastel::kLoadVersionTooOld)
    {
        utility::CaptureStream stream;
        stream.OpenRead(settings.path);
        std::cerr << "vastel-inspect: " << settings.path << ": capture format version " << stream.Version()
                  << " is too old; version " << utility::capture_header::kOldestReadableVersion
                  << " or later is needed\n";
        return kExitTooOld;
    }
    const bool complete = status == vastel::kLoadOk;

    const std::vector<Section> sections = {
        {"pre_frame_1", "pre-frame section 1", &loader.GetPreFrameCalls1()},
        {"pre_frame_2", "pre-frame section 2", &loader.GetPreFrameCalls2()},
        {"frame", "frame (back buffer " + std::to_string(loader.GetBackBufferIndex()) + ")",
         &loader.GetFrameCalls()},
    };
    std::ostringstream out;
    if (settings.json)
    {
        PrintJson(out, settings, loader, sections, complete);
    }
    else
    {
        PrintText(out, settings, loader, sections);
    }
    std::cout << out.str();
    if (!complete)
    {
        std::cerr
            << "vastel-inspect: " << settings.path
            << ": reading stopped at a record token that did not parse; the records before it are shown\n";
        return kExitIncomplete;
    }
    return kExitOk;
}
