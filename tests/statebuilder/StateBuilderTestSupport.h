// Shared helpers of the state builder tests: frames written from text descriptions, loaded and replayed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../capture/CaptureTestSupport.h"
#include "CallNames.h"
#include "CaptureDescription.h"
#include "Golden.h"
#include "RecordingHost.h"
#include "capture/FrameDataLoader.h"
#include "statebuilder/APICallStateBuilder.h"

namespace statebuilder_test
{

using capture_test::ScratchDir;

// A loaded frame and a builder over it, with or without the recording host.
struct Replay
{
    ScratchDir dir;
    vastel::FrameDataLoader loader;
    std::shared_ptr<RecordingHost> host;
    std::unique_ptr<vastel::APICallStateBuilder> builder;

    // Loads a capture file; the builder is made but nothing is replayed yet.
    void Load(const std::string& path, bool withHost)
    {
        ASSERT_EQ(loader.Load(path, false), vastel::kLoadOk) << path;
        if (withHost)
            host = std::make_shared<RecordingHost>();
        builder = std::make_unique<vastel::APICallStateBuilder>(&loader, host);
    }
    // Writes the description (after the usual header lines) into a capture and loads it.
    void Write(const std::string& description, bool withHost = true)
    {
        vastel::capture_writer::Options options;
        options.resolve_call = vastel::capture_writer::CatalogueResolver();
        const std::string path = dir.File("frame.capture");
        const std::string error =
            vastel::capture_writer::WriteCapture("api D3D12\n" + description, path, options);
        ASSERT_EQ(error, "");
        Load(path, withHost);
    }
    // The label of the n-th handle that a host operation gave (n from 1), e.g. the 7th "CreateRecord(".
    std::string NthResult(const std::string& operation, int n) const
    {
        for (const std::string& line : host->lines)
            if (line.rfind(operation, 0) == 0 && --n == 0)
                return line.substr(line.rfind("-> ") + 3);
        return "none";
    }
    // The record the builder makes current before each frame call.
    std::string EmptyCallRecord() const { return NthResult("CreateRecord(", 7); }
    std::string Notified(int64_t index) const
    {
        return "OnCallRecorded(" + std::to_string(index) + ", " + EmptyCallRecord() + ")\n";
    }

    // The host's lines from the first one that starts with `from`.
    std::string ListingFrom(const std::string& from) const
    {
        std::string text;
        bool on = false;
        for (const std::string& line : host->lines)
        {
            on = on || line.rfind(from, 0) == 0;
            if (on)
                text += line + "\n";
        }
        return text;
    }
};

// The handle that the nth host call whose line starts with `prefix` returned.
inline std::string ResultLabel(const RecordingHost& host, const std::string& prefix, int nth = 1)
{
    for (const std::string& line : host.lines)
        if (line.rfind(prefix, 0) == 0 && line.find(" -> ") != std::string::npos && --nth == 0)
            return line.substr(line.rfind(" -> ") + 4);
    return "none";
}

template <typename T>
std::shared_ptr<T> At(const vastel::APICallStateBuilder& builder, int64_t index, uint64_t id)
{
    const auto& value = builder.FindObject(index, id);
    return value.Is<std::shared_ptr<T>>() ? value.Get<std::shared_ptr<T>>() : nullptr;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares with a kept listing; VASTEL_UPDATE_GOLDEN=1 rewrites the listing instead.
inline void ExpectListing(const std::string& actual, const std::string& name)
{
    testsupport::ExpectGolden(actual, std::string(VASTEL_EXPECTED_DIR) + "/" + name);
}

// The handle the builder keeps for a declared usage kind: the declared one, or what its WithFlags or
// Derive on the next line gave.
inline std::string KindLabel(const RecordingHost& host, const std::string& text)
{
    for (size_t i = 0; i < host.lines.size(); ++i)
        if (host.lines[i].rfind("DeclareUsageKind(\"" + text + "\") -> ", 0) == 0)
        {
            const std::string kind = host.lines[i].substr(host.lines[i].rfind(" -> ") + 4);
            if (i + 1 < host.lines.size() && host.lines[i + 1].rfind(kind + ".", 0) == 0)
                return host.lines[i + 1].substr(host.lines[i + 1].rfind(" -> ") + 4);
            return kind;
        }
    return "none";
}

// Replaces each $NAME of the text by its value.
inline std::string Substituted(std::string text,
                               const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [name, value] : values)
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    return text;
}

// A frame's start: one 16-byte upload buffer 0x20 whose first 8 bytes the initial data gives (00 11 22 ..
// 77), then the payload marker; submissions that write into it follow.
inline constexpr const char* kUpdateFrame = R"(
pre-frame-1
call ID3D12Device::CreateCommittedResource {
  _self: 1 _ppvresource: 0x20
  _pheapproperties { _type { safe: D3D12_HEAP_TYPE_UPLOAD } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 16 _height: 1 _depthorarraysize: 1 _miplevels: 1 }
}
initial-state { resource: 0x20 offset: 0 size: 8 initial_state: 0 state: 0 }
initial-data hex "00 11 22 33 44 55 66 77"
payload back-buffer 0
)";

// Frame text: textures 0x22 (one slice, R8G8B8A8_UNORM) and 0x23 (two slices of slicedFormat), the swap-chain
// buffer 0x24 (of backBufferFormat), an RTV heap 0x80 at 0x1000 (four descriptors) and a DSV heap 0x81 at
// 0x2000 (two), both with increments of 32: five calls that frames drawing into targets share.
inline std::string TargetResources(const std::string& slicedFormat, const std::string& backBufferFormat)
{
    return R"(call ID3D12Device::CreateCommittedResource { _self: 1 _ppvresource: 0x22 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_TEXTURE2D } _width: 4 _height: 4 _depthorarraysize: 1 _miplevels: 1
           _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } _sampledesc { _count: 1 } } }
call ID3D12Device::CreateCommittedResource { _self: 1 _ppvresource: 0x23 _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } }
  _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_TEXTURE2D } _width: 4 _height: 4 _depthorarraysize: 2 _miplevels: 1
           _format { safe: DXGI_FORMAT_)" +
           slicedFormat + R"( } _sampledesc { _count: 1 } } }
call IDXGISwapChain::GetBuffer { _self: 3 _buffer: 0 _ppsurface: 0x24
  _d312_desc { _dimension { safe: D3D12_RESOURCE_DIMENSION_TEXTURE2D } _width: 4 _height: 4 _depthorarraysize: 1 _miplevels: 1
               _format { safe: DXGI_FORMAT_)" +
           backBufferFormat + R"( } _sampledesc { _count: 1 } } }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x80
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_RTV } _numdescriptors: 4 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x1000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x81
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_DSV } _numdescriptors: 2 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x2000 _descriptor_handle_increment_size: 32 }
)";
}

} // namespace statebuilder_test
