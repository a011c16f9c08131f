// The main job's whole run against the library's own full open of the same capture, each in a process of
// its own: a frame of 80,000 calls of a realistic mix (barriers, copies, clears and render targets, root
// arguments, draws, object names) through the text view and through --json, with the time and peak memory
// of the inspector over the library's; and the inspector's peak on the captures the replay's object axes
// grow (32,000 apart descriptor heaps with a view each, a bundle of 1,600 draws executed 1,000 times,
// 16,000 empty command lists, 32,000 placed resources); the inspector's growth per draw on frames shaped
// like a bindless engine's (one table of 4 ranges of 1,024 SRVs; draws identical, or each changing one
// thing), through the text view and with --draw N, beside the library's own growth per draw; and one draw
// shown of a frame of 32 shaders whose listings run to megabytes, each drawn 9 times in turn.
#include "CallNames.h"
#include "CaptureDescription.h"
#include "GrownCaptures.h"
#include "RecordWriter.h"
#include "ShaderFixtures.h"
#include "framefile/DXFrameFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using bench_captures::kScale;

constexpr const char* kOpenProbe = "--open-probe";
constexpr uint64_t kMixedCalls = 80000 / kScale;
constexpr int kDrawsPerList = 16;

// The inspector to measure: VASTEL_INSPECT_PROGRAM names another build of it (an earlier one, to compare).
std::string InspectorProgram()
{
    const char* other = std::getenv("VASTEL_INSPECT_PROGRAM");
    return other && *other ? other : VASTEL_INSPECT;
}

// The sample's objects (device, queue, heaps, buffers, root signature, pipeline with real shaders, command
// list) and then, until the frame has `calls` calls, command lists recorded and executed the way a frame
// draws: barriers, clears, render targets, viewports, root signature, pipeline, descriptor heaps and
// tables, vertex and index buffers, draws each after its root constant-buffer view, a copy, and the list
// named anew each time.
std::string MixedFrame(uint64_t calls)
{
    std::ifstream in(VASTEL_SAMPLE_DESCRIPTION);
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string payload = "payload back-buffer 0\n";
    const size_t end = sample.find(payload);
    if (end == std::string::npos)
        return {};
    std::string text = sample.substr(0, end + payload.size());
    const std::string list = "call ID3D12GraphicsCommandList::";
    const std::string self = " { _self: 0x1302 ";
    const auto barrier = [&](const char* resource, const char* before, const char* after)
    {
        return list + "ResourceBarrier" + self +
               "_numbarriers: 1 _pbarriers { _type { safe: D3D12_RESOURCE_BARRIER_TYPE_TRANSITION } _flags { "
               "safe: D3D12_RESOURCE_BARRIER_FLAG_NONE } _transition { _presource: " +
               resource + " _subresource: 0xFFFFFFFF _statebefore { safe: " + before +
               " } _stateafter { safe: " + after + " } } } }\n";
    };
    const std::string head =
        "call ID3D12CommandAllocator::Reset { _self: 0x1301 _return_value { safe: _S_OK } }\n" + list +
        "Reset" + self + "_pallocator: 0x1301 _pinitialstate: 0x1202 _return_value { safe: _S_OK } }\n" +
        barrier("0x2001", "D3D12_RESOURCE_STATE_COMMON", "D3D12_RESOURCE_STATE_RENDER_TARGET") + list +
        "ClearRenderTargetView" + self +
        "_rendertargetview { _resource: 0x1101 _offset: 0 _absolute: 0x100000 _slot: 0 } _colorrgba: [0.1, "
        "0.2, 0.4, 1.0] _numrects: 0 }\n" +
        list + "ClearDepthStencilView" + self +
        "_depthstencilview { _resource: 0x1102 _offset: 0 _absolute: 0x200000 _slot: 0 } _clearflags { safe: "
        "D3D12_CLEAR_FLAG_DEPTH } _depth: 1 _stencil: 0 _numrects: 0 }\n" +
        list + "OMSetRenderTargets" + self +
        "_numrendertargetdescriptors: 1 _prendertargetdescriptors { _resource: 0x1101 _offset: 0 _absolute: "
        "0x100000 _slot: 0 } _rtssinglehandletodescriptorrange: 0 _pdepthstencildescriptor { _resource: "
        "0x1102 _offset: 0 _absolute: 0x200000 _slot: 0 } }\n" +
        list + "RSSetViewports" + self +
        "_numviewports: 1 _pviewports { _topleftx: 0 _toplefty: 0 _width: 640 _height: 360 _mindepth: 0 "
        "_maxdepth: 1 } }\n" +
        list + "RSSetScissorRects" + self +
        "_numrects: 1 _prects { _left: 0 _top: 0 _right: 640 _bottom: 360 } }\n" + list +
        "SetGraphicsRootSignature" + self + "_prootsignature: 0x1201 }\n" + list + "SetPipelineState" + self +
        "_ppipelinestate: 0x1202 }\n" + list + "SetDescriptorHeaps" + self +
        "_numdescriptorheaps: 1 _ppdescriptorheaps: 0x1103 }\n" + list + "SetGraphicsRootDescriptorTable" +
        self +
        "_rootparameterindex: 1 _basedescriptor { _resource: 0x1103 _offset: 64 _absolute: 0x8000000040 "
        "_slot: 1 } }\n" +
        list + "IASetPrimitiveTopology" + self +
        "_primitivetopology { safe: D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST } }\n" + list + "IASetVertexBuffers" +
        self +
        "_startslot: 0 _numviews: 1 _pviews { _bufferlocation { _resource: 0x2003 _offset: 0 _absolute: "
        "0x7000000000 } _sizeinbytes: 36 _strideinbytes: 12 } }\n" +
        list + "IASetIndexBuffer" + self +
        "_pview { _bufferlocation { _resource: 0x2004 _offset: 0 _absolute: 0x7000010000 } _sizeinbytes: 6 "
        "_format { safe: DXGI_FORMAT_R16_UINT } } }\n";
    std::string draws;
    for (int d = 0; d < kDrawsPerList; ++d)
        draws +=
            list + "SetGraphicsRootConstantBufferView" + self +
            "_rootparameterindex: 0 _bufferlocation { _resource: 0x2005 _offset: 0 _absolute: 0x7000020000 } "
            "}\n" +
            list + "DrawIndexedInstanced" + self +
            "_indexcountperinstance: 3 _instancecount: 1 _startindexlocation: 0 _basevertexlocation: 0 "
            "_startinstancelocation: 0 }\n";
    const std::string tail =
        list + "CopyBufferRegion" + self +
        "_pdstbuffer: 0x2005 _dstoffset: 128 _psrcbuffer: 0x2003 _srcoffset: 0 _numbytes: 16 }\n" +
        barrier("0x2001", "D3D12_RESOURCE_STATE_RENDER_TARGET", "D3D12_RESOURCE_STATE_COMMON") + list +
        "Close" + self + "_return_value { safe: _S_OK } }\n" +
        "call ID3D12CommandQueue::ExecuteCommandLists { _self: 0x1002 _numcommandlists: 1 _ppcommandlists: "
        "0x1302 }\n";
    const uint64_t perList = 15 + 2 * kDrawsPerList + 5;
    for (uint64_t n = 0; n + perList + 1 <= calls; n += perList)
        text += head + draws + tail + "call ID3D12Object::SetName { _self: 0x1302 _name: L\"Frame list " +
                std::to_string(n / perList) + "\\0\" _return_value { safe: _S_OK } }\n";
    return text +
           "call IDXGISwapChain::Present { _self: 0x1003 _syncinterval: 1 _flags: 0 _return_value { safe: "
           "_S_OK } }\nend\n";
}

void WriteMixedCapture(const std::string& path, int, uint64_t calls)
{
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    if (const std::string error = vastel::capture_writer::WriteCapture(MixedFrame(calls), path, options);
        !error.empty())
        std::filesystem::remove(path);
}

// The sample's text before its frame's calls, up to and with the payload marker; empty when it has none.
std::string SamplePreFrame()
{
    std::ifstream in(VASTEL_SAMPLE_DESCRIPTION);
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string payload = "payload back-buffer 0\n";
    const size_t end = sample.find(payload);
    return end == std::string::npos ? std::string() : sample.substr(0, end + payload.size());
}

// What each draw of a bindless frame changes.
enum class BindlessShape
{
    Identical,
    RootConstant,      // sets a root 32-bit constant, the draw's number
    AlternatePipeline, // two pipelines in turn, one without the geometry shader that reads b0
    AlternatePlace,    // the table at two places of the heap in turn
    AlternateRootView, // the root constant-buffer view on two buffers in turn
    WriteView,         // one SRV of the table made again, the next one each draw
    OwnList,           // a command list of its own for each draw
    Unbounded,         // one unbounded range, a root constant per draw
};

constexpr uint32_t kTableRanges = 4;
constexpr uint32_t kRangeViews = 1024;
constexpr uint32_t kTableViews = kTableRanges * kRangeViews;
// The heap holds the table and room to move it by this many views.
constexpr uint32_t kTableShift = 64;
constexpr int kBindlessDrawsPerList = 64;

std::string ViewAt(uint32_t slot)
{
    const std::string offset = std::to_string(uint64_t{slot} * 64);
    char absolute[32];
    std::snprintf(absolute, sizeof absolute, "0x%" PRIx64, 0x400000 + uint64_t{slot} * 64);
    return "call ID3D12Device::CreateShaderResourceView { _self: 0x1001 _presource: 0x2006 _pdesc { _format { "
           "safe: DXGI_FORMAT_R8G8B8A8_UNORM } _viewdimension { safe: D3D12_SRV_DIMENSION_TEXTURE2D } "
           "_shader4componentmapping: 5768 _texture2d { _mostdetailedmip: 0 _miplevels: 1 _planeslice: 0 "
           "_resourceminlodclamp: 0 } } _destdescriptor { _resource: 0x1104 _offset: " +
           offset + " _absolute: " + absolute + " _slot: " + std::to_string(slot) + " } }\n";
}

// A root signature of a root CBV (b0), the table, and one root constant (b1).
std::string BindlessSignature(uint64_t id, bool unbounded)
{
    std::string ranges;
    const uint32_t count = unbounded ? 1 : kTableRanges;
    for (uint32_t r = 0; r < count; ++r)
        ranges +=
            "_pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_SRV } _numdescriptors: " +
            std::string(unbounded ? "4294967295" : std::to_string(kRangeViews)) +
            " _baseshaderregister: " + std::to_string(r * kRangeViews) +
            " _registerspace: 0 _offsetindescriptorsfromtablestart: 4294967295 } ";
    char self[32];
    std::snprintf(self, sizeof self, "0x%" PRIx64, id);
    return "call ID3D12Device::CreateRootSignature { _self: 0x1001 _nodemask: 0 _ppvrootsignature: " +
           std::string(self) +
           " _numrootparameters: 3 _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_CBV } "
           "_shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL } _descriptor { _shaderregister: 0 "
           "_registerspace: 0 } } _prootparameters { _parametertype { safe: "
           "D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL "
           "} _descriptortable { _numdescriptorranges: " +
           std::to_string(count) + " " + ranges +
           "} } _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS } "
           "_shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL } _constants { _shaderregister: 1 "
           "_registerspace: 0 _num32bitvalues: 1 } } _numstaticsamplers: 0 _return_value { safe: _S_OK } }\n";
}

// The sample's objects with a heap of the table's views (and room to move it), the table's root signatures,
// a second pipeline and a second constant buffer; then `draws` draws through that table, each changing
// what the shape says. The sample's shaders declare t0 and b0 alone, so the library resolves little of the
// table at each draw, while the host is told of the whole heap's views: what grows is mostly the host's.
std::string BindlessFrame(BindlessShape shape, uint64_t draws)
{
    std::string text = SamplePreFrame();
    const size_t preFrame2 = text.find("\npre-frame-2\n");
    const size_t pipelineAt = text.find("call ID3D12Device::CreateGraphicsPipelineState {");
    const size_t pipelineEnd = text.find("\n}\n", pipelineAt);
    if (text.empty() || preFrame2 == std::string::npos || pipelineEnd == std::string::npos)
        return {};
    // The second pipeline: the same without its geometry shader, so that its shaders declare other ranges.
    std::string second = text.substr(pipelineAt, pipelineEnd + 3 - pipelineAt);
    const size_t gs = second.find("\n    _gs {"), id = second.find("_pppipelinestate: 0x1202");
    if (gs == std::string::npos || id == std::string::npos)
        return {};
    second.replace(id, std::strlen("_pppipelinestate: 0x1202"), "_pppipelinestate: 0x1204");
    second.erase(gs, second.find('\n', gs + 1) - gs);
    std::string objects =
        second +
        "call ID3D12Device::CreateCommittedResource { _self: 0x1001 _pheapproperties { _type { safe: "
        "D3D12_HEAP_TYPE_UPLOAD } _creationnodemask: 1 _visiblenodemask: 1 } _heapflags { safe: "
        "D3D12_HEAP_FLAG_NONE } _pdesc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 256 "
        "_height: 1 _depthorarraysize: 1 _miplevels: 1 _format { safe: DXGI_FORMAT_UNKNOWN } _sampledesc { "
        "_count: 1 } _layout { safe: D3D12_TEXTURE_LAYOUT_ROW_MAJOR } _flags { safe: D3D12_RESOURCE_FLAG_NONE } "
        "} _initialresourcestate { safe: D3D12_RESOURCE_STATE_GENERIC_READ } _ppvresource: 0x2007 "
        "_gpu_virtual_address: 0x7000030000 _return_value { safe: _S_OK } }\n"
        "call ID3D12Device::CreateDescriptorHeap { _self: 0x1001 _pdescriptorheapdesc { _type { safe: "
        "D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV } _numdescriptors: " +
        std::to_string(kTableViews + kTableShift) +
        " _flags { safe: D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE } } _ppvheap: 0x1104 "
        "_cpu_descriptor_handle_for_heap_start_ptr: 0x400000 _gpu_descriptor_handle_for_heap_start_ptr: "
        "0x9000000000 _descriptor_handle_increment_size: 64 _return_value { safe: _S_OK } }\n" +
        BindlessSignature(0x1203, false) + BindlessSignature(0x1205, true);
    for (uint32_t slot = 0; slot < kTableViews + kTableShift; ++slot)
        objects += ViewAt(slot);
    text.insert(preFrame2 + 1, objects);

    const std::string list = "call ID3D12GraphicsCommandList::";
    const std::string self = " { _self: 0x1302 ";
    const auto table = [&](uint32_t at)
    {
        char absolute[32];
        std::snprintf(absolute, sizeof absolute, "0x%" PRIx64, 0x9000000000 + uint64_t{at} * 64);
        return list + "SetGraphicsRootDescriptorTable" + self + "_rootparameterindex: 1 _basedescriptor { " +
               "_resource: 0x1104 _offset: " + std::to_string(uint64_t{at} * 64) + " _absolute: " + absolute +
               " _slot: " + std::to_string(at) + " } }\n";
    };
    const auto rootView = [&](bool second)
    {
        return list + "SetGraphicsRootConstantBufferView" + self +
               "_rootparameterindex: 0 _bufferlocation { " +
               (second ? "_resource: 0x2007 _offset: 0 _absolute: 0x7000030000"
                       : "_resource: 0x2005 _offset: 0 _absolute: 0x7000020000") +
               " } }\n";
    };
    const auto constant = [&](uint64_t value)
    {
        return list + "SetGraphicsRoot32BitConstant" + self +
               "_rootparameterindex: 2 _srcdata: " + std::to_string(value) +
               " _destoffsetin32bitvalues: 0 }\n";
    };
    const std::string draw = list + "DrawIndexedInstanced" + self +
                             "_indexcountperinstance: 3 _instancecount: 1 _startindexlocation: 0 "
                             "_basevertexlocation: 0 _startinstancelocation: 0 }\n";
    const std::string head =
        "call ID3D12CommandAllocator::Reset { _self: 0x1301 _return_value { safe: _S_OK } }\n" + list +
        "Reset" + self + "_pallocator: 0x1301 _pinitialstate: 0x1202 _return_value { safe: _S_OK } }\n" +
        list + "OMSetRenderTargets" + self +
        "_numrendertargetdescriptors: 1 _prendertargetdescriptors { _resource: 0x1101 _offset: 0 _absolute: "
        "0x100000 _slot: 0 } _rtssinglehandletodescriptorrange: 0 _pdepthstencildescriptor { _resource: "
        "0x1102 _offset: 0 _absolute: 0x200000 _slot: 0 } }\n" +
        list + "SetGraphicsRootSignature" + self +
        "_prootsignature: " + (shape == BindlessShape::Unbounded ? "0x1205" : "0x1203") + " }\n" + list +
        "SetPipelineState" + self + "_ppipelinestate: 0x1202 }\n" + list + "SetDescriptorHeaps" + self +
        "_numdescriptorheaps: 1 _ppdescriptorheaps: 0x1104 }\n" + rootView(false) + table(0) + constant(0) +
        list + "IASetPrimitiveTopology" + self +
        "_primitivetopology { safe: D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST } }\n";
    const std::string tail =
        list + "Close" + self + "_return_value { safe: _S_OK } }\n" +
        "call ID3D12CommandQueue::ExecuteCommandLists { _self: 0x1002 _numcommandlists: 1 "
        "_ppcommandlists: 0x1302 }\n";
    const int perList = shape == BindlessShape::OwnList ? 1 : kBindlessDrawsPerList;
    for (uint64_t d = 0; d < draws; ++d)
    {
        if (d % perList == 0)
            text += head;
        switch (shape)
        {
        case BindlessShape::Identical:
        case BindlessShape::OwnList:
            break;
        case BindlessShape::RootConstant:
        case BindlessShape::Unbounded:
            text += constant(d);
            break;
        case BindlessShape::AlternatePipeline:
            text += list + "SetPipelineState" + self + "_ppipelinestate: " + (d % 2 ? "0x1204" : "0x1202") +
                    " }\n";
            break;
        case BindlessShape::AlternatePlace:
            text += table(d % 2 ? kTableShift : 0);
            break;
        case BindlessShape::AlternateRootView:
            text += rootView(d % 2 != 0);
            break;
        case BindlessShape::WriteView:
            text += ViewAt(static_cast<uint32_t>(d % kTableViews));
            break;
        }
        text += draw;
        if ((d + 1) % perList == 0 || d + 1 == draws)
            text += tail;
    }
    return text +
           "call IDXGISwapChain::Present { _self: 0x1003 _syncinterval: 1 _flags: 0 _return_value { safe: "
           "_S_OK } }\nend\n";
}

void WriteBindlessCapture(const std::string& path, BindlessShape shape, uint64_t draws)
{
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    if (const std::string error =
            vastel::capture_writer::WriteCapture(BindlessFrame(shape, draws), path, options);
        !error.empty())
        std::filesystem::remove(path);
}

// What one run of a program measured: its wall time, its peak resident set, what it wrote.
struct Run
{
    double seconds = 0;
    double peakMiB = 0;
    double outputMiB = 0;
    int status = -1;
};

// Runs the program with the arguments, its standard output read (and counted) as it is written.
Run Measure(const std::string& program, const std::vector<std::string>& arguments)
{
    Run run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("VASTEL_LIBRARY", VASTEL_LIBRARY_PATH, 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    uint64_t bytes = 0;
    std::vector<char> buffer(1 << 16);
    for (ssize_t n; (n = read(out[0], buffer.data(), buffer.size())) > 0;)
        bytes += static_cast<uint64_t>(n);
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.outputMiB = static_cast<double>(bytes) / (1024.0 * 1024.0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The library alone: this program started again to open the capture fully (load, replay, regions, every
// call described); the least time and peak of three runs, since the open is short and a shared machine's
// noise would otherwise lead its ratio.
Run LibraryOpen(const std::string& path)
{
    Run best = Measure("/proc/self/exe", {kOpenProbe, path});
    for (int i = 1; i < 3 && best.status == 0; ++i)
    {
        const Run again = Measure("/proc/self/exe", {kOpenProbe, path});
        best.seconds = std::min(best.seconds, again.seconds);
        best.peakMiB = std::min(best.peakMiB, again.peakMiB);
        best.status = again.status;
    }
    return best;
}

Run Inspect(const std::string& path, bool json, int64_t draw = -1)
{
    std::vector<std::string> arguments;
    if (json)
        arguments.push_back("--json");
    if (draw >= 0)
        arguments.insert(arguments.end(), {"--draw", std::to_string(draw)});
    arguments.push_back(path);
    return Measure(InspectorProgram(), arguments);
}

// A whole run is done when the inspector showed the capture: 0, or 5 for one read only partly.
bool Shown(const Run& run)
{
    return run.status == 0 || run.status == 5;
}

const std::string& MixedCapture()
{
    return bench_support::GrownCapturePath("inspector-bench-mixed", 0, kMixedCalls, WriteMixedCapture);
}

// Under the sanitizers (the test suite's one-iteration run) the listings are a sixteenth as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kLargeListingLoops = 960;
#else
constexpr uint32_t kLargeListingLoops = 3840; // some 15 MB of listing from 15 KB of bytecode
#endif
constexpr uint32_t kListedShaders = 32;

// The sample's objects, then kListedShaders pipeline states whose pixel shaders list as nested loops of
// `loops` (axis), each drawn once in turn and then `count` times more over in turn (so that a budget smaller
// than all the listings has released each one by the time its shader is drawn again).
void WriteListingsCapture(const std::string& path, uint32_t loops, uint64_t count)
{
    std::ifstream in(VASTEL_SAMPLE_DESCRIPTION);
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string payload = "payload back-buffer 0\n";
    const size_t end = sample.find(payload);
    if (end == std::string::npos)
        return;
    std::string text = sample.substr(0, end + payload.size());
    const auto state = [](uint32_t i) { return std::to_string(0x3000 + i); };
    for (uint32_t i = 0; i < kListedShaders; ++i)
    {
        const std::string bytecode = statebuilder_test::NestedLoopsShader(loops, i);
        text +=
            "call ID3D12Device::CreateGraphicsPipelineState { _self: 0x1001 _pdesc { _prootsignature: 0x1201 "
            "_ps { _pshaderbytecode: " +
            statebuilder_test::Quoted(bytecode) + " _bytecodelength: " + std::to_string(bytecode.size()) +
            " } } _pppipelinestate: " + state(i) + " _return_value { safe: _S_OK } }\n";
    }
    const std::string list = "call ID3D12GraphicsCommandList::";
    const std::string self = " { _self: 0x1302 ";
    text += "call ID3D12CommandAllocator::Reset { _self: 0x1301 _return_value { safe: _S_OK } }\n" + list +
            "Reset" + self + "_pallocator: 0x1301 _pinitialstate: 0x1202 _return_value { safe: _S_OK } }\n" +
            list + "SetGraphicsRootSignature" + self + "_prootsignature: 0x1201 }\n";
    for (uint64_t round = 0; round <= count; ++round)
        for (uint32_t i = 0; i < kListedShaders; ++i)
            text += list + "SetPipelineState" + self + "_ppipelinestate: " + state(i) + " }\n" + list +
                    "DrawInstanced" + self +
                    "_vertexcountperinstance: 3 _instancecount: 1 _startvertexlocation: 0 "
                    "_startinstancelocation: 0 }\n";
    text +=
        list + "Close" + self + "_return_value { safe: _S_OK } }\n" +
        "call ID3D12CommandQueue::ExecuteCommandLists { _self: 0x1002 _numcommandlists: 1 _ppcommandlists: "
        "0x1302 }\ncall IDXGISwapChain::Present { _self: 0x1003 _syncinterval: 1 _flags: 0 _return_value { "
        "safe: _S_OK } }\nend\n";
    vastel::capture_writer::Options options;
    options.resolve_call = vastel::capture_writer::CatalogueResolver();
    if (!vastel::capture_writer::WriteCapture(text, path, options).empty())
        std::filesystem::remove(path);
}

// One draw shown (--draw 5) of 32 shaders drawn once, then of the same drawn 8 times more over in turn, with
// listings of some 15 MB each (more than the listing budget holds): the inspector names every draw that uses
// each shader, and prints only the listings of the draw it shows. again_ratio: the run with the draws
// repeated over the one without; repeated_draw_ms: what each repeated draw added.
void BM_InspectOneDrawOfLargeListings(benchmark::State& state)
{
    const std::string once = bench_support::GrownCapturePath("inspector-bench-listings", kLargeListingLoops,
                                                             0, WriteListingsCapture);
    const std::string again = bench_support::GrownCapturePath("inspector-bench-listings", kLargeListingLoops,
                                                              8, WriteListingsCapture);
    if (!std::filesystem::exists(once) || !std::filesystem::exists(again))
        return state.SkipWithError("a capture could not be written");
    for (auto _ : state)
    {
        const Run first = Measure(InspectorProgram(), {"--draw", "5", once});
        const Run repeated = Measure(InspectorProgram(), {"--draw", "5", again});
        if (first.status != 0 || repeated.status != 0)
            return state.SkipWithError("a run failed");
        state.SetIterationTime(repeated.seconds);
        state.counters["once_s"] = first.seconds;
        state.counters["again_s"] = repeated.seconds;
        state.counters["again_ratio"] = repeated.seconds / first.seconds;
        state.counters["repeated_draw_ms"] =
            (repeated.seconds - first.seconds) * 1000.0 / (8 * kListedShaders);
        state.counters["again_peak_MiB"] = repeated.peakMiB;
    }
}

// Each iteration: the library's open and the inspector's whole run of the capture, their figures as
// counters (with the ratios of time and peak when asked).
void AgainstTheLibrary(benchmark::State& state, const std::string& path, bool json, bool ratios)
{
    if (!std::filesystem::exists(path))
        return state.SkipWithError("the capture could not be written");
    for (auto _ : state)
    {
        const Run library = LibraryOpen(path);
        const Run inspector = Inspect(path, json);
        if (library.status != 0 || !Shown(inspector))
            return state.SkipWithError("a run failed");
        state.SetIterationTime(inspector.seconds);
        state.counters["library_s"] = library.seconds;
        state.counters["library_peak_MiB"] = library.peakMiB;
        state.counters["inspect_peak_MiB"] = inspector.peakMiB;
        state.counters["output_MiB"] = inspector.outputMiB;
        if (!ratios)
            continue;
        state.counters["time_ratio"] = inspector.seconds / library.seconds;
        state.counters["peak_ratio"] = inspector.peakMiB / library.peakMiB;
    }
}

// The inspector's whole run on the mixed frame (text, or --json with the argument 1) over the library's open.
void BM_InspectMixedFrame(benchmark::State& state)
{
    AgainstTheLibrary(state, MixedCapture(), state.range(0) != 0, true);
}

enum class ObjectAxis
{
    ApartHeaps,
    BundleReplays,
    EmptyLists,
    PlacedResources,
};

void WriteObjectCapture(const std::string& path, ObjectAxis axis, uint64_t count)
{
    switch (axis)
    {
    case ObjectAxis::ApartHeaps:
        return bench_captures::WriteHeapCapture(path, bench_captures::HeapAxis::ApartHeaps, count);
    case ObjectAxis::BundleReplays:
        return bench_captures::WriteGrownCapture(path, bench_captures::GrowthAxis::BundleReplays, count);
    case ObjectAxis::EmptyLists:
        return bench_captures::WriteGrownCapture(path, bench_captures::GrowthAxis::EmptyLists, count);
    case ObjectAxis::PlacedResources:
        return bench_captures::WriteGrownCapture(path, bench_captures::GrowthAxis::PlacedResources, count);
    }
}

// The inspector's text view of one object capture, its peak beside the library's.
void InspectObjects(benchmark::State& state, ObjectAxis axis, uint64_t count)
{
    AgainstTheLibrary(
        state, bench_support::GrownCapturePath("inspector-bench-objects", axis, count, WriteObjectCapture),
        false, false);
}

void BM_InspectApartHeaps_32000(benchmark::State& state)
{
    InspectObjects(state, ObjectAxis::ApartHeaps, 32000 / kScale);
}
void BM_InspectBundleReplays_1000(benchmark::State& state)
{
    InspectObjects(state, ObjectAxis::BundleReplays, 1000 / kScale);
}
void BM_InspectEmptyLists_16000(benchmark::State& state)
{
    InspectObjects(state, ObjectAxis::EmptyLists, 16000 / kScale);
}
void BM_InspectPlacedResources_32000(benchmark::State& state)
{
    InspectObjects(state, ObjectAxis::PlacedResources, 32000 / kScale);
}

// The bindless frames at two sizes: what the inspector's peak grows by per draw (the text view, or with the
// argument 1 --draw N of the middle draw) over what the library's own open grows by per draw.
constexpr uint64_t kFewerDraws = 400 / kScale, kMoreDraws = 1600 / kScale;

void BM_InspectBindless(benchmark::State& state, BindlessShape shape)
{
    const bool one = state.range(0) != 0;
    const std::string& fewer =
        bench_support::GrownCapturePath("inspector-bench-bindless", shape, kFewerDraws, WriteBindlessCapture);
    const std::string& more =
        bench_support::GrownCapturePath("inspector-bench-bindless", shape, kMoreDraws, WriteBindlessCapture);
    if (!std::filesystem::exists(fewer) || !std::filesystem::exists(more))
        return state.SkipWithError("the capture could not be written");
    const auto draw = [&](uint64_t draws) { return one ? static_cast<int64_t>(draws / 2) : int64_t{-1}; };
    for (auto _ : state)
    {
        const Run libraryFewer = LibraryOpen(fewer), libraryMore = LibraryOpen(more);
        const Run inspectFewer = Inspect(fewer, false, draw(kFewerDraws));
        const Run inspectMore = Inspect(more, false, draw(kMoreDraws));
        if (libraryFewer.status != 0 || libraryMore.status != 0 || !Shown(inspectFewer) ||
            !Shown(inspectMore))
            return state.SkipWithError("a run failed");
        state.SetIterationTime(inspectMore.seconds);
        const double draws = static_cast<double>(kMoreDraws - kFewerDraws);
        const double library = (libraryMore.peakMiB - libraryFewer.peakMiB) * 1024 / draws;
        const double inspector = (inspectMore.peakMiB - inspectFewer.peakMiB) * 1024 / draws;
        state.counters["library_KiB_per_draw"] = library;
        state.counters["inspect_KiB_per_draw"] = inspector;
        state.counters["inspect_peak_MiB"] = inspectMore.peakMiB;
        state.counters["library_peak_MiB"] = libraryMore.peakMiB;
        state.counters["growth_ratio"] = inspector / std::max(library, 1.0);
    }
}

void Apply(benchmark::internal::Benchmark* run)
{
    run->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

BENCHMARK(BM_InspectMixedFrame)->Arg(0)->Arg(1)->Apply(Apply);
BENCHMARK(BM_InspectApartHeaps_32000)->Apply(Apply);
BENCHMARK(BM_InspectBundleReplays_1000)->Apply(Apply);
BENCHMARK(BM_InspectEmptyLists_16000)->Apply(Apply);
BENCHMARK(BM_InspectPlacedResources_32000)->Apply(Apply);
BENCHMARK_CAPTURE(BM_InspectBindless, Identical, BindlessShape::Identical)->Arg(0)->Arg(1)->Apply(Apply);
BENCHMARK_CAPTURE(BM_InspectBindless, RootConstant, BindlessShape::RootConstant)
    ->Arg(0)
    ->Arg(1)
    ->Apply(Apply);
BENCHMARK_CAPTURE(BM_InspectBindless, AlternatePipeline, BindlessShape::AlternatePipeline)
    ->Arg(0)
    ->Arg(1)
    ->Apply(Apply);
BENCHMARK_CAPTURE(BM_InspectBindless, AlternatePlace, BindlessShape::AlternatePlace)
    ->Arg(0)
    ->Arg(1)
    ->Apply(Apply);
BENCHMARK_CAPTURE(BM_InspectBindless, AlternateRootView, BindlessShape::AlternateRootView)
    ->Arg(0)
    ->Arg(1)
    ->Apply(Apply);
BENCHMARK_CAPTURE(BM_InspectBindless, WriteView, BindlessShape::WriteView)->Arg(0)->Arg(1)->Apply(Apply);
BENCHMARK_CAPTURE(BM_InspectBindless, OwnList, BindlessShape::OwnList)->Arg(0)->Arg(1)->Apply(Apply);
BENCHMARK_CAPTURE(BM_InspectBindless, Unbounded, BindlessShape::Unbounded)->Arg(0)->Arg(1)->Apply(Apply);
BENCHMARK(BM_InspectOneDrawOfLargeListings)->Apply(Apply);

int OpenProbe(const char* path)
{
    auto frame = std::make_unique<vastel::DXFrameFile>(nullptr);
    return frame->Open(path, true, false) == vastel::kFrameOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kOpenProbe) == 0)
        return OpenProbe(argv[2]);
    // For comparing and profiling: writes one capture (mixed, an object axis by its number, or bindlessK of
    // the bindless shape K) of N and leaves it.
    if (argc == 5 && std::strcmp(argv[1], "--write-capture") == 0)
    {
        const std::string name = argv[2];
        const uint64_t count = std::stoull(argv[3]);
        if (name == "mixed")
            WriteMixedCapture(argv[4], 0, count);
        else if (name.rfind("bindless", 0) == 0)
            WriteBindlessCapture(argv[4], static_cast<BindlessShape>(std::stoi(name.substr(8))), count);
        else
            WriteObjectCapture(argv[4], static_cast<ObjectAxis>(std::stoi(name)), count);
        return std::filesystem::exists(argv[4]) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
