// Usage reports: the ranges views and whole resources cover, the data blocks of samplers, constant-buffer
// views in their heap's list, and the atomic copies.
#include "ReportsTestSupport.h"
#include "statebuilder/Handlers.h"

#include <optional>

namespace statebuilder_test
{
namespace
{

using vastel::Handlers;
using namespace reports;

// The value has two uses here. As a view's level or slice count it asks for whatever remains, and
// as a barrier's subresource it selects the whole resource. The replayed scripts are text, so
// there the same value appears in decimal as 4294967295.
constexpr uint32_t kAll = 0xFFFFFFFF;

// An explicit view count comes back unchanged. Otherwise the result is the chain length less the
// most detailed level, and at least one. The chain length is the resource's own level count or,
// when that is 0, the number of times the larger side can be halved plus one: 256x64 gives 9,
// because 256 is two to the eighth.
TEST(UsageReports, ViewMipCountTakesTheViewsLevelsOrWhatRemainsOfTheChain)
{
    struct Case
    {
        const char* what;
        uint32_t viewMips, resourceMips, mostDetailed;
        // 64 bits, as resource widths are in D3D12. The last row depends on it: a width of all
        // ones has 64 levels.
        uint64_t width;
        uint32_t height;
        uint32_t expected;
    };
    // With 5 levels starting at 2, 3 remain; 4x1000 has a chain of 10, so 9 remain from level 1. 4
    // - 4 leaves 0, which becomes 1. The row starting at 0xFFFFFFF0 guards against unsigned
    // wrap-around: 5 - 0xFFFFFFF0 in 32 bits would come out as 21 levels instead of 1.
    const Case cases[] = {
        {"the view's own count", 3, 9, 0, 256, 256, 3},
        {"all remaining of the resource's levels", kAll, 5, 2, 256, 256, 3},
        {"the full chain of 256x64", kAll, 0, 0, 256, 64, 9},
        {"the chain follows the larger side", kAll, 0, 1, 4, 1000, 9},
        {"nothing remains: one level", kAll, 4, 4, 16, 16, 1},
        {"most detailed past the chain", kAll, 0, 0xFFFFFFF0u, 16, 16, 1},
        {"an empty resource has a chain of one", kAll, 0, 0, 0, 0, 1},
        {"the widest width there is", kAll, 0, 0, ~uint64_t{0}, 1, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Handlers::ViewMipCount(c.viewMips, c.resourceMips, c.mostDetailed, c.width, c.height),
                  c.expected)
            << c.what;
}

// Calls 0 and 1: a resource heap 0x90 at 0x5000 (increment 32) and a sampler heap 0x91 at 0x6000.
constexpr const char* kHeaps = R"(
pre-frame-1
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x90
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV } _numdescriptors: 8 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x5000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x91
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER } _numdescriptors: 8 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x6000 _descriptor_handle_increment_size: 32 }
)";

// Each row becomes one script that creates the resource first and the view after it, so the view
// call can find what it refers to. An empty expected text asserts that the call is replayed, not
// skipped, and still reports nothing.
struct ViewCase
{
    const char* what;
    std::string resource; // the description of resource 0x20
    std::string view;     // a view-creating call at slot 1 of the resource heap
    std::string expected; // the heap list's report, "" for none
};

// An empty desc leaves _pdesc out of the call altogether, which is the case of a view made without
// a description. The destination 0x5020 is one increment of 32 past the heap's start 0x5000, and
// that slot number is the leading 1 in the expected reports. The resource id is written in
// decimal, so 0x20 reads 32 in the script.
std::string Srv(const std::string& desc, uint64_t resource = 0x20)
{
    return "call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: " + std::to_string(resource) +
           " _destdescriptor { _resource: 0x90 _absolute: 0x5020 }" +
           (desc.empty() ? "" : " _pdesc { " + desc + " }") + " }\n";
}

// Unlike Srv this writes a _pdesc in every case and refers to resource 0x20 only, so the rows with
// no description or an unknown resource are shader-resource views.
std::string Uav(const std::string& desc)
{
    return "call ID3D12Device::CreateUnorderedAccessView { _self: 1 _presource: 0x20"
           " _destdescriptor { _resource: 0x90 _absolute: 0x5020 } _pdesc { " +
           desc + " } }\n";
}

// A texture report holds the format, a number for the kind of texture, the first level, the level
// count, the first slice and the slice count. In these rows the kind is 0 for 2D textures and
// arrays, 1 for volumes, 2 for cubes and 3 for multisampled ones. A buffer report has its byte
// offset and byte size in the second and third places.
TEST(UsageReports, ViewsCreatedInAHeapReportTheRangeTheyCover)
{
    const std::string rgba = "_format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } ";
    // Structured buffers scale by the stride: first element 4 and 10 elements at 16 bytes give
    // offset 64 and size 160. The cube array asks for 3 * 6 = 18 faces and is cut to the 12 slices
    // the texture has. Volumes shift their depth by the level, so depth 8 has 4 slices at level 1,
    // and a view from slice 1 covers 3. Level 70 exceeds the width of any integer that could be
    // shifted by it, and the range is still one slice.
    const ViewCase cases[] = {
        {"2D array: all remaining slices from 2 of 6", Texture("TEXTURE2D", 64, 64, 6, 1),
         Srv(rgba +
             "_viewdimension { safe: D3D12_SRV_DIMENSION_TEXTURE2DARRAY } _texture2darray { _miplevels: 1 "
             "_firstarrayslice: 2 _arraysize: 4294967295 }"),
         "AddTextureUsage(1, $srv, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 0 1 2 4})"},
        {"cube array: 3 cubes asked of 12 slices", Texture("TEXTURE2D", 16, 16, 12, 4),
         Srv(rgba + "_viewdimension { safe: D3D12_SRV_DIMENSION_TEXTURECUBEARRAY } _texturecubearray { "
                    "_mostdetailedmip: 1 _miplevels: 4294967295 _numcubes: 3 }"),
         "AddTextureUsage(1, $srv, 0, {$res 0x20}, {R8G8B8A8_UNORM 2 1 3 0 12})"},
        {"cube", Texture("TEXTURE2D", 16, 16, 6, 3),
         Srv(rgba +
             "_viewdimension { safe: D3D12_SRV_DIMENSION_TEXTURECUBE } _texturecube { _miplevels: 2 }"),
         "AddTextureUsage(1, $srv, 0, {$res 0x20}, {R8G8B8A8_UNORM 2 0 2 0 6})"},
        {"structured buffer: stride 16, first 4, 10 elements", Buffer(1024),
         Srv("_viewdimension { safe: D3D12_SRV_DIMENSION_BUFFER } "
             "_buffer { _firstelement: 4 _numelements: 10 _structurebytestride: 16 }"),
         "AddBufferUsage(1, $srv, 0, {$res 0x20}, {0x0 64 160 0 0})"},
        {"typed buffer: the format's 16 bytes, not the stride", Buffer(1024),
         Srv("_format { safe: DXGI_FORMAT_R32G32B32A32_FLOAT } _viewdimension { safe: "
             "D3D12_SRV_DIMENSION_BUFFER } "
             "_buffer { _firstelement: 2 _numelements: 3 _structurebytestride: 4 }"),
         "AddBufferUsage(1, $srv, 0, {$res 0x20}, {0x0 32 48 0 0})"},
        {"volume from mip 1: the depth halves", Texture("TEXTURE3D", 16, 16, 8, 0),
         Srv(rgba + "_viewdimension { safe: D3D12_SRV_DIMENSION_TEXTURE3D } _texture3d { _mostdetailedmip: 1 "
                    "_miplevels: 4294967295 }"),
         "AddTextureUsage(1, $srv, 0, {$res 0x20}, {R8G8B8A8_UNORM 1 1 4 0 4})"},
        {"volume from a mip past every bit of the depth", Texture("TEXTURE3D", 16, 16, 8, 0),
         Srv(rgba +
             "_viewdimension { safe: D3D12_SRV_DIMENSION_TEXTURE3D } _texture3d { _mostdetailedmip: 70 "
             "_miplevels: 4294967295 }"),
         "AddTextureUsage(1, $srv, 0, {$res 0x20}, {R8G8B8A8_UNORM 1 70 1 0 1})"},
        {"multisampled array from slice 1",
         Texture("TEXTURE2D", 16, 16, 4, 1, "DXGI_FORMAT_R8G8B8A8_UNORM", 4),
         Srv(rgba + "_viewdimension { safe: D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY } _texture2dmsarray { "
                    "_firstarrayslice: 1 _arraysize: 4294967295 }"),
         "AddTextureUsage(1, $srv, 0, {$res 0x20}, {R8G8B8A8_UNORM 3 0 1 1 3})"},
        {"a view without a format takes the resource's",
         Texture("TEXTURE2D", 64, 32, 1, 0, "DXGI_FORMAT_R16G16_FLOAT"),
         Srv("_viewdimension { safe: D3D12_SRV_DIMENSION_TEXTURE2D } _texture2d { _mostdetailedmip: 2 "
             "_miplevels: 4294967295 }"),
         "AddTextureUsage(1, $srv, 0, {$res 0x20}, {R16G16_FLOAT 0 2 5 0 1})"},
        {"no description: every subresource", Texture("TEXTURE2D", 8, 8, 3, 0), Srv(""),
         "AddTextureUsage(1, $srv, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 0 4 0 3})"},
        {"acceleration-structure view: nothing", Buffer(1024),
         Srv("_viewdimension { safe: D3D12_SRV_DIMENSION_RAYTRACING_ACCELERATION_STRUCTURE }"), ""},
        {"a resource that does not exist: nothing", Buffer(1024),
         Srv("_viewdimension { safe: D3D12_SRV_DIMENSION_BUFFER } _buffer { _numelements: 1 }", 0x77), ""},
        {"unordered access: 2D array of 3 slices", Texture("TEXTURE2D", 16, 16, 6, 2),
         Uav(rgba +
             "_viewdimension { safe: D3D12_UAV_DIMENSION_TEXTURE2DARRAY } _texture2darray { _mipslice: 1 "
             "_firstarrayslice: 2 _arraysize: 3 }"),
         "AddTextureUsage(1, $uav, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 1 1 2 3})"},
        {"unordered access: remaining depth slices of mip 1", Texture("TEXTURE3D", 16, 16, 8, 2),
         Uav(rgba + "_viewdimension { safe: D3D12_UAV_DIMENSION_TEXTURE3D } _texture3d { _mipslice: 1 "
                    "_firstwslice: 1 _wsize: 4294967295 }"),
         "AddTextureUsage(1, $uav, 0, {$res 0x20}, {R8G8B8A8_UNORM 1 1 1 1 3})"},
        {"unordered access: structured buffer", Buffer(1024),
         Uav("_viewdimension { safe: D3D12_UAV_DIMENSION_BUFFER } _buffer { _firstelement: 2 _numelements: 3 "
             "_structurebytestride: 8 }"),
         "AddBufferUsage(1, $uav, 0, {$res 0x20}, {0x0 16 24 0 0})"},
        {"unordered access: a multisampled dimension reports nothing", Texture("TEXTURE2D", 16, 16, 1, 1),
         Uav(rgba + "_viewdimension { cast: 6 }"), ""},
    };
    for (const ViewCase& c : cases)
    {
        // A fresh replay for each row keeps recorded host calls, object versions and labels from
        // carrying over into the next one.
        Replay replay;
        replay.Write(std::string(kHeaps) + Resource(c.resource) + c.view + "payload back-buffer 0\nend\n");
        replay.builder->ReplayFrame();
        // The rows that expect no report depend on this check. Without it, a view call that was
        // refused would look the same as one that was accepted and had nothing to report.
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u) << c.what;
        // Index 6 picks the list of the first heap, 0x90. The sampler test uses 7 for the list of
        // the second heap.
        const std::string list = ResultLabel(*replay.host, "CreateNode(0)", 6);
        // UsageLines ends a report with a newline but is empty when there is none, so the newline
        // is added only to a non-empty expectation.
        const std::string expected = c.expected.empty() ? "" : Substituted(c.expected, Labels(replay)) + "\n";
        EXPECT_EQ(UsageLines(*replay.host), expected) << c.what;
        // UsageLines leaves out the list a report went to. Here the list's label is put back in
        // front, so a correct range recorded into some other list fails. With nothing expected
        // there is no line to look for.
        if (!c.expected.empty())
        {
            EXPECT_NE(replay.host->Listing().find(list + "." + expected), std::string::npos)
                << c.what << ": not in the heap's list " << list;
        }
    }
}

// Four views go to the same slot, (0x5040 - 0x5000) / 32 = 2. The first names a resource the
// script creates; the others have the unknown resource 0x77, no buffer location, and no
// description at all. None of them may count as skipped, yet only the first leaves a report.
TEST(UsageReports, ConstantBufferViewsReportTheirBytesOnlyForResourcesThatExist)
{
    // The call is left open on purpose: each use adds its own _pdesc, or none, and then the
    // closing brace.
    const std::string view = "call ID3D12Device::CreateConstantBufferView { _self: 1"
                             " _destdescriptor { _resource: 0x90 _absolute: 0x5040 } ";
    Replay replay;
    replay.Write(
        std::string(kHeaps) + Resource(Buffer(4096)) + view +
        "_pdesc { _bufferlocation { _resource: 0x20 _offset: 256 _absolute: 0x10100 } _sizeinbytes: 512 "
        "} }\n" +
        view + "_pdesc { _bufferlocation { _resource: 0x77 _absolute: 0x10100 } _sizeinbytes: 512 } }\n" +
        view + "_pdesc { _sizeinbytes: 512 } }\n" + view + "}\npayload back-buffer 0\nend\n");
    replay.builder->ReplayFrame();
    EXPECT_EQ(replay.builder->SkippedCallCount(), 0u);
    // The reported 256 is the location's offset within the resource, not its absolute address
    // 0x10100. The size is the view's 512, not the buffer's 4096.
    EXPECT_EQ(UsageLines(*replay.host),
              Substituted("AddBufferUsage(2, $cbv, 0, {$res 0x20}, {0x0 256 512 0 0})\n", Labels(replay)));
}

// A sampler refers to no resource, so its description itself is stored as data: a usage of a new
// block at the sampler's slot, then the block's bytes. Slots come from the handles, 0x6000 giving
// 0 and 0x6060 giving 0x60 / 32 = 3, while block ids count 1, 2 in the order of the calls and do
// not follow the slots.
TEST(UsageReports, SamplersBecomeDataBlocksWithConsecutiveIds)
{
    // The sampler's description as the API lays it out: the filter first, the anisotropy at byte 20.
    const std::string kSamplerBytes = "[15 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ...]";
    // The filter is a 32-bit little-endian value, so 0x15 opens the expected dump as 15 00 00 00.
    // The dump prints 16 bytes and elides the rest of the 52 that D3D12_SAMPLER_DESC takes up,
    // which is thirteen values of 4 bytes. The call stays open so that each use can add its
    // destination.
    const std::string sampler =
        "call ID3D12Device::CreateSampler { _self: 1 _pdesc { _filter { cast: 0x15 } _maxanisotropy: 4 }";
    Replay replay;
    replay.Write(
        std::string(kHeaps) + sampler + " _destdescriptor { _resource: 0x91 _absolute: 0x6000 } }\n" +
        sampler + " _destdescriptor { _resource: 0x91 _absolute: 0x6060 } }\n" +
        // A sampler written into the resource heap is no sampler of a sampler heap.
        sampler + " _destdescriptor { _resource: 0x90 _absolute: 0x5000 } }\npayload back-buffer 0\nend\n");
    replay.builder->ReplayFrame();
    const std::string list = ResultLabel(*replay.host, "CreateNode(0)", 7);
    // Order counts here as well as content: each usage comes before the data of its block. The two
    // samplers have identical descriptions and still get a block each, so equal contents are not
    // merged.
    EXPECT_EQ(replay.ListingFrom(list + ".AddBufferUsage"),
              Substituted(list +
                              ".AddBufferUsage(0, $heap, 0, {$blocks 0x1}, {0x0 0 52 0 0})\n"
                              "AddBufferData({$blocks 0x1}, 0, 52 bytes " +
                              kSamplerBytes + ", 0xffffffff)\n" + list +
                              ".AddBufferUsage(3, $heap, 3, {$blocks 0x2}, {0x0 0 52 0 0})\n" +
                              "AddBufferData({$blocks 0x2}, 0, 52 bytes " + kSamplerBytes + ", 0xffffffff)\n",
                          Labels(replay)));
}

// Barriers report each transitioned subresource as the usage range of the whole-resource report.
TEST(UsageReports, WholeResourcesAndSubresourcesOfEachDimension)
{
    struct Case
    {
        const char* what;
        std::string resource;
        // Any value but kAll is split by the resource's level count: the remainder is the level
        // and the quotient is the array slice.
        uint32_t subresource;
        std::string expected;
    };
    // Subresource 6 with 4 levels is level 6 % 4 = 2 of slice 6 / 4 = 1. The quotient is not
    // limited to the slices the texture has, so 0xFFFFFFFE yields level 2 of slice 1073741823. For
    // a volume the slice count is the depth shifted by the level, 8 >> 1 = 4. At level 90 it is 0,
    // where the view reports above give 1.
    const Case cases[] = {
        {"every subresource of a 2D array", Texture("TEXTURE2D", 64, 64, 3, 4), kAll,
         "AddTextureUsage(0, $sync, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 0 4 0 3})"},
        {"subresource 6 of 4 mips: mip 2 of slice 1", Texture("TEXTURE2D", 64, 64, 3, 4), 6,
         "AddTextureUsage(0, $sync, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 2 1 1 1})"},
        {"only all ones means every subresource", Texture("TEXTURE2D", 64, 64, 3, 4), 0xFFFFFFFE,
         "AddTextureUsage(0, $sync, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 2 1 1073741823 1})"},
        {"a full chain of 256x64", Texture("TEXTURE2D", 256, 64, 1, 0), kAll,
         "AddTextureUsage(0, $sync, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 0 9 0 1})"},
        {"multisampled", Texture("TEXTURE2D", 64, 64, 2, 1, "DXGI_FORMAT_R8G8B8A8_UNORM", 4), kAll,
         "AddTextureUsage(0, $sync, 0, {$res 0x20}, {R8G8B8A8_UNORM 3 0 1 0 2})"},
        {"a 1D texture is never multisampled",
         Texture("TEXTURE1D", 64, 1, 2, 1, "DXGI_FORMAT_R8G8B8A8_UNORM", 4), kAll,
         "AddTextureUsage(0, $sync, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 0 1 0 2})"},
        {"a volume's mip 1 covers half its depth", Texture("TEXTURE3D", 16, 16, 8, 4), 1,
         "AddTextureUsage(0, $sync, 0, {$res 0x20}, {R8G8B8A8_UNORM 1 1 1 0 4})"},
        {"a volume whole", Texture("TEXTURE3D", 16, 16, 8, 4), kAll,
         "AddTextureUsage(0, $sync, 0, {$res 0x20}, {R8G8B8A8_UNORM 1 0 4 0 8})"},
        {"a volume subresource past every bit of its depth", Texture("TEXTURE3D", 16, 16, 8, 100), 90,
         "AddTextureUsage(0, $sync, 0, {$res 0x20}, {R8G8B8A8_UNORM 1 90 1 0 0})"},
        {"a buffer: its width", Buffer(4096), kAll,
         "AddBufferUsage(0, $sync, 0, {$res 0x20}, {0x0 0 4096 0 0})"},
    };
    for (const Case& c : cases)
    {
        Replay replay;
        // The resource is created before the payload line and the barrier follows it, so the
        // barrier belongs to the frame while the resource exists beforehand.
        replay.Write("pre-frame-1\n" + Resource(c.resource) +
                     "payload back-buffer 0\ncall ID3D12GraphicsCommandList::ResourceBarrier { _self: 0x30 "
                     "_pbarriers { _transition { _presource: 0x20 _subresource: " +
                     std::to_string(c.subresource) + " _stateafter { cast: 4 } } } }\nend\n");
        replay.builder->ReplayFrame();
        EXPECT_EQ(replay.builder->SkippedCallCount(), 0u) << c.what;
        EXPECT_EQ(UsageLines(*replay.host), Substituted(c.expected, Labels(replay)) + "\n") << c.what;
    }
}

// Render-target and depth-stencil views are reported by the calls that bind or clear them; here the
// reporters are called directly on views of resource 0x20 (and swap-chain buffer 0x40) at call 5.
struct TargetFixture
{
    Replay replay;
    // Null until Make has run. It is a list separate from those the replay creates, and the tests
    // hand it straight to the reporters.
    UsageList* list = nullptr;
    std::vector<std::pair<std::string, std::string>> labels;

    // Has to run before list, labels or At are used. Its script creates resource 0x20 at call 0
    // and the swap-chain buffer 0x40 at call 1. The buffer's 8x8 size and B8G8R8A8 format tell its
    // reports apart from those of the row's resource.
    void Make(const std::string& resource)
    {
        replay.Write("pre-frame-1\n" + Resource(resource) + R"(
call IDXGISwapChain::GetBuffer { _self: 3 _ppsurface: 0x40 _d312_desc {
  _dimension { safe: D3D12_RESOURCE_DIMENSION_TEXTURE2D } _width: 8 _height: 8 _depthorarraysize: 1 _miplevels: 1
  _format { safe: DXGI_FORMAT_B8G8R8A8_UNORM } } }
payload back-buffer 0
end
)");
        replay.builder->ReplayFrame();
        // The labels are read while the replay's host calls are still recorded, so this has to
        // come before the clear. CreateNode is recorded too, hence the second clear: what the
        // lines hold after Make comes from the reporter being tested.
        labels = Labels(replay);
        replay.host->lines.clear();
        list = replay.host->CreateNode(0);
        replay.host->lines.clear();
    }
    // Index 5 lies after both creating calls, so the lookup finds the objects they made. The views
    // and reporters in the tests are given the same index.
    const vastel::D3DResource* At(uint64_t id) { return Handlers::ResourceAt(*replay.builder, 5, id); }
};

// The meaning of a, b and c follows the dimension: first element and count for a buffer; mip,
// first depth slice and count for a volume; mip, first array slice and count otherwise. For plain
// 2D, a still lands in MipSlice, which comes first in that union member as well. Format stays
// DXGI_FORMAT_UNKNOWN, so the reports show the resource's format.
D3D12_RENDER_TARGET_VIEW_DESC Rtv(D3D12_RTV_DIMENSION dimension, uint32_t a, uint32_t b, uint32_t c)
{
    D3D12_RENDER_TARGET_VIEW_DESC desc{};
    desc.ViewDimension = dimension;
    if (dimension == D3D12_RTV_DIMENSION_BUFFER)
        desc.Buffer = {a, b};
    else if (dimension == D3D12_RTV_DIMENSION_TEXTURE3D)
        desc.Texture3D = {a, b, c};
    else
        desc.Texture2DArray = {a, b, c, 0};
    return desc;
}

TEST(UsageReports, RenderTargetViewsReportTheirSlicesAndMarkBackBuffers)
{
    struct Case
    {
        const char* what;
        std::string resource;
        uint64_t id;
        std::optional<D3D12_RENDER_TARGET_VIEW_DESC> desc;
        std::string expected;
    };
    // The array has 4 - 1 = 3 slices left and the volume (8 >> 1) - 1 = 3. At mip 200 the depth
    // counts as one slice. A buffer's 4 and 8 are passed on without scaling by an element size,
    // unlike those of shader-resource and unordered-access views.
    const Case cases[] = {
        {"2D array: all remaining slices from 1", Texture("TEXTURE2D", 16, 16, 4, 3), 0x20,
         Rtv(D3D12_RTV_DIMENSION_TEXTURE2DARRAY, 2, 1, kAll),
         "AddTextureUsage(0, $rtv, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 2 1 1 3})\n"},
        {"volume at mip 1: remaining depth slices of that mip", Texture("TEXTURE3D", 16, 16, 8, 3), 0x20,
         Rtv(D3D12_RTV_DIMENSION_TEXTURE3D, 1, 1, kAll),
         "AddTextureUsage(0, $rtv, 0, {$res 0x20}, {R8G8B8A8_UNORM 1 1 1 1 3})\n"},
        {"volume at a mip past every bit of the depth", Texture("TEXTURE3D", 16, 16, 8, 3), 0x20,
         Rtv(D3D12_RTV_DIMENSION_TEXTURE3D, 200, 0, kAll),
         "AddTextureUsage(0, $rtv, 0, {$res 0x20}, {R8G8B8A8_UNORM 1 200 1 0 1})\n"},
        {"buffer: elements as given", Buffer(1024), 0x20, Rtv(D3D12_RTV_DIMENSION_BUFFER, 4, 8, 0),
         "AddBufferUsage(0, $rtv, 0, {$res 0x20}, {0x0 4 8 0 0})\n"},
        {"multisampled", Texture("TEXTURE2D", 16, 16, 1, 1, "DXGI_FORMAT_R8G8B8A8_UNORM", 4), 0x20,
         Rtv(D3D12_RTV_DIMENSION_TEXTURE2DMS, 0, 0, 0),
         "AddTextureUsage(0, $rtv, 0, {$res 0x20}, {R8G8B8A8_UNORM 3 0 1 0 1})\n"},
        {"no description: every subresource", Texture("TEXTURE2D", 16, 16, 2, 0), 0x20, std::nullopt,
         "AddTextureUsage(0, $rtv, 0, {$res 0x20}, {R8G8B8A8_UNORM 0 0 5 0 2})\n"},
        {"a back buffer is marked written first, even without a description", Buffer(16), 0x40, std::nullopt,
         "MarkBackBufferWritten({$res 0x40})\nAddTextureUsage(0, $rtv, 0, {$res 0x40}, {B8G8R8A8_UNORM 0 0 1 "
         "0 1})\n"},
        {"a resource that does not exist", Buffer(16), 0x77, Rtv(D3D12_RTV_DIMENSION_TEXTURE2D, 0, 0, 0), ""},
    };
    for (const Case& c : cases)
    {
        TargetFixture fixture;
        fixture.Make(c.resource);
        // The view is built directly and sits in none of the script's heaps. It names its resource
        // by id, which lets the 0x77 row build a view of a resource that does not exist. The
        // depth-stencil view in the next test takes the resource itself.
        const vastel::D3DDescriptorRTV view(vastel::DXObjectID{}, 5, static_cast<vastel::DXObjectID>(c.id),
                                            0x7000, c.desc ? &*c.desc : nullptr);
        Handlers::ReportRenderTargetViewUsage(*fixture.replay.builder, 5, fixture.list, 0, view);
        std::string listing;
        // Reports are cut after the first dot to drop the list's name. The mark is a call on the
        // host with no list in front, so it is kept whole, and its place ahead of the report is
        // compared too. A line without a dot also survives whole, since npos + 1 is 0.
        for (const std::string& line : fixture.replay.host->lines)
            listing += line.substr(line.rfind("MarkBackBuffer", 0) == 0 ? 0 : line.find('.') + 1) + "\n";
        EXPECT_EQ(listing, Substituted(c.expected, fixture.labels)) << c.what;
    }
}

TEST(UsageReports, DepthStencilViewsReportTheirSlices)
{
    struct Case
    {
        const char* what;
        std::string resource;
        std::optional<D3D12_DEPTH_STENCIL_VIEW_DESC> desc;
        std::string expected;
    };
    // The multisampled array has no mip field, so there a is the first slice and b the slice
    // count. In the other member a is the mip, b the first slice and c the count.
    const auto dsv = [](D3D12_DSV_DIMENSION dimension, uint32_t a, uint32_t b, uint32_t c)
    {
        D3D12_DEPTH_STENCIL_VIEW_DESC desc{};
        // The texture is typeless, so D32_FLOAT in a report can only come from the view. Without a
        // description the report falls back to the resource's R32_TYPELESS.
        desc.Format = DXGI_FORMAT_D32_FLOAT;
        desc.ViewDimension = dimension;
        if (dimension == D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY)
            desc.Texture2DMSArray = {a, b};
        else
            desc.Texture2DArray = {a, b, c};
        return desc;
    };
    const std::string depth = Texture("TEXTURE2D", 16, 16, 4, 3, "DXGI_FORMAT_R32_TYPELESS");
    // From slice 3 of 4 one slice remains. The multisampled row uses the same texture, created
    // without a sample count, so the kind 3 in its report follows the view's dimension and not the
    // resource.
    const Case cases[] = {
        {"2D at mip 2", depth, dsv(D3D12_DSV_DIMENSION_TEXTURE2D, 2, 0, 0),
         "AddTextureUsage(0, $dsv, 0, {$res 0x20}, {D32_FLOAT 0 2 1 0 1})"},
        {"2D array: all remaining slices from 3", depth, dsv(D3D12_DSV_DIMENSION_TEXTURE2DARRAY, 1, 3, kAll),
         "AddTextureUsage(0, $dsv, 0, {$res 0x20}, {D32_FLOAT 0 1 1 3 1})"},
        {"multisampled array", depth, dsv(D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY, 1, 2, 0),
         "AddTextureUsage(0, $dsv, 0, {$res 0x20}, {D32_FLOAT 3 0 1 1 2})"},
        {"a view made without a description: every subresource", depth, std::nullopt,
         "AddTextureUsage(0, $dsv, 0, {$res 0x20}, {R32_TYPELESS 0 0 3 0 4})"},
    };
    for (const Case& c : cases)
    {
        TargetFixture fixture;
        fixture.Make(c.resource);
        const vastel::D3DDescriptorDSV view(vastel::DXObjectID{}, 5, fixture.At(0x20), 0x7000,
                                            c.desc ? &*c.desc : nullptr);
        Handlers::ReportDepthStencilViewUsage(*fixture.replay.builder, 5, fixture.list, 0, view);
        EXPECT_EQ(UsageLines(*fixture.replay.host), Substituted(c.expected, fixture.labels) + "\n") << c.what;
    }
}

// The operation's width sets the size of both ranges, 8 bytes or 4, at the offsets given in the
// call. The source 0x21 is reported before the destination 0x20.
TEST(UsageReports, AtomicCopiesReportBothBuffersAndMakeTheDestinationDynamic)
{
    struct Case
    {
        const char* what;
        std::string call;
        std::string expected; // the from and to lists' reports
        bool dynamic;
    };
    const Case cases[] = {
        {"64-bit", "ID3D12GraphicsCommandList1::AtomicCopyBufferUINT64",
         "AddBufferUsage(0, $copy, 0, {$res 0x21}, {0x0 16 8 0 0})\n"
         "AddBufferUsage(0, $copy, 0, {$res 0x20}, {0x0 32 8 0 0})\n",
         true},
        {"32-bit", "ID3D12GraphicsCommandList1::AtomicCopyBufferUINT",
         "AddBufferUsage(0, $copy, 0, {$res 0x21}, {0x0 16 4 0 0})\n"
         "AddBufferUsage(0, $copy, 0, {$res 0x20}, {0x0 32 4 0 0})\n",
         true},
    };
    // Each call runs once with a real source and once with source 0. Without a source nothing may
    // be reported, the destination must not turn dynamic and no record may be attached to the
    // call.
    for (const Case& c : cases)
        for (const uint64_t source : {0x21, 0})
        {
            Replay replay;
            replay.Write("pre-frame-1\n" + Resource(Buffer(64)) + Resource(Buffer(64), 0x21) +
                         "payload back-buffer 0\ncall " + c.call +
                         " { _self: 0x30 _pdstbuffer: 0x20 _dstoffset: 32 _psrcbuffer: " +
                         std::to_string(source) + " _srcoffset: 16 }\nend\n");
            replay.builder->ReplayFrame();
            const bool copied = source != 0;
            EXPECT_EQ(UsageLines(*replay.host), copied ? Substituted(c.expected, Labels(replay)) : "")
                << c.what;
            // The two buffers are calls 0 and 1, so the copy is call 2, and this reads the
            // destination as it stands there.
            EXPECT_EQ(At<vastel::D3D12CommittedResource>(*replay.builder, 2, 0x20)->Dynamic(), copied)
                << c.what;
            EXPECT_EQ(replay.host->Listing().find("OnCallRecorded(2, " +
                                                  replay.NthResult("CreateRecord(", 5)) != std::string::npos,
                      copied)
                << c.what << ": the copy record is the call's";
        }
}

} // namespace
} // namespace statebuilder_test
