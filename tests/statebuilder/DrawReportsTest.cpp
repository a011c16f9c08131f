// Host reports that run through several handler families at once: static-sampler blocks of root signatures,
// render-target and depth views bound by OMSetRenderTargets, and the draw record with real shaders.
#include <algorithm>
#include <string>
#include <vector>

#include "RecordSummary.h"
#include "ReportsTestSupport.h"
#include "ShaderFixtures.h"
#include "StateBuilderTestSupport.h"

namespace
{

using namespace statebuilder_test;

// The lines of a text that hold one of the words: at their start, or anywhere when `anywhere`.
std::string LinesWith(const std::string& lines, const std::vector<std::string>& words, bool anywhere)
{
    std::string text;
    size_t at = 0;
    while (at < lines.size())
    {
        // When no newline is left, find gives npos and min turns it into the text's length, so a
        // last line without a newline is still looked at. The next start is then one past the
        // length, which ends the loop.
        const size_t end = std::min(lines.find('\n', at), lines.size());
        const std::string line = lines.substr(at, end - at);
        at = end + 1;
        for (const std::string& word : words)
            if (anywhere ? line.find(word) != std::string::npos : line.rfind(word, 0) == 0)
            {
                text += line + "\n";
                // Stops at the first word that matches, so a line that holds several of the words
                // is copied once.
                break;
            }
    }
    return text;
}

// The host's lines of one of the operations.
std::string LinesOf(const std::string& lines, std::vector<std::string> operations)
{
    // The added parenthesis makes the search match a whole call name at its end: "Clear(" does not
    // match a longer name that merely begins with Clear. The search runs anywhere in the line
    // because the host's lines may begin with an object's label, as in "$targets.Clear()". The
    // vector is taken by value, so the caller's words stay unchanged.
    for (std::string& operation : operations)
        operation += "(";
    return LinesWith(lines, operations, true);
}

// ---- static samplers ----

std::string Sampler(const std::string& filter, const std::string& address, uint32_t reg)
{
    // One address mode serves for U, V and W, which is why the expected bytes of a block repeat
    // the same value three times after the filter.
    return "_pstaticsamplers { _filter { safe: " + filter + " } _addressu { safe: " + address +
           " } _addressv { safe: " + address + " } _addressw { safe: " + address +
           " } _maxanisotropy: 4 _shaderregister: " + std::to_string(reg) +
           " _shadervisibility { safe: D3D12_SHADER_VISIBILITY_PIXEL } }\n";
}

std::string Signature(uint64_t id, const std::vector<std::string>& samplers)
{
    // The sampler count comes from the vector, so it agrees with the blocks that follow, and an
    // empty vector gives a signature with a count of 0. The id is written in decimal here, so 0x50
    // appears as 80 in the frame while other calls write their ids in hexadecimal.
    std::string call =
        "call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: " + std::to_string(id) +
        " _numstaticsamplers: " + std::to_string(samplers.size()) + "\n";
    for (const std::string& sampler : samplers)
        call += sampler;
    return call + "}\n";
}

// Three signatures with three, zero and one samplers show that a signature without samplers still
// gets its node but no blocks. The one sampler of the last signature has shader register 5 yet is
// reported at element 0: the position in the signature counts, not the register.
TEST(StaticSamplerBlocks, EachSamplerOfASignatureIsADataBlockOfItsOwn)
{
    // The expected listing holds this size as literal text, both in the usage ranges and in the
    // "52 bytes" of the data, so a different layout of the structure is stopped at compile time.
    static_assert(sizeof(D3D12_STATIC_SAMPLER_DESC) == 52);
    Replay replay;
    replay.Write(
        "pre-frame-1\n" +
        Signature(0x50,
                  {Sampler("D3D12_FILTER_ANISOTROPIC", "D3D12_TEXTURE_ADDRESS_MODE_WRAP", 0),
                   Sampler("D3D12_FILTER_MIN_MAG_MIP_POINT", "D3D12_TEXTURE_ADDRESS_MODE_CLAMP", 1),
                   Sampler("D3D12_FILTER_MIN_MAG_MIP_LINEAR", "D3D12_TEXTURE_ADDRESS_MODE_BORDER", 2)}) +
        Signature(0x51, {}) +
        Signature(0x52, {Sampler("D3D12_FILTER_MIN_MAG_MIP_POINT", "D3D12_TEXTURE_ADDRESS_MODE_MIRROR", 5)}) +
        "payload back-buffer 0\nend\n");
    replay.builder->ReplayFrame();
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    // The signatures' nodes are the last three lists of category 0 the host made.
    int nodes = 0;
    // The comparison adds 1 for each line that starts with the call and 0 for the others.
    // ResultLabel counts results from 1, so with n nodes in all, the three signatures own the
    // results n - 2, n - 1 and n, however many nodes the host was asked for earlier.
    for (const std::string& line : replay.host->lines)
        nodes += line.rfind("CreateNode(0) -> ", 0) == 0;
    const std::string first = ResultLabel(*replay.host, "CreateNode(0)", nodes - 2);
    auto labels = reports::Labels(replay);
    labels.push_back({"$static", KindLabel(*replay.host, "static")});
    labels.push_back({"$first", first});
    labels.push_back({"$second", ResultLabel(*replay.host, "CreateNode(0)", nodes - 1)});
    labels.push_back({"$third", ResultLabel(*replay.host, "CreateNode(0)", nodes)});
    // Each block's usage sits at the sampler's element of the signature's list; the ids go on counting
    // from one signature to the next; the bytes are the sampler's own (filter, then three address modes).
    std::string blocks;
    // The key text starts with the brace and the class label and ends with a space, so it matches
    // a block under whatever id it has, but not a label that only begins with the same characters.
    const std::string blockKey = "{" + ResultLabel(*replay.host, "DeclareObjectClass(\"S\")") + " ";
    for (const std::string& line : replay.host->lines)
        if (line.rfind("CreateNode(0) -> ", 0) == 0 || line.find(blockKey) != std::string::npos)
            blocks += line + "\n";
    // Cuts off the nodes made before the first signature's. The newline in the search text keeps a
    // longer label with the same beginning from matching. In the bytes, the first sampler shows
    // filter 0x55 followed by mode 1 three times, each as a little-endian 32-bit value.
    EXPECT_EQ(blocks.substr(blocks.find("CreateNode(0) -> " + first + "\n")),
              Substituted("CreateNode(0) -> $first\n"
                          "$first.AddBufferUsage(0, $static, 0, {$blocks 0x1}, {0x0 0 52 0 0})\n"
                          "AddBufferData({$blocks 0x1}, 0, 52 bytes "
                          "[55 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 ...], 0xffffffff)\n"
                          "$first.AddBufferUsage(1, $static, 1, {$blocks 0x2}, {0x0 0 52 0 0})\n"
                          "AddBufferData({$blocks 0x2}, 0, 52 bytes "
                          "[00 00 00 00 03 00 00 00 03 00 00 00 03 00 00 00 ...], 0xffffffff)\n"
                          "$first.AddBufferUsage(2, $static, 2, {$blocks 0x3}, {0x0 0 52 0 0})\n"
                          "AddBufferData({$blocks 0x3}, 0, 52 bytes "
                          "[15 00 00 00 04 00 00 00 04 00 00 00 04 00 00 00 ...], 0xffffffff)\n"
                          "CreateNode(0) -> $second\n"
                          "CreateNode(0) -> $third\n"
                          "$third.AddBufferUsage(0, $static, 0, {$blocks 0x4}, {0x0 0 52 0 0})\n"
                          "AddBufferData({$blocks 0x4}, 0, 52 bytes "
                          "[00 00 00 00 02 00 00 00 02 00 00 00 02 00 00 00 ...], 0xffffffff)\n",
                          labels));
    // The kind is the declared "static" one derived, not the declared handle itself.
    EXPECT_NE(KindLabel(*replay.host, "static"), ResultLabel(*replay.host, "DeclareUsageKind(\"static\")"));
}

// ---- render targets and depth ----

// Calls 0-1 textures 0x22 (one slice) and 0x23 (two slices), 2 swap-chain buffer 0x24; 3 an RTV heap at
// 0x1000 and 4 a DSV heap at 0x2000 (increments 32); 5-7 RTVs of 0x22 (no description), 0x23 (slice 1 of a 2D
// array view) and 0x24 at 0x1000, 0x1020, 0x1040; 8 a DSV of 0x23 without a description; 9 the list 0x30.
const std::string kTargets =
    "\npre-frame-1\n" + TargetResources("R32_TYPELESS", "B8G8R8A8_UNORM") +
    R"(call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x22 _destdescriptor { _absolute: 0x1000 } }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x23 _destdescriptor { _absolute: 0x1020 }
  _pdesc { _format { safe: DXGI_FORMAT_R32_FLOAT } _viewdimension { safe: D3D12_RTV_DIMENSION_TEXTURE2DARRAY }
           _texture2darray { _firstarrayslice: 1 _arraysize: 1 } } }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x24 _destdescriptor { _absolute: 0x1040 } }
call ID3D12Device::CreateDepthStencilView { _self: 1 _presource: 0x23 _destdescriptor { _absolute: 0x2000 } }
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
payload back-buffer 0
)";

// Each case adds one OMSetRenderTargets as call 10 after the ten calls of kTargets, numbered 0 to
// 9. With the single-handle flag, the views are found by stepping from the first handle by the
// heap's increment of 32, so 0x1000 leads to 0x1020 and 0x1040; without it each target has a
// handle of its own.
TEST(RenderTargetUsage, BoundViewsReachTheTargetListsInBothHandleModes)
{
    const std::string rtv0 = "AddTextureUsage(0, $rtv, 0, ";
    const std::string rtv1 = "AddTextureUsage(1, $rtv, 0, ";
    const std::string rtv2 = "AddTextureUsage(2, $rtv, 0, ";
    // The last two numbers of a view are its first slice and its slice count: 0 and 1 here, 1 and
    // 1 for the array view of 0x23, 0 and 2 for the depth view that covers both slices. A view
    // made without a description takes the resource's format, so depth shows R32_TYPELESS where
    // the described view of the same texture shows R32_FLOAT.
    const std::string whole22 = "{$res 0x22}, {R8G8B8A8_UNORM 0 0 1 0 1})\n";
    const std::string slice23 = "{$res 0x23}, {R32_FLOAT 0 0 1 1 1})\n";
    const std::string whole24 = "{$res 0x24}, {B8G8R8A8_UNORM 0 0 1 0 1})\n";
    const std::string depth = "$depths.AddTextureUsage(0, $dsv, 0, {$res 0x23}, {R32_TYPELESS 0 0 1 0 2})\n";
    // Both lists are emptied before anything is added, even when the call binds no depth view or
    // no target, so nothing from an earlier binding remains.
    const std::string cleared = "$targets.Clear()\n$depths.Clear()\n";
    // This is expected only for the view of 0x24, the swap-chain buffer, and directly before that
    // view's own usage line, so its place in the expected text moves with the view.
    const std::string marked = "MarkBackBufferWritten({$res 0x24})\n";
    // In the third case the handle 0x9999 lies in no heap and is left out, and the next view moves
    // up: 0x22 lands in slot 1 although it was given third. In the fourth the count of 1 wins over
    // the two handles given, so the second is not reported.
    const struct Case
    {
        const char* what;
        std::string arguments;
        std::string expected;
    } cases[] = {
        {"one handle for a range of three",
         "_numrendertargetdescriptors: 3 _rtssinglehandletodescriptorrange: 1 "
         "_prendertargetdescriptors { _absolute: 0x1000 } _pdepthstencildescriptor { _absolute: 0x2000 }",
         cleared + "$targets." + rtv0 + whole22 + "$targets." + rtv1 + slice23 + marked + "$targets." + rtv2 +
             whole24 + depth},
        {"a range from the second view",
         "_numrendertargetdescriptors: 2 _rtssinglehandletodescriptorrange: 1 "
         "_prendertargetdescriptors { _absolute: 0x1020 }",
         cleared + "$targets." + rtv0 + slice23 + marked + "$targets." + rtv1 + whole24},
        {"a handle each, one in no heap",
         "_numrendertargetdescriptors: 3 "
         "_prendertargetdescriptors { _absolute: 0x1040 } _prendertargetdescriptors { _absolute: 0x9999 } "
         "_prendertargetdescriptors { _absolute: 0x1000 } _pdepthstencildescriptor { _absolute: 0x2000 }",
         cleared + marked + "$targets." + rtv0 + whole24 + "$targets." + rtv1 + whole22 + depth},
        {"a handle each, fewer counted than given",
         "_numrendertargetdescriptors: 1 "
         "_prendertargetdescriptors { _absolute: 0x1020 } _prendertargetdescriptors { _absolute: 0x1000 }",
         cleared + "$targets." + rtv0 + slice23},
        {"depth alone", "_numrendertargetdescriptors: 0 _pdepthstencildescriptor { _absolute: 0x2000 }",
         cleared + depth},
    };
    // Each case replays the whole frame with a host of its own. Labels belong to one host, so the
    // placeholders are resolved again for each case.
    for (const Case& c : cases)
    {
        Replay replay;
        replay.Write(kTargets + "call ID3D12GraphicsCommandList::OMSetRenderTargets { _self: 0x30 " +
                     c.arguments + " }\nend\n");
        replay.builder->ReplayFrame();
        ASSERT_EQ(replay.builder->SkippedCallCount(), 0u) << c.what;
        const auto& usage = replay.builder->ListUsage().at(0x30);
        auto labels = reports::Labels(replay);
        labels.push_back({"$targets", replay.host->Label(usage.renderTargets)});
        labels.push_back({"$depths", replay.host->Label(usage.depthStencil)});
        // Keeps only the lines of call 10, so clears and usages reported while the frame was set
        // up do not mix in. A call added to kTargets would move the tested call to another index.
        EXPECT_EQ(LinesOf(CallLines(*replay.host, 10),
                          {"Clear", "AddTextureUsage", "AddBufferUsage", "MarkBackBufferWritten"}),
                  Substituted(c.expected, labels))
            << c.what;
    }
}

// ---- the graphics record with real shaders ----

std::string Bytecode(const std::string& file)
{
    return Quoted(shadertools_test::ReadText(std::string(VASTEL_SHADER_FIXTURES) + "/" + file));
}

// Calls 0 the list 0x30, 1 an empty root signature 0x50, 2 the graphics state 0x41 with the triangle's
// shaders (inputs POSITION v0 and COLOR v1; SV_Target0) and the given input elements.
std::string ShaderFrame(const std::string& elements, uint32_t count)
{
    // The element count is passed apart from the element text, so the caller has to keep the two
    // in step. Each shader's bytes are embedded as a quoted string, and the braces after the
    // elements close the input layout, the description and the call.
    return R"(
pre-frame-1
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x50 }
call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: 0x41 _pdesc { _prootsignature: 0x50
  _vs { _pshaderbytecode: )" +
           Bytecode("triangle_vs.dxbc") + " } _ps { _pshaderbytecode: " + Bytecode("triangle_ps.dxbc") +
           " }\n  _inputlayout { _numelements: " + std::to_string(count) + "\n" + elements + " } } }\n" +
           "payload back-buffer 0\n";
}

std::string InputElement(const std::string& name, const std::string& format, uint32_t slot, uint32_t offset)
{
    return "    _pinputelementdescs { _semanticname: \"" + name + "\" _format { safe: DXGI_FORMAT_" + format +
           " } _inputslot: " + std::to_string(slot) + " _alignedbyteoffset: " + std::to_string(offset) +
           " }\n";
}

// Continues a ShaderFrame with calls 3 to 6. The root signature, pipeline state and vertex buffers
// are bound before the draw, because the draw's record is made from what the list holds at that
// moment. The text closes the frame with "end", so it has to be the last part written.
std::string BindAndDraw(const std::string& vertexBuffers)
{
    const std::string list = "call ID3D12GraphicsCommandList::";
    return list + "SetGraphicsRootSignature { _self: 0x30 _prootsignature: 0x50 }\n" + list +
           "SetPipelineState { _self: 0x30 _ppipelinestate: 0x41 }\n" + list +
           "IASetVertexBuffers { _self: 0x30 " + vertexBuffers + " }\n" + list +
           "DrawInstanced { _self: 0x30 _vertexcountperinstance: 3 }\nend\n";
}

// The lines of a record summary that start with one of the prefixes.
std::string SummaryLines(const std::string& summary, const std::vector<std::string>& prefixes)
{
    // Record summary lines begin with the member's name, so here the words must stand at the
    // start, unlike in LinesOf.
    return LinesWith(summary, prefixes, false);
}

TEST(GraphicsRecordWithShaders, InputsMatchElementsByNameAndOutputsFillTheTargets)
{
    // Both views name resource 0, so the cases need no vertex data and depend on the strides
    // alone: 16 bytes for slot 0 and 8 for slot 1. The record has a member for each bound view,
    // even when no element uses its slot.
    const std::string views = "_numviews: 2 _pviews { _bufferlocation { _resource: 0 } _strideinbytes: 16 } "
                              "_pviews { _bufferlocation { _resource: 0 } _strideinbytes: 8 }";
    // The elements of a slot have to fit into its stride to give a layout. Two-component floats at
    // offsets 0 and 8 end at 16 and fit slot 0, while a four-component float takes 16 bytes and
    // does not fit the 8 of slot 1. The layout text is then empty, but the link to input v1 stays.
    // Names match inputs without regard to letter case, and the layout keeps the spelling of the
    // element.
    const struct Case
    {
        const char* what;
        std::string elements;
        uint32_t count;
        std::string expected;
    } cases[] = {
        {"names in another letter case, one slot each",
         InputElement("position", "R32G32B32A32_FLOAT", 0, 0) + InputElement("Color", "R32G32_FLOAT", 1, 0),
         2,
         "member VBVs read 0-0 | layout \"float4 position;\" | vertex v0\n"
         "member VBVs read 1-1 | layout \"float2 Color;\" | vertex v1\n"},
        {"slot 1 wider than its stride gets an empty layout",
         InputElement("POSITION", "R32G32B32A32_FLOAT", 0, 0) +
             InputElement("COLOR", "R32G32B32A32_FLOAT", 1, 0),
         2,
         "member VBVs read 0-0 | layout \"float4 POSITION;\" | vertex v0\n"
         "member VBVs read 1-1 | layout \"\" | vertex v1\n"},
        {"both inputs from slot 0, none from slot 1",
         InputElement("POSITION", "R32G32_FLOAT", 0, 0) + InputElement("color", "R32G32_FLOAT", 0, 8), 2,
         "member VBVs read 0-0 | layout \"float2 POSITION;float2 color;\" | vertex v0 | vertex v1\n"
         "member VBVs read 1-1 | layout \"\"\n"},
        {"a name that is no input matches nothing", InputElement("TEXCOORD", "R32G32B32A32_FLOAT", 0, 0), 1,
         "member VBVs read 0-0 | layout \"float4 TEXCOORD;\"\n"
         "member VBVs read 1-1 | layout \"\"\n"},
    };
    for (const Case& c : cases)
    {
        Replay replay;
        replay.Write(ShaderFrame(c.elements, c.count) + BindAndDraw(views));
        replay.builder->ReplayFrame();
        ASSERT_EQ(replay.builder->SkippedCallCount(), 0u) << c.what;
        // The label is found in two steps: the inner lookup gives the node made for pipeline state
        // 0x41, the outer one the record whose creation call names that node first. The closing
        // parenthesis is left off because the arguments after the node do not matter here.
        const std::string record = ResultLabel(
            *replay.host, "CreateRecord(" + ResultLabel(*replay.host, "CreatePipelineNode(0x41)"));
        const std::string summary = RecordSummary(*replay.host, record);
        // The whole summary is printed when a comparison fails, since the filtered lines alone do
        // not show what else the record held.
        EXPECT_EQ(SummaryLines(summary, {"member VBVs"}), c.expected) << c.what << "\n" << summary;
        // The pixel shader writes SV_Target0 and no depth.
        EXPECT_EQ(SummaryLines(summary, {"member RTVs", "member DSVs"}),
                  "member RTVs written 0-all | pixel o0\n"
                  "member DSVs written 0-0\n"
                  "member DSVs written 1-1\n")
            << c.what << "\n"
            << summary;
    }
}

} // namespace

// ---- one draw with every kind of binding, as one kept listing ----

// Calls 0-2 buffers 0x20 (constants, 1024 bytes), 0x21 (vertices, 256), 0x25 (indices, 64), 3-4 textures
// 0x22 (target) and 0x23 (depth); 5 the list 0x30; 6 a resource heap 0x82 (GPU 0x8000000000, increment 32), 7
// a sampler heap 0x83 (GPU 0x9000000000, increment 16), 8 an RTV heap at 0x1000, 9 a DSV heap at 0x2000;
// 10-11 two SRVs at resource-heap slots 2 and 3, 12 the RTV, 13 the DSV; 14 the root signature 0x50
// (constants b0, a root CBV b1, SRV t1, UAV u1, a table of two SRVs t2-t3, a table of one sampler s1 and a
// static sampler s0); 15 the graphics state 0x41 with the triangle's shaders.
std::string EverythingFrame()
{
    const auto buffer = [](uint64_t id, uint64_t width)
    { return reports::Resource(reports::Buffer(width), id); };
    const auto texture = [](uint64_t id, const std::string& format)
    { return reports::Resource(reports::Texture("TEXTURE2D", 4, 4, 1, 1, format), id); };
    // The addresses have to fit together. CPU handles 0x3040 and 0x3060 are 2 and 3 steps of 32
    // from the heap's start at 0x3000, the slots that the SRV table reads later. COLOR starts at
    // byte 16, after the 16 bytes of POSITION, so a vertex takes 32 bytes, the stride that the
    // vertex buffer view gives.
    return "pre-frame-1\n" + buffer(0x20, 1024) + buffer(0x21, 256) + buffer(0x25, 64) +
           texture(0x22, "DXGI_FORMAT_R8G8B8A8_UNORM") + texture(0x23, "DXGI_FORMAT_D32_FLOAT") + R"(
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x82
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV } _numdescriptors: 8 _flags { safe: D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE } }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x3000 _gpu_descriptor_handle_for_heap_start_ptr: 0x8000000000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x83
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER } _numdescriptors: 4 _flags { safe: D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE } }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x5000 _gpu_descriptor_handle_for_heap_start_ptr: 0x9000000000 _descriptor_handle_increment_size: 16 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x80
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_RTV } _numdescriptors: 1 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x1000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x81
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_DSV } _numdescriptors: 1 }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x2000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: 0x22 _destdescriptor { _absolute: 0x3040 } }
call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: 0x21 _destdescriptor { _absolute: 0x3060 } }
call ID3D12Device::CreateRenderTargetView { _self: 1 _presource: 0x22 _destdescriptor { _absolute: 0x1000 } }
call ID3D12Device::CreateDepthStencilView { _self: 1 _presource: 0x23 _destdescriptor { _absolute: 0x2000 } }
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x50 _numrootparameters: 6
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL } _constants { _shaderregister: 0 _num32bitvalues: 2 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_CBV } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_VERTEX } _descriptor { _shaderregister: 1 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_SRV } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_PIXEL } _descriptor { _shaderregister: 1 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_UAV } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_PIXEL } _descriptor { _shaderregister: 1 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_PIXEL }
    _descriptortable { _numdescriptorranges: 1
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_SRV } _numdescriptors: 2 _baseshaderregister: 2 _offsetindescriptorsfromtablestart: 0 } } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_PIXEL }
    _descriptortable { _numdescriptorranges: 1
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER } _numdescriptors: 1 _baseshaderregister: 1 _offsetindescriptorsfromtablestart: 0 } } }
  _numstaticsamplers: 1
  _pstaticsamplers { _filter { safe: D3D12_FILTER_MIN_MAG_MIP_LINEAR } _shaderregister: 0 _shadervisibility { safe: D3D12_SHADER_VISIBILITY_PIXEL } }
}
call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: 0x41 _pdesc { _prootsignature: 0x50
  _vs { _pshaderbytecode: )" +
           Bytecode("triangle_vs.dxbc") + " } _ps { _pshaderbytecode: " + Bytecode("triangle_ps.dxbc") +
           " }\n  _inputlayout { _numelements: 2\n" + InputElement("POSITION", "R32G32B32A32_FLOAT", 0, 0) +
           InputElement("COLOR", "R32G32B32A32_FLOAT", 0, 16) + " } } }\npayload back-buffer 0\n";
}

// Call 16 reports nothing, 17-29 bind everything, 30 draws.
std::string BindEverythingAndDraw()
{
    // The table handles point into the heaps by their GPU addresses: 0x8000000040 is 64 bytes, or
    // 2 steps of 32, past the start of heap 0x82, and 0x9000000010 is one step of 16 past the
    // start of 0x83. The heaps and the root signature are set before the root arguments, which
    // refer to them by address and by parameter index.
    const std::string list = "call ID3D12GraphicsCommandList::";
    const std::string self = " { _self: 0x30 ";
    // The Signal call is a marker: the kept listing starts at its notification, so the long setup
    // of calls 0 to 15 stays out. The root constants are written as octal escapes with doubled
    // backslashes, so the frame's text holds the escapes themselves; they stand for the
    // little-endian 32-bit values 1 and 2.
    return "call ID3D12CommandQueue::Signal { _self: 2 }\n" + list + "SetDescriptorHeaps" + self +
           "_numdescriptorheaps: 2 _ppdescriptorheaps: [0x82, 0x83] }\n" + list + "SetGraphicsRootSignature" +
           self + "_prootsignature: 0x50 }\n" + list + "SetPipelineState" + self +
           "_ppipelinestate: 0x41 }\n" + list + "SetGraphicsRoot32BitConstants" + self +
           "_rootparameterindex: 0 _num32bitvaluestoset: 2 _destoffsetin32bitvalues: 0 "
           "_psrcdata: \"\\001\\000\\000\\000\\002\\000\\000\\000\" }\n" +
           list + "SetGraphicsRootConstantBufferView" + self +
           "_rootparameterindex: 1 _bufferlocation { _resource: 0x20 _offset: 256 } }\n" + list +
           "SetGraphicsRootShaderResourceView" + self +
           "_rootparameterindex: 2 _bufferlocation { _resource: 0x21 } }\n" + list +
           "SetGraphicsRootUnorderedAccessView" + self +
           "_rootparameterindex: 3 _bufferlocation { _resource: 0x20 _offset: 512 } }\n" + list +
           "SetGraphicsRootDescriptorTable" + self +
           "_rootparameterindex: 4 _basedescriptor { _absolute: 0x8000000040 } }\n" + list +
           "SetGraphicsRootDescriptorTable" + self +
           "_rootparameterindex: 5 _basedescriptor { _absolute: 0x9000000010 } }\n" + list +
           "IASetPrimitiveTopology" + self +
           "_primitivetopology { safe: D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST } }\n" + list +
           "IASetVertexBuffers" + self +
           "_startslot: 0 _numviews: 1 _pviews { _bufferlocation { _resource: 0x21 } _sizeinbytes: 256 _strideinbytes: 32 } }\n" +
           list + "IASetIndexBuffer" + self +
           "_pview { _bufferlocation { _resource: 0x25 } _sizeinbytes: 64 _format { safe: DXGI_FORMAT_R16_UINT } } }\n" +
           list + "OMSetRenderTargets" + self +
           "_numrendertargetdescriptors: 1 _prendertargetdescriptors { _absolute: 0x1000 } "
           "_pdepthstencildescriptor { _absolute: 0x2000 } }\n" +
           list + "DrawIndexedInstanced" + self + "_indexcountperinstance: 6 _instancecount: 1 }\nend\n";
}

// Checks one draw twice: by the host's lines against the stored listing, and by the state kept in
// the list's snapshot. Calls are numbered through the whole frame, so a call added to
// EverythingFrame changes both the marker's index 16 and the snapshot's index 31.
TEST(DrawListing, ADrawWithEveryKindOfBinding)
{
    Replay replay;
    replay.Write(EverythingFrame() + BindEverythingAndDraw());
    replay.builder->ReplayFrame();
    // Checked first, because a skipped call would leave its binding out and the long listing would
    // then differ without showing the cause.
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    // Everything from the first binding call on: the setters' usages, then the draw's record.
    ExpectListing(replay.ListingFrom("OnCallRecorded(16, "), "draw-every-binding.txt");
    // The snapshot the draw saw is stored after it.
    const auto list = At<vastel::D3D12GraphicsCommandList>(*replay.builder, 31, 0x30);
    ASSERT_TRUE(list);
    // The size is asserted before the first element is read, so a missing target ends the test
    // instead of reading past the end of the vector.
    ASSERT_EQ(list->RenderTargetViews().size(), 1u);
    EXPECT_EQ(list->RenderTargetViews()[0]->CPUHandleAddress(), 0x1000u);
    ASSERT_TRUE(list->DepthStencilView());
    EXPECT_EQ(list->DepthStencilView()->CPUHandleAddress(), 0x2000u);
    ASSERT_TRUE(list->GraphicsPipelineState());
    EXPECT_EQ(list->GraphicsPipelineState()->ID(), 0x41u);
}

// The two lists run the same five calls and differ only in _self. What a dispatch finds, the
// descriptors behind its shader parameters, is expected to be one object for both lists rather
// than two equal copies.
TEST(DrawListing, ListsThatBindTheSameShareWhatTheirDispatchesFind)
{
    // Lists 0x30 and 0x31 each bind one table of an SRV and a UAV in heap 0x82 and dispatch a shader that
    // reads t0 and writes u0.
    const auto buffer = [](uint64_t id) { return reports::Resource(reports::Buffer(1024), id); };
    const std::string shader = FixtureBytecode("edram_store_depth_float_cs.h");
    // The table's two ranges lie at offsets 0 and 1 from its start, matching the views at 0x3000
    // and 0x3020, one increment of 32 apart. Base register 0 in both ranges gives t0 and u0, the
    // registers that the shader uses.
    std::string frame = "pre-frame-1\n" + buffer(0x20) + buffer(0x21) + R"(
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x31 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x82
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV } _numdescriptors: 8 _flags { safe: D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE } }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x3000 _gpu_descriptor_handle_for_heap_start_ptr: 0x8000000000 _descriptor_handle_increment_size: 32 }
call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: 0x20 _destdescriptor { _absolute: 0x3000 } }
call ID3D12Device::CreateUnorderedAccessView { _self: 1 _presource: 0x21 _destdescriptor { _absolute: 0x3020 } }
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x51 _numrootparameters: 1
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL }
    _descriptortable { _numdescriptorranges: 2
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_SRV } _numdescriptors: 1 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 0 }
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_UAV } _numdescriptors: 1 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 1 } } } }
call ID3D12Device::CreateComputePipelineState { _self: 1 _pppipelinestate: 0x41 _pdesc { _prootsignature: 0x51 _cs { _pshaderbytecode: )" +
                        Quoted(shader) + " _bytecodelength: " + std::to_string(shader.size()) +
                        " } } }\npayload back-buffer 0\n";
    // Writes one list's calls completely before the other's, so the second dispatch comes when the
    // first has already found its descriptors.
    for (const char* self : {" { _self: 0x30 ", " { _self: 0x31 "})
    {
        const std::string list = std::string("call ID3D12GraphicsCommandList::");
        frame += list + "SetDescriptorHeaps" + self +
                 "_numdescriptorheaps: 1 _ppdescriptorheaps: [0x82] }\n" + list + "SetComputeRootSignature" +
                 self + "_prootsignature: 0x51 }\n" + list + "SetPipelineState" + self +
                 "_ppipelinestate: 0x41 }\n" + list + "SetComputeRootDescriptorTable" + self +
                 "_rootparameterindex: 0 _basedescriptor { _absolute: 0x8000000000 } }\n" + list +
                 "Dispatch" + self + "_threadgroupcountx: 1 _threadgroupcounty: 1 _threadgroupcountz: 1 }\n";
    }
    Replay replay;
    replay.Write(frame + "end\n");
    replay.builder->ReplayFrame();
    ASSERT_EQ(replay.builder->SkippedCallCount(), 0u);
    // The lists' last versions are the snapshots of their dispatches.
    const auto one = At<vastel::D3D12GraphicsCommandList>(*replay.builder, 1000, 0x30);
    // Index 1000 lies far beyond the 19 calls of this frame, so the lookup gives the newest
    // version of each list and need not know the exact index of its dispatch.
    const auto other = At<vastel::D3D12GraphicsCommandList>(*replay.builder, 1000, 0x31);
    ASSERT_TRUE(one && other);
    // Two descriptors, the SRV and the UAV, must be there first; otherwise the address checks
    // below could pass on a shared empty result.
    ASSERT_EQ(one->GetDescriptors().size(), 2u);
    // Addresses are compared, so equal contents in two containers would fail. Because both lists
    // refer to the same object, a change made through one of them would show in the other.
    EXPECT_EQ(&one->GetDescriptors(), &other->GetDescriptors());
    EXPECT_EQ(&one->GetShaderParameters(), &other->GetShaderParameters());
}
