// Frames and listings shared by the tests of usage reports and resource contents.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "StateBuilderTestSupport.h"

namespace statebuilder_test
{
namespace reports
{

// A committed resource 0x20 of the given description, made before the frame.
inline std::string Resource(const std::string& desc, uint64_t id = 0x20)
{
    // The id is written in decimal, so 0x20 becomes 32, while other calls in a frame may name the
    // same resource in hexadecimal. The closing newline lets calls be joined directly.
    return "call ID3D12Device::CreateCommittedResource { _self: 1 _ppvresource: " + std::to_string(id) +
           " _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } } _pdesc { " + desc + " } }\n";
}

// The dimension is only the end of the enumerator's name, such as TEXTURE2D. The depth doubles as
// the array size, and values are written unchecked, so tests can ask for 0 mips, 0 samples or a
// height of 0.
inline std::string Texture(const std::string& dimension, uint64_t width, uint32_t height, uint32_t depth,
                           uint32_t mips, const std::string& format = "DXGI_FORMAT_R8G8B8A8_UNORM",
                           uint32_t samples = 1)
{
    return "_dimension { safe: D3D12_RESOURCE_DIMENSION_" + dimension +
           " } _width: " + std::to_string(width) + " _height: " + std::to_string(height) +
           " _depthorarraysize: " + std::to_string(depth) + " _miplevels: " + std::to_string(mips) +
           " _format { safe: " + format + " } _sampledesc { _count: " + std::to_string(samples) + " }";
}

inline std::string Buffer(uint64_t width)
{
    return "_dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: " + std::to_string(width) +
           " _height: 1 _depthorarraysize: 1 _miplevels: 1";
}

// The labels a listing names its handles by.
inline std::vector<std::pair<std::string, std::string>> Labels(const Replay& replay)
{
    // Labels are looked up in the host of this replay, so they belong with that replay's listing
    // and should not be kept for another one.
    const RecordingHost& host = *replay.host;
    return {{"$res", ResultLabel(host, "DeclareObjectClass(\"R\")")},
            {"$blocks", ResultLabel(host, "DeclareObjectClass(\"S\")")},
            {"$srv", KindLabel(host, "SRV")},
            {"$uav", KindLabel(host, "UAV")},
            {"$cbv", KindLabel(host, "CBV")},
            {"$rtv", KindLabel(host, "RTV")},
            {"$dsv", KindLabel(host, "DSV")},
            {"$sync", KindLabel(host, "sync")},
            {"$countkind", KindLabel(host, "count")},
            {"$copy", KindLabel(host, "copy")},
            {"$heap", KindLabel(host, "heap")}};
}

// The host lines that report a usage.
inline std::string UsageLines(const RecordingHost& host)
{
    std::string text;
    for (const std::string& line : host.lines)
        if (line.find(".AddTextureUsage(") != std::string::npos ||
            line.find(".AddBufferUsage(") != std::string::npos)
            text += line.substr(line.find('.') + 1) + "\n";
    // Each line is cut after its first dot, which drops the name of the object the usage was added
    // to. Listings of two replays can then be compared without regard to that name.
    return text;
}

} // namespace reports
} // namespace statebuilder_test
