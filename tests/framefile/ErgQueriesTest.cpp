// The erg queries' answers over one written frame that uses resources in every way they report: table
// and root views of dispatches, root constants, indirect executions, a copy, a buffer write, clears,
// barriers and two draws.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "CallNames.h"
#include "CaptureDescription.h"
#include "CaptureTestSupport.h"
#include "ShaderFixtures.h"
#include "framefile/APIRegion.h"
#include "framefile/DXFrameFile.h"
#include "framefile/ErgQueries.h"
#include "objects/ShaderListing.h"

namespace
{

using namespace vastel;

std::string Committed(uint64_t id, const std::string& desc)
{
    return "call ID3D12Device::CreateCommittedResource { _self: 1 _ppvresource: " + std::to_string(id) +
           " _pheapproperties { _type { safe: D3D12_HEAP_TYPE_DEFAULT } } _pdesc { " + desc + " } }\n";
}

std::string Buffer(uint64_t id, uint64_t width)
{
    return Committed(id, "_dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: " +
                             std::to_string(width) + " _height: 1 _depthorarraysize: 1 _miplevels: 1");
}

std::string Texture(uint64_t id)
{
    return Committed(id, "_dimension { safe: D3D12_RESOURCE_DIMENSION_TEXTURE2D } _width: 8 _height: 8 "
                         "_depthorarraysize: 1 _miplevels: 3 _format { safe: DXGI_FORMAT_R8G8B8A8_UNORM } "
                         "_sampledesc { _count: 1 }");
}

// A shader's bytecode as the capture carries it: the bytes with their length, unless another is given.
std::string Bytecode(const std::string& bytes, std::optional<size_t> length = std::nullopt)
{
    return "{ _pshaderbytecode: " + statebuilder_test::Quoted(bytes) +
           " _bytecodelength: " + std::to_string(length.value_or(bytes.size())) + " }";
}

std::string ComputeState(uint64_t id, uint64_t signature)
{
    return "call ID3D12Device::CreateComputePipelineState { _self: 1 _pppipelinestate: " +
           std::to_string(id) + " _pdesc { _prootsignature: " + std::to_string(signature) + " _cs " +
           Bytecode(statebuilder_test::FixtureBytecode("edram_store_depth_float_cs.h")) + " } }\n";
}

std::string FileBytecode(const std::string& name, std::optional<size_t> length = std::nullopt)
{
    return Bytecode(shadertools_test::ReadText(std::string(VASTEL_SHADER_FIXTURES) + "/" + name), length);
}

// The triangle's vertex and pixel shaders, with the layout of one position.
std::string GraphicsState(uint64_t id, std::optional<size_t> pixelLength)
{
    return "call ID3D12Device::CreateGraphicsPipelineState { _self: 1 _pppipelinestate: " +
           std::to_string(id) + " _pdesc { _prootsignature: 0x53 _vs " + FileBytecode("triangle_vs.dxbc") +
           " _ps " + FileBytecode("triangle_ps.dxbc", pixelLength) +
           " _inputlayout { _numelements: 1 _pinputelementdescs { _semanticname: \"POSITION\" _format { safe: "
           "DXGI_FORMAT_R32G32B32A32_FLOAT } } } } }\n";
}

// Resources: buffers 0x20 (read through an SRV), 0x21 (written through a UAV), 0x22 (constants), 0x23 (a
// root UAV), 0x26 and 0x27 (indirect arguments and count), 0x28 (48 bytes of vertices); textures 0x24 and
// 0x25 (copy destination and source); the swap chain's buffer 0x29. The heap 0x82 holds an SRV of 0x20 at
// slot 0, a UAV of 0x21 at slot 1, a 256-byte CBV of 0x22 at slot 2 and an SRV of 0x29 at slot 3. The compute
// shader reads t0, writes u0 and uses 32 bytes of b0; its three root signatures bind them as: 0x50 a table
// (t0), a root UAV, a root CBV; 0x51 one table (t0, u0, b0); 0x52 a root SRV, a table (u0), root constants.
// The graphics state 0x43 has the triangle's vertex and pixel shaders, which use no resources; 0x44 the same
// with its pixel shader's length given as 0.
std::string Frame()
{
    const std::string list = "call ID3D12GraphicsCommandList::";
    const std::string self = " { _self: 0x30 ";
    return "api D3D12\npre-frame-1\n" + Buffer(0x20, 1024) + Buffer(0x21, 1024) + Buffer(0x22, 1024) +
           Buffer(0x23, 256) + Texture(0x24) + Texture(0x25) + Buffer(0x26, 64) + Buffer(0x27, 16) +
           Buffer(0x28, 48) + R"(
initial-state { resource: 0x28 offset: 0 size: 48 initial_state: 0 state: 0 }
initial-data fill 48 7
call ID3D12Device::CreateCommandList { _self: 1 _type { safe: D3D12_COMMAND_LIST_TYPE_DIRECT } _ppcommandlist: 0x30 }
call ID3D12Device::CreateDescriptorHeap { _self: 1 _ppvheap: 0x82
  _pdescriptorheapdesc { _type { safe: D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV } _numdescriptors: 8 _flags { safe: D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE } }
  _cpu_descriptor_handle_for_heap_start_ptr: 0x3000 _gpu_descriptor_handle_for_heap_start_ptr: 0x8000000000 _descriptor_handle_increment_size: 32 }
call IDXGISwapChain::GetBuffer { _self: 0x1003 _buffer: 0 _ppsurface: 0x29
  _d312_desc { _dimension { safe: D3D12_RESOURCE_DIMENSION_BUFFER } _width: 1024 _height: 1 _depthorarraysize: 1 _miplevels: 1 } }
call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: 0x29 _destdescriptor { _absolute: 0x3060 } }
call ID3D12Device::CreateShaderResourceView { _self: 1 _presource: 0x20 _destdescriptor { _absolute: 0x3000 }
  _pdesc { _format { safe: DXGI_FORMAT_R32_TYPELESS } _viewdimension { safe: D3D12_SRV_DIMENSION_BUFFER } _shader4componentmapping: 5768
    _buffer { _numelements: 256 _flags { safe: D3D12_BUFFER_SRV_FLAG_RAW } } } }
call ID3D12Device::CreateUnorderedAccessView { _self: 1 _presource: 0x21 _destdescriptor { _absolute: 0x3020 }
  _pdesc { _format { safe: DXGI_FORMAT_R32_TYPELESS } _viewdimension { safe: D3D12_UAV_DIMENSION_BUFFER }
    _buffer { _numelements: 256 _flags { safe: D3D12_BUFFER_UAV_FLAG_RAW } } } }
call ID3D12Device::CreateConstantBufferView { _self: 1 _destdescriptor { _absolute: 0x3040 }
  _pdesc { _bufferlocation { _resource: 0x22 _offset: 0 } _sizeinbytes: 256 } }
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x50 _numrootparameters: 3
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL }
    _descriptortable { _numdescriptorranges: 1
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_SRV } _numdescriptors: 1 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 0 } } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_UAV } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL } _descriptor { _shaderregister: 0 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_CBV } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL } _descriptor { _shaderregister: 0 } } }
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x51 _numrootparameters: 1
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL }
    _descriptortable { _numdescriptorranges: 3
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_SRV } _numdescriptors: 1 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 0 }
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_UAV } _numdescriptors: 1 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 1 }
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_CBV } _numdescriptors: 1 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 2 } } } }
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x52 _numrootparameters: 3
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_SRV } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL } _descriptor { _shaderregister: 0 } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL }
    _descriptortable { _numdescriptorranges: 1
      _pdescriptorranges { _rangetype { safe: D3D12_DESCRIPTOR_RANGE_TYPE_UAV } _numdescriptors: 1 _baseshaderregister: 0 _offsetindescriptorsfromtablestart: 0 } } }
  _prootparameters { _parametertype { safe: D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS } _shadervisibility { safe: D3D12_SHADER_VISIBILITY_ALL } _constants { _shaderregister: 0 _num32bitvalues: 8 } } }
call ID3D12Device::CreateRootSignature { _self: 1 _ppvrootsignature: 0x53 _numrootparameters: 0 }
)" + ComputeState(0x40, 0x50) +
           ComputeState(0x41, 0x51) + ComputeState(0x42, 0x52) + GraphicsState(0x43, std::nullopt) +
           GraphicsState(0x44, 0) +
           "call ID3D12Device::CreateCommandSignature { _self: 1 _ppvcommandsignature: 0x90 _pdesc { _bytestride: "
           "12 _numargumentdescs: 1 _pargumentdescs { _type { safe: D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH } } } }\n"
           "payload back-buffer 0\n" +
           // 0-6 the first dispatch (erg 0)
           list + "SetDescriptorHeaps" + self + "_numdescriptorheaps: 1 _ppdescriptorheaps: [0x82] }\n" +
           list + "SetComputeRootSignature" + self + "_prootsignature: 0x50 }\n" + list + "SetPipelineState" +
           self + "_ppipelinestate: 0x40 }\n" + list + "SetComputeRootDescriptorTable" + self +
           "_rootparameterindex: 0 _basedescriptor { _absolute: 0x8000000000 } }\n" + list +
           "SetComputeRootUnorderedAccessView" + self +
           "_rootparameterindex: 1 _bufferlocation { _resource: 0x23 _offset: 64 } }\n" + list +
           "SetComputeRootConstantBufferView" + self +
           "_rootparameterindex: 2 _bufferlocation { _resource: 0x22 _offset: 512 } }\n" + list + "Dispatch" +
           self + "_threadgroupcountx: 1 _threadgroupcounty: 1 _threadgroupcountz: 1 }\n" +
           // 7-10 the second dispatch (erg 1)
           list + "SetComputeRootSignature" + self + "_prootsignature: 0x51 }\n" + list + "SetPipelineState" +
           self + "_ppipelinestate: 0x41 }\n" + list + "SetComputeRootDescriptorTable" + self +
           "_rootparameterindex: 0 _basedescriptor { _absolute: 0x8000000000 } }\n" + list + "Dispatch" +
           self + "_threadgroupcountx: 1 _threadgroupcounty: 1 _threadgroupcountz: 1 }\n" +
           // 11-16 the third dispatch (erg 2)
           list + "SetComputeRootSignature" + self + "_prootsignature: 0x52 }\n" + list + "SetPipelineState" +
           self + "_ppipelinestate: 0x42 }\n" + list + "SetComputeRootShaderResourceView" + self +
           "_rootparameterindex: 0 _bufferlocation { _resource: 0x20 } }\n" + list +
           "SetComputeRootDescriptorTable" + self +
           "_rootparameterindex: 1 _basedescriptor { _absolute: 0x8000000020 } }\n" + list +
           "SetComputeRoot32BitConstants" + self +
           "_rootparameterindex: 2 _num32bitvaluestoset: 2 _destoffsetin32bitvalues: 0 "
           "_psrcdata: \"\\001\\000\\000\\000\\002\\000\\000\\000\" }\n" +
           list + "Dispatch" + self +
           "_threadgroupcountx: 1 _threadgroupcounty: 1 _threadgroupcountz: 1 }\n" +
           // 17-18 indirect executions, the count buffer the argument buffer (erg 3) and apart (erg 4)
           list + "ExecuteIndirect" + self +
           "_pcommandsignature: 0x90 _maxcommandcount: 1 _pargumentbuffer: 0x26 _pcountbuffer: 0x26 }\n" +
           list + "ExecuteIndirect" + self +
           "_pcommandsignature: 0x90 _maxcommandcount: 1 _pargumentbuffer: 0x26 _pcountbuffer: 0x27 }\n" +
           // 19 a copy (erg 5), 20 a buffer write (erg 6), 21-22 clears (ergs 7, 8), 23 barriers (erg 9)
           list + "CopyResource" + self + "_pdstresource: 0x24 _psrcresource: 0x25 }\n" +
           "call ID3D12GraphicsCommandList2::WriteBufferImmediate" + self + "_count: 0 }\n" + list +
           "ClearUnorderedAccessViewFloat" + self +
           "_viewcpuhandle { _resource: 0x82 _offset: 32 } _presource: 0x21 }\n" + list +
           "ClearRenderTargetView" + self + "_rendertargetview { _resource: 0x84 _offset: 0 } }\n" + list +
           "ResourceBarrier" + self +
           "_numbarriers: 3 _pbarriers { _type { safe: D3D12_RESOURCE_BARRIER_TYPE_TRANSITION } _transition { "
           "_presource: 0x24 } } _pbarriers { _type { safe: D3D12_RESOURCE_BARRIER_TYPE_ALIASING } _aliasing { "
           "_presourcebefore: 0x25 } } _pbarriers { _type { safe: D3D12_RESOURCE_BARRIER_TYPE_TRANSITION } "
           "_transition { _presource: 0x25 } } }\n" +
           // 24-28 a draw from vertex buffer slot 1 (erg 10); 29-31 an indexed draw from a missing index
           // buffer, its pixel shader's length 0 (erg 11)
           list + "SetGraphicsRootSignature" + self + "_prootsignature: 0x53 }\n" + list +
           "SetPipelineState" + self + "_ppipelinestate: 0x43 }\n" + list + "IASetPrimitiveTopology" + self +
           "_primitivetopology { safe: D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP } }\n" + list +
           "IASetVertexBuffers" + self +
           "_startslot: 0 _numviews: 2 _pviews { _bufferlocation { _resource: 0 } _strideinbytes: 16 } "
           "_pviews { _bufferlocation { _resource: 0x28 _offset: 16 } _sizeinbytes: 32 _strideinbytes: 16 } }\n" +
           list + "DrawInstanced" + self + "_vertexcountperinstance: 2 _instancecount: 1 }\n" + list +
           "SetPipelineState" + self + "_ppipelinestate: 0x44 }\n" + list + "IASetIndexBuffer" + self +
           "_pview { _bufferlocation { _resource: 0x99 } _sizeinbytes: 6 _format { safe: DXGI_FORMAT_R16_UINT } } }\n" +
           list + "DrawIndexedInstanced" + self + "_indexcountperinstance: 3 _instancecount: 1 }\n" +
           // 32-35 a dispatch that reads the swap chain's buffer through slot 3 (erg 12)
           list + "SetComputeRootSignature" + self + "_prootsignature: 0x50 }\n" + list + "SetPipelineState" +
           self + "_ppipelinestate: 0x40 }\n" + list + "SetComputeRootDescriptorTable" + self +
           "_rootparameterindex: 0 _basedescriptor { _absolute: 0x8000000060 } }\n" + list + "Dispatch" +
           self + "_threadgroupcountx: 1 _threadgroupcounty: 1 _threadgroupcountz: 1 }\n" + list + "Close" +
           self + "}\n";
}

class ErgQueries : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new capture_test::ScratchDir;
        vastel::capture_writer::Options options;
        options.resolve_call = vastel::capture_writer::CatalogueResolver();
        const std::string path = s_dir->File("queries.capture");
        ASSERT_EQ(vastel::capture_writer::WriteCapture(Frame() + "end\n", path, options), "");
        s_frame = new DXFrameFile(nullptr);
        ASSERT_EQ(s_frame->Open(path, true, false), kFrameOk);
    }
    static void TearDownTestSuite()
    {
        delete s_frame;
        delete s_dir;
    }
    void SetUp() override
    {
        ASSERT_NE(s_frame, nullptr);
        ASSERT_EQ(s_frame->Builder().SkippedCallCount(), 0u);
        ASSERT_EQ(s_frame->GetAPIRegions(kRegionErg).size(), 13u);
    }
    static const std::shared_ptr<IAPIRegion>& Erg(size_t i)
    {
        return s_frame->GetAPIRegions(kRegionErg).at(i);
    }
    static std::vector<ErgTexture> Textures(size_t erg)
    {
        std::vector<ErgTexture> out;
        TexturesAtErg(Erg(erg), out);
        return out;
    }
    static std::vector<ErgConstantBuffer> Buffers(size_t erg)
    {
        std::vector<ErgConstantBuffer> out;
        ConstantBuffersAtErg(Erg(erg), out);
        return out;
    }

    static inline capture_test::ScratchDir* s_dir = nullptr;
    static inline DXFrameFile* s_frame = nullptr;
};

// One texture record as the host reads it.
struct Use
{
    uint64_t resource; // 0: no resource
    uint32_t viewKind, resourceKind, usage;
    bool operator==(const Use&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Use& u)
{
    return out << "{0x" << std::hex << u.resource << std::dec << " view " << u.viewKind << " kind "
               << u.resourceKind << " usage " << u.usage << "}";
}

std::vector<Use> Uses(const std::vector<ErgTexture>& records)
{
    std::vector<Use> uses;
    for (const ErgTexture& r : records)
        uses.push_back(
            {r.resource ? uint64_t{r.resource->ID()} : uint64_t{0}, r.viewKind, r.resourceKind, r.usage});
    return uses;
}

bool ZeroView(const ErgTexture& record)
{
    const decltype(record.view) zero{};
    return std::memcmp(&record.view, &zero, sizeof zero) == 0;
}

TEST_F(ErgQueries, TexturesOfEveryKindOfErg)
{
    const struct Case
    {
        size_t erg;
        int kind;
        std::vector<Use> uses;
    } cases[] = {
        // A table SRV read, then a written root UAV: resource kind 0 though its resource is committed.
        {0, 2, {{0x20, 1, 1, 1}, {0x23, 2, 0, 2}}},
        // A table SRV and a written table UAV.
        {1, 2, {{0x20, 1, 1, 1}, {0x21, 2, 1, 2}}},
        // A root SRV adds nothing.
        {2, 2, {{0x21, 2, 1, 2}}},
        // Indirect executions on the compute list: its bound UAV, then the argument buffer once when it is
        // also the count buffer, else both.
        {3, 2, {{0x21, 2, 1, 2}, {0x26, 0, 1, 4}}},
        {4, 2, {{0x21, 2, 1, 2}, {0x26, 0, 1, 4}, {0x27, 0, 1, 4}}},
        // A copy: source read first, destination written.
        {5, 6, {{0x25, 2, 1, 1}, {0x24, 2, 1, 2}}},
        // A buffer write has no copy parameters: two empty records.
        {6, 6, {{0, 2, 0, 1}, {0, 2, 0, 2}}},
        // An unordered-access clear writes the view's resource; a render-target clear lists nothing.
        {7, 0, {{0x21, 2, 1, 2}}},
        {8, 0, {}},
        // Two transitions; the aliasing barrier is not listed.
        {9, 9, {{0x24, 0, 1, 1}, {0x25, 0, 1, 1}}},
        // Shaders without resources.
        {10, 1, {}},
        // A swap chain's buffer read through a table: resource kind 0. The root signature was set again,
        // so the root UAV is unbound.
        {12, 2, {{0x29, 1, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "erg " << c.erg);
        EXPECT_EQ(Erg(c.erg)->Kind(), c.kind);
        EXPECT_EQ(Uses(Textures(c.erg)), c.uses);
    }
}

TEST_F(ErgQueries, ViewsOfTextureRecords)
{
    const auto table = Textures(1);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].view.srv.ViewDimension, D3D12_SRV_DIMENSION_BUFFER);
    EXPECT_EQ(table[0].view.srv.Buffer.NumElements, 256u);
    EXPECT_EQ(table[0].view.srv.Buffer.Flags, D3D12_BUFFER_SRV_FLAG_RAW);
    EXPECT_EQ(table[1].view.uav.ViewDimension, D3D12_UAV_DIMENSION_BUFFER);
    EXPECT_EQ(table[1].view.uav.Buffer.Flags, D3D12_BUFFER_UAV_FLAG_RAW);
    EXPECT_TRUE(ZeroView(Textures(0).at(1))); // a root UAV has no view

    // Whole-resource copies are of subresource 0: made-up two-dimensional views of mip 0.
    for (const ErgTexture& side : Textures(5))
    {
        EXPECT_EQ(side.view.uav.ViewDimension, D3D12_UAV_DIMENSION_TEXTURE2D);
        EXPECT_EQ(side.view.uav.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(side.view.uav.Texture2D.MipSlice, 0u);
    }
    for (size_t erg : {3, 6, 9})
        for (const ErgTexture& record : Textures(erg)) // all but the indirect executions' bound UAV
            EXPECT_TRUE((record.viewKind == 2 && record.resource) || ZeroView(record)) << "erg " << erg;
    // The clear's record carries the UAV's own description.
    const auto clear = Textures(7);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0].view.uav.ViewDimension, D3D12_UAV_DIMENSION_BUFFER);
    EXPECT_EQ(clear[0].view.uav.Buffer.NumElements, 256u);

    // Asked twice, the answer is appended twice.
    std::vector<ErgTexture> twice;
    TexturesAtErg(Erg(0), twice);
    TexturesAtErg(Erg(0), twice);
    EXPECT_EQ(Uses(twice),
              (std::vector<Use>{{0x20, 1, 1, 1}, {0x23, 2, 0, 2}, {0x20, 1, 1, 1}, {0x23, 2, 0, 2}}));
}

TEST_F(ErgQueries, ConstantBuffersFromTablesRootViewsAndRootConstants)
{
    struct Buffer
    {
        uint64_t resource, size, offset;
        bool operator==(const Buffer&) const = default;
    };
    const auto of = [](size_t erg)
    {
        std::vector<Buffer> out;
        for (const ErgConstantBuffer& b : Buffers(erg))
            out.push_back({b.resource ? uint64_t{b.resource->ID()} : uint64_t{0}, b.size, b.offset});
        return out;
    };
    // A root CBV reports the shader's used size (two 16-byte registers), a table CBV its view's size,
    // root constants an empty resource with the used size.
    EXPECT_EQ(of(0), (std::vector<Buffer>{{0x22, 32, 512}}));
    EXPECT_EQ(of(1), (std::vector<Buffer>{{0x22, 256, 0}}));
    EXPECT_EQ(of(2), (std::vector<Buffer>{{0, 32, 0}}));
    EXPECT_TRUE(of(10).empty()); // the draw's shaders use no constants
}

TEST_F(ErgQueries, ShadersOfDispatchesAndDraws)
{
    std::vector<ErgShader> shaders;
    ShadersAtErg(Erg(0), shaders);
    ASSERT_EQ(shaders.size(), 1u);
    EXPECT_EQ(shaders[0].type, 10u);
    EXPECT_EQ(shaders[0].ergIndex, 0u);
    EXPECT_EQ(shaders[0].callIndex, 6u);
    // The draw's list still has the compute state bound: compute first, then vertex and pixel.
    ShadersAtErg(Erg(10), shaders);
    ASSERT_EQ(shaders.size(), 4u);
    EXPECT_EQ(shaders[1].type, 10u);
    EXPECT_EQ(shaders[2].type, 1u);
    EXPECT_EQ(shaders[3].type, 8u);
    EXPECT_EQ(shaders[3].ergIndex, 10u);
    EXPECT_EQ(shaders[3].callIndex, 28u);
    for (const ErgShader& shader : shaders)
        EXPECT_FALSE(shader.code.empty());
    // A stage whose bytecode length is 0 is left out, though the state has its shader.
    const ErgLookup lookup = ErgLookup::ForQuery(Erg(11), "test");
    const D3D12GraphicsCommandList* list = lookup.CommandList();
    ASSERT_TRUE(list && list->GraphicsPipelineState());
    EXPECT_NE(list->GraphicsPipelineState()->PS(), nullptr);
    std::vector<ErgShader> indexed;
    ShadersAtErg(Erg(11), indexed);
    ASSERT_EQ(indexed.size(), 2u);
    EXPECT_EQ(indexed[0].type, 10u);
    EXPECT_EQ(indexed[1].type, 1u);
}

// What the shader query answers, told by its summaries without the code: the same shaders in the same order,
// each under the same language, with as many files and a listing exactly when the files hold one.
void ExpectSummariesAgree(const std::vector<ErgShader>& shaders,
                          const std::vector<ErgShaderSummary>& summaries, const std::vector<uint64_t>& ids)
{
    ASSERT_EQ(summaries.size(), shaders.size());
    for (size_t i = 0; i < shaders.size(); ++i)
    {
        SCOPED_TRACE(i);
        const ErgShader& s = shaders[i];
        const ErgShaderSummary& summary = summaries[i];
        bool listed = false;
        for (const auto& file : s.code)
            listed = listed || file.Text.find_first_not_of('\0') != std::string::npos;
        EXPECT_EQ(std::make_tuple(summary.ergIndex, summary.callIndex, summary.type, summary.language),
                  std::make_tuple(s.ergIndex, s.callIndex, s.type, s.language));
        EXPECT_EQ(summary.fileCount, s.code.size());
        EXPECT_EQ(summary.holdsListing, listed ? 1u : 0u);
        if (i < ids.size())
        {
            EXPECT_EQ(summary.shaderId, ids[i]);
        }
    }
}

TEST_F(ErgQueries, ShaderSummariesTellWhatTheShaderQueryAnswers)
{
    for (const uint64_t erg : {0, 10, 11})
    {
        SCOPED_TRACE(erg);
        std::vector<ErgShader> shaders;
        std::vector<ErgShaderSummary> summaries;
        EXPECT_EQ(ShadersAtErg(Erg(erg), shaders), kErgShadersOk);
        EXPECT_EQ(ShaderSummariesAtErg(Erg(erg), summaries), kErgShadersOk);
        ExpectSummariesAgree(shaders, summaries, {});
    }
    std::vector<ErgShaderSummary> none;
    EXPECT_EQ(ShaderSummariesAtErg(nullptr, none), kErgShadersFailed);
    EXPECT_TRUE(none.empty());
}

// How often the listings of the shaders below were made.
int g_listingsMade = 0;

// Shaders whose code takes each form a shader query meets: a listing made on demand (released by its keeper
// as another is made, so that asking for it makes it again), a listing of nothing but its terminator, source
// with text beside an empty listing, nothing the host reads. The summaries make no listing and say what the
// records say; the records make the released listing again.
TEST(ShaderSummaries, NeitherCopyNorMakeAListingAndTellWhatTheRecordsSay)
{
    const ShaderListing::Maker counted = [](const std::string& bytecode)
    {
        ++g_listingsMade;
        return "listing of " + bytecode;
    };
    const auto cache = std::make_shared<ListingCache>(1);
    const auto deferred = [&](const std::string& bytecode)
    {
        D3DShader shader(ShaderType::Pixel);
        shader.Id() = 0x4108;
        shader.DeferListing(ShaderCodeLanguage::Dxbc,
                            std::make_shared<const ShaderListing>(
                                bytecode, counted, ShaderListing::Keep(counted(bytecode)), cache));
        shader.Code()[ShaderCodeLanguage::Source].emplace_back();
        return shader;
    };
    std::vector<D3DShader> shaders;
    shaders.push_back(deferred("first"));
    const D3DShader second = deferred("second"); // the keeper now holds only this one's listing
    D3DShader terminator(ShaderType::Vertex);
    terminator.Code()[ShaderCodeLanguage::Dxbc].emplace_back().Text = std::string(1, '\0');
    shaders.push_back(terminator);
    D3DShader source(ShaderType::Compute);
    source.Code()[ShaderCodeLanguage::Source].push_back({"float4 main();", "main.hlsl", 0});
    source.Code()[ShaderCodeLanguage::Source].push_back({"", "empty.hlsl", 0});
    source.Code()[ShaderCodeLanguage::Dxbc].emplace_back();
    shaders.push_back(source);
    shaders.emplace_back(ShaderType::Geometry);
    g_listingsMade = 0;

    std::vector<ErgShaderSummary> summaries;
    for (const D3DShader& shader : shaders)
        summaries.push_back(_MakeShaderSummary(3, 7, &shader));
    EXPECT_EQ(g_listingsMade, 0);
    std::vector<ErgShader> records;
    std::vector<uint64_t> ids;
    for (const D3DShader& shader : shaders)
    {
        records.push_back(_MakeShaderEntry(3, 7, &shader));
        ids.push_back(shader.Id());
    }
    EXPECT_EQ(g_listingsMade, 1);
    ExpectSummariesAgree(records, summaries, ids);
    EXPECT_EQ(records[0].code.at(0).Text, "listing of first");
    EXPECT_EQ(records[3].language, 2048u);
}

TEST_F(ErgQueries, GeometryOfDrawsAndDispatches)
{
    ErgGeometry draw;
    draw.indexBufferId = 5; // a draw without index buffer leaves the index fields as the host set them
    draw.indexFormat = 77;
    EXPECT_EQ(GeometryAtErg(Erg(10), &draw), kErgGeometryOk);
    EXPECT_EQ(draw.topology, static_cast<uint32_t>(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP));
    ASSERT_NE(draw.inputLayout, nullptr);
    EXPECT_EQ(draw.inputLayout->NumElements, 1u);
    EXPECT_EQ(draw.indexBufferId, 5u);
    EXPECT_EQ(draw.indexFormat, 77u);
    EXPECT_EQ(draw.indexData.Size(), 0u);
    // Slot 0 is unset: a zero record before slot 1's bytes.
    ASSERT_EQ(draw.vertexBuffers.size(), 2u);
    EXPECT_EQ(draw.vertexBuffers[0].resourceId, 0u);
    EXPECT_EQ(draw.vertexBuffers[0].data.Size(), 0u);
    EXPECT_EQ(draw.vertexBuffers[0].stride, 0u);
    EXPECT_EQ(draw.vertexBuffers[1].resourceId, 0x28u);
    EXPECT_EQ(draw.vertexBuffers[1].data.Size(), 32u);
    EXPECT_EQ(draw.vertexBuffers[1].stride, 16u);
    EXPECT_EQ(draw.vertexBuffers[1].data.Begin()[0], 7u);

    // An index buffer the object map does not hold: topology and layout set, no vertex buffer listed.
    ErgGeometry indexed;
    EXPECT_EQ(GeometryAtErg(Erg(11), &indexed), kErgGeometryNoIndexResource);
    EXPECT_EQ(indexed.topology, static_cast<uint32_t>(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP));
    EXPECT_NE(indexed.inputLayout, nullptr);
    EXPECT_TRUE(indexed.vertexBuffers.empty());
    EXPECT_EQ(indexed.indexBufferId, 0u);

    // A dispatch: no graphics state, so no layout; nothing else is bound.
    ErgGeometry dispatch;
    EXPECT_EQ(GeometryAtErg(Erg(0), &dispatch), kErgGeometryOk);
    EXPECT_EQ(dispatch.inputLayout, nullptr);
    EXPECT_EQ(dispatch.topology, 0u);
    EXPECT_TRUE(dispatch.vertexBuffers.empty());
}

} // namespace
