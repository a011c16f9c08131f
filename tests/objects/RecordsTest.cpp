// Objects built from converted call messages, the way the state builder makes them.
#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>

#include <memory>
#include <string>

#include "capture/convert/Converters.h"
#include "objects/DescriptorTracker.h"
#include "vastel/D3D12CommandList.h"
#include "vastel/D3D12CommandSignature.h"
#include "vastel/D3DResource.h"

namespace vastel
{
namespace
{

namespace pd = serializer::proto::D3D12;
namespace args = serializer::D3D12;

// Builds a message from protobuf text format. A parse error is reported with the text but does not
// end the test, since fatal gtest assertions need a function returning void; the message is
// returned as far as it was filled. Fields the text leaves out keep their protobuf defaults, such
// as 0 for numbers.
template <typename Message> Message Parse(const std::string& text)
{
    Message message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
    return message;
}

// Owns what converted records point into, as the state builder and the loader do for a replay.
class FromRecords : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so nothing converted in one test is seen by
    // another.
    ObjectMap m_context;
    // Passed to every conversion below. It lives until the test body has ended, so the records and
    // the objects built from them can be read throughout the test.
    NativeArgsArena m_arena;
};

TEST_F(FromRecords, HeapAndViewsThroughTheTracker)
{
    // Enumerations are written as numbers in the field cast; 0 is the CBV, SRV and UAV heap type
    // checked below.
    const auto heapMessage = Parse<pd::ID3D12Device::CreateDescriptorHeap>(
        "_pdescriptorheapdesc { _type { cast: 0 } _numdescriptors: 8 } _self: 1");
    auto* heapArgs = new args::ID3D12Device::CreateDescriptorHeapArgs;
    serializer::ConvertCreateDescriptorHeapArgs(m_context, m_arena, heapMessage, *heapArgs);
    // The last three arguments are the CPU start, the GPU start and the size of one descriptor.
    // Eight descriptors of 32 bytes from 0x1000 put the CPU end at 0x1100.
    auto heap = std::make_shared<D3D12DescriptorHeap>(DXObjectID(40), 5, heapArgs, 0x1000, 0x9000, 32);
    EXPECT_EQ(heap->HeapType(), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    EXPECT_EQ(heap->CPUEndAddress(), 0x1000u + 8 * 32);

    // The destination is stored as a heap id and a byte offset. Offset 64 with 32-byte descriptors
    // is the third slot.
    const auto srvMessage = Parse<pd::ID3D12Device::CreateShaderResourceView>(
        "_presource: 77 _pdesc { _format { cast: 28 } } _destdescriptor { _resource: 40 _offset: 64 }");
    auto* srvArgs = new args::ID3D12Device::CreateShaderResourceViewArgs;
    serializer::ConvertCreateShaderResourceViewArgs(m_context, m_arena, srvMessage, *srvArgs);
    // The builder writes the view's resource id and the destination handle into the record.
    srvArgs->pResource = reinterpret_cast<ID3D12Resource*>(uintptr_t(srvMessage._presource()));
    // After conversion the handle holds just the offset, 64. Adding the heap's CPU start gives
    // 0x1040, the address under which the heap files the view below.
    srvArgs->DestDescriptor.ptr = heap->CPUStartAddress() + srvArgs->DestDescriptor.ptr;
    auto srv = std::make_shared<D3D12DescriptorSRV>(DXObjectID{}, 6, srvArgs);
    EXPECT_EQ(srv->Resource(), DXObjectID(77));
    // Ends the test on a null description, which the next line would dereference.
    ASSERT_NE(srv->Desc(), nullptr);
    EXPECT_EQ(srv->Desc()->Format, DXGI_FORMAT_R8G8B8A8_UNORM);

    DescriptorTracker tracker;
    // The heap is added before any descriptor, because the tracker has to know the heap's address
    // range to place a descriptor in it.
    tracker.AddHeap(heap);
    EXPECT_EQ(tracker.AddDescriptor(srv), 0);
    // Comparing the shared pointers shows that the heap holds this very view and not a copy of it.
    EXPECT_EQ(heap->CPUDescriptors().at(0x1040), srv);

    const auto cbvMessage = Parse<pd::ID3D12Device::CreateConstantBufferView>(
        "_pdesc { _bufferlocation { _resource: 12 _offset: 256 } _sizeinbytes: 256 } _destdescriptor { "
        "_offset: 96 }");
    auto* cbvArgs = new args::ID3D12Device::CreateConstantBufferViewArgs;
    serializer::ConvertCreateConstantBufferViewArgs(m_context, m_arena, cbvMessage, *cbvArgs);
    // The offset 96 becomes 0x1060, the slot after the shader resource view, so the two do not
    // replace each other.
    cbvArgs->DestDescriptor.ptr += heap->CPUStartAddress();
    // The buffer's resource id, 12, and the offset into it, 256, are passed separately from the
    // record and repeat what the message says under _bufferlocation.
    auto cbv = std::make_shared<D3D12DescriptorCBV>(DXObjectID{}, DXObjectID(12), 256, 7, cbvArgs);
    EXPECT_EQ(cbv->Desc()->SizeInBytes, 256u);
    EXPECT_EQ(tracker.AddDescriptor(cbv), 0);

    // This message names no destination, and the sampler is not given to the tracker; only its
    // description is checked.
    const auto samplerMessage = Parse<pd::ID3D12Device::CreateSampler>("_pdesc { _maxanisotropy: 8 }");
    auto* samplerArgs = new args::ID3D12Device::CreateSamplerArgs;
    serializer::ConvertCreateSamplerArgs(m_context, m_arena, samplerMessage, *samplerArgs);
    const D3D12DescriptorSampler sampler(DXObjectID{}, 8, samplerArgs);
    EXPECT_EQ(sampler.Desc()->MaxAnisotropy, 8u);

    // Copying a heap copies its descriptor map. It has two entries, the shader resource view at
    // 0x1040 and the constant buffer view at 0x1060, since the sampler was not added.
    const D3D12DescriptorHeap version(*heap);
    EXPECT_EQ(version.CPUDescriptors().size(), 2u);
    EXPECT_EQ(version.CPUDescriptors().at(0x1040)->Resource(), DXObjectID(77));
}

TEST_F(FromRecords, RenderTargetAndDepthStencilViews)
{
    const auto rtvMessage = Parse<pd::ID3D12Device::CreateRenderTargetView>(
        "_presource: 5 _pdesc { _format { cast: 28 } _viewdimension { cast: 4 } } _destdescriptor { _offset: "
        "32 }");
    args::ID3D12Device::CreateRenderTargetViewArgs rtvArgs;
    serializer::ConvertCreateRenderTargetViewArgs(m_context, m_arena, rtvMessage, rtvArgs);
    // The resource id is a separate argument here; it is not written into the record's pResource
    // as it was for the shader resource view.
    const D3DDescriptorRTV rtv(DXObjectID{}, 3, DXObjectID(5), &rtvArgs);
    // The handle was not moved to a heap's start in this test, so it is still the plain offset
    // from the message.
    EXPECT_EQ(rtv.CPUHandleAddress(), 32u);
    ASSERT_NE(rtv.Desc(), nullptr);
    EXPECT_EQ(rtv.Desc()->ViewDimension, 4u);

    // A single-sampled 64 by 64 two-dimensional texture with one mip level. Format 40 is
    // DXGI_FORMAT_D32_FLOAT, which the depth view below takes over.
    const auto resourceMessage = Parse<pd::ID3D12Device::CreateCommittedResource>(
        "_pheapproperties { _type { cast: 1 } } _pdesc { _dimension { cast: 3 } _width: 64 _height: 64 "
        "_depthorarraysize: 1 _miplevels: 1 _format { cast: 40 } _sampledesc { _count: 1 } }");
    args::ID3D12Device::CreateCommittedResourceArgs resourceArgs;
    serializer::ConvertCreateCommittedResourceArgs(m_context, m_arena, resourceMessage, resourceArgs);
    const D3D12CommittedResource depth(DXObjectID(9), 2, resourceArgs, Qor::ByteView());
    EXPECT_EQ(depth.Desc().Dimension, 3u);
    EXPECT_EQ(depth.Desc().Width, 64u);
    EXPECT_EQ(depth.HeapProperties().Type, D3D12_HEAP_TYPE_DEFAULT);

    // There is no _pdesc here, which in D3D12 means a null description and a default view of the
    // resource.
    const auto dsvMessage =
        Parse<pd::ID3D12Device::CreateDepthStencilView>("_presource: 9 _destdescriptor { _offset: 64 }");
    args::ID3D12Device::CreateDepthStencilViewArgs dsvArgs;
    serializer::ConvertCreateDepthStencilViewArgs(m_context, m_arena, dsvMessage, dsvArgs);
    // The view gets the resource object itself and not just its id, because the missing
    // description has to be worked out from the resource.
    const D3DDescriptorDSV dsv(DXObjectID{}, 4, &depth, &dsvArgs);
    EXPECT_EQ(dsv.Desc().ViewDimension, 4u);
    // The message gives no format, so 40 can only come from the depth resource.
    EXPECT_EQ(dsv.Desc().Format, 40u);
    EXPECT_EQ(dsv.Resource(), DXObjectID(9));
    // Records that the description came from the resource and not from the call's arguments.
    EXPECT_FALSE(dsv.IsDescInitFromArgs());
}

TEST_F(FromRecords, PipelineStatesFromBothDescriptionForms)
{
    // Only the second depth-stencil form has a depth bounds flag, so setting it also shows that
    // this form goes through conversion into the stream.
    const auto streamMessage = Parse<pd::ID3D12Device2::CreatePipelineState>(
        "_pdesc { _vs { _pshaderbytecode: \"DXBC\" _bytecodelength: 4 } _ps { _pshaderbytecode: \"DXBC\" "
        "_bytecodelength: 4 } _depthstencilstate1 { _depthboundstestenable: 1 } }");
    args::ID3D12Device2::CreatePipelineStateArgs streamArgs;
    serializer::ConvertCreatePipelineStateArgs(m_context, m_arena, streamMessage, streamArgs);
    // The state is given the whole record and picks out the description itself; the record's type
    // decides that it is read as a stream.
    const D3D12GraphicsPipelineState fromStream(DXObjectID(20), 1, streamArgs);
    EXPECT_EQ(fromStream.Type(), DXObject::DXObjectType::StreamPipelineState);
    EXPECT_EQ(fromStream.Desc().VS.BytecodeLength, 4u);
    EXPECT_EQ(fromStream.Desc().PS.BytecodeLength, 4u);
    EXPECT_TRUE(fromStream.DepthBoundTestEnabled());

    // The same call creates compute states as well. What differs is the shader in the stream, and
    // the caller chooses the matching state class.
    const auto computeStream = Parse<pd::ID3D12Device2::CreatePipelineState>(
        "_pdesc { _cs { _pshaderbytecode: \"DXIL\" _bytecodelength: 4 } }");
    args::ID3D12Device2::CreatePipelineStateArgs computeArgs;
    serializer::ConvertCreatePipelineStateArgs(m_context, m_arena, computeStream, computeArgs);
    const D3D12ComputePipelineState compute(DXObjectID(21), 1, computeArgs);
    EXPECT_EQ(compute.Type(), DXObject::DXObjectType::StreamPipelineState);
    EXPECT_EQ(compute.Desc().CS.BytecodeLength, 4u);

    const auto plainMessage = Parse<pd::ID3D12Device::CreateGraphicsPipelineState>(
        "_pdesc { _vs { _pshaderbytecode: \"DXBC\" _bytecodelength: 4 } _numrendertargets: 2 }");
    args::ID3D12Device::CreateGraphicsPipelineStateArgs plainArgs;
    serializer::ConvertCreateGraphicsPipelineStateArgs(m_context, m_arena, plainMessage, plainArgs);
    const D3D12GraphicsPipelineState plain(DXObjectID(22), 1, plainArgs);
    EXPECT_EQ(plain.Type(), DXObject::DXObjectType::GraphicsPipelineState);
    EXPECT_EQ(plain.Desc().NumRenderTargets, 2u);
    // The plain graphics description holds the first depth-stencil form, which has no depth bounds
    // flag.
    EXPECT_FALSE(plain.DepthBoundTestEnabled());
}

TEST_F(FromRecords, CapturedStreamWithBothDepthStencilFormsKeepsEverySubobject)
{
    // The capture carries both depth-stencil forms; what follows them in the stream must survive.
    const auto message = Parse<pd::ID3D12Device2::CreatePipelineState>(
        "_pdesc { _vs { _bytecodelength: 4 } _depthstencilstate { _depthenable: 0 } "
        "_depthstencilstate1 { _depthenable: 1 _depthboundstestenable: 1 } "
        "_rtformatarray { _rtformats { cast: 28 } _numrendertargets: 1 } _dsvformat { cast: 40 } "
        "_sampledesc { _count: 4 } _flags { cast: 1 } }");
    args::ID3D12Device2::CreatePipelineStateArgs streamArgs;
    serializer::ConvertCreatePipelineStateArgs(m_context, m_arena, message, streamArgs);
    const D3D12GraphicsPipelineState state(DXObjectID(20), 1, streamArgs);
    EXPECT_TRUE(state.DepthBoundTestEnabled());
    // The two forms disagree on _depthenable, 0 in the first and 1 in the second, so TRUE shows
    // that the second one was kept.
    EXPECT_TRUE(state.Desc().DepthStencilState.DepthEnable);
    // The formats, sample description and flags come after the depth-stencil pair, so these values
    // are lost if parsing stops there.
    EXPECT_EQ(state.Desc().NumRenderTargets, 1u);
    EXPECT_EQ(state.Desc().RTVFormats[0], DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(state.Desc().DSVFormat, DXGI_FORMAT_D32_FLOAT);
    EXPECT_EQ(state.Desc().SampleDesc.Count, 4u);
    EXPECT_EQ(state.Desc().Flags, D3D12_PIPELINE_STATE_FLAG_TOOL_DEBUG);
}

TEST_F(FromRecords, CommandListAndCommandSignature)
{
    // Type 1 is D3D12_COMMAND_LIST_TYPE_BUNDLE, which is what IsBundle has to recognize.
    const auto listMessage =
        Parse<pd::ID3D12Device::CreateCommandList>("_type { cast: 1 } _ppcommandlist: 1");
    args::ID3D12Device::CreateCommandListArgs listArgs;
    serializer::ConvertCreateCommandListArgs(m_context, m_arena, listMessage, listArgs);
    const D3D12GraphicsCommandList bundle(DXObjectID(30), 2, listArgs);
    EXPECT_TRUE(bundle.IsBundle());
    // Nothing has been recorded into the list yet, so it belongs to no API group.
    EXPECT_EQ(bundle.GetApiGroup(), ApiGroup::None);

    // Argument type 1 is an indexed draw, whose arguments are five 32-bit values; that gives the
    // stride of 20 bytes.
    const auto signatureMessage = Parse<pd::ID3D12Device::CreateCommandSignature>(
        "_pdesc { _bytestride: 20 _numargumentdescs: 1 _pargumentdescs { _type { cast: 1 } } } "
        "_prootsignature: 0");
    args::ID3D12Device::CreateCommandSignatureArgs signatureArgs;
    serializer::ConvertCreateCommandSignatureArgs(m_context, m_arena, signatureMessage, signatureArgs);
    // The root signature is passed as an id beside the record. The message has 0, which is equal
    // to a default-constructed id and stands for no root signature.
    const D3D12CommandSignature signature(DXObjectID(31), 3, DXObjectID(signatureMessage._prootsignature()),
                                          signatureArgs);
    EXPECT_EQ(signature.GetRootSignature(), DXObjectID{});
    EXPECT_EQ(signature.GetDesc().ByteStride, 20u);
    EXPECT_EQ(signature.GetDesc().NumArgumentDescs, 1u);
    EXPECT_EQ(signature.GetDesc().pArgumentDescs[0].Type, D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED);
}

TEST_F(FromRecords, RootSignatureFromTheDecodedDescriptionResolvesATable)
{
    // Parameter 0 is a table visible to all stages, with two shader resource descriptors from
    // register 0 and then one UAV at register 3. Offset 4294967295 is
    // D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND, so the UAV range starts where the first range ends.
    // Parameter 1 is a root constant buffer view at register 1, visible to the pixel stage.
    const auto message = Parse<pd::ID3D12Device::CreateRootSignature>(
        "_numrootparameters: 2 "
        "_prootparameters { _parametertype { cast: 0 } _shadervisibility { cast: 0 } _descriptortable { "
        "  _numdescriptorranges: 2 "
        "  _pdescriptorranges { _rangetype { cast: 0 } _numdescriptors: 2 "
        "_offsetindescriptorsfromtablestart: 0 } "
        "  _pdescriptorranges { _rangetype { cast: 1 } _numdescriptors: 1 _baseshaderregister: 3 "
        "                       _offsetindescriptorsfromtablestart: 4294967295 } } } "
        "_prootparameters { _parametertype { cast: 2 } _shadervisibility { cast: 5 } _descriptor { "
        "_shaderregister: 1 } } "
        "_self: 3");
    D3D12_ROOT_SIGNATURE_DESC decoded{};
    serializer::ConvertDecodedRootSignature(m_context, m_arena, message, decoded);
    const auto signature = std::make_shared<D3D12RootSignature>(
        DXObjectID(60), 4, d3d_utilities::RootSignatureDesc(decoded), DXObjectID(message._self()));
    // Ends the test if a parameter is missing, because the next line indexes the second one.
    ASSERT_EQ(signature->Description().Parameters().size(), 2u);
    EXPECT_EQ(signature->Description().Parameters()[1].Descriptor.ShaderRegister, 1u);

    D3DShader pixel(ShaderType::Pixel);
    // The shader's declared ranges mirror the table: two registers from 0, the default base, and
    // one UAV at register 3. The constant buffer at register 1 is deliberately not declared, which
    // the last check relies on.
    ShaderRegisterDescription textures;
    textures.Kind = 1;
    textures.RegisterCount = 2;
    ShaderRegisterDescription uav;
    uav.Kind = 2;
    uav.BaseRegister = 3;
    uav.RegisterCount = 1;
    pixel.RegisterRanges() = {textures, uav};
    const uint8_t code[4] = {};
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.PS = {code, sizeof(code)};
    auto pipeline = std::make_shared<D3D12GraphicsPipelineState>(DXObjectID(61), 4, &desc);
    // The description carries bytecode only, so the shader with its register ranges is attached by
    // hand before the list resolves anything.
    pipeline->PS() = &pixel;

    D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 8,
                                        D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    // This constructor takes a shared description instead of a call record. CPU addresses start at
    // 0x1000 and GPU addresses at 0x8000, so slot n is at 0x1000 + 32n and at 0x8000 + 32n.
    auto heap = std::make_shared<D3D12DescriptorHeap>(
        DXObjectID(62), 4, std::make_shared<const D3D12_DESCRIPTOR_HEAP_DESC>(heapDesc), 0x1000, 0x8000, 32);
    // Fills slots 0 to 2 with views of resources 90, 91 and 92, writing straight into the heap's
    // map without a tracker.
    for (uint64_t i = 0; i < 3; ++i)
    {
        auto* view = new args::ID3D12Device::CreateShaderResourceViewArgs;
        view->pResource = reinterpret_cast<ID3D12Resource*>(uintptr_t(90 + i));
        view->DestDescriptor.ptr = 0x1000 + i * 32;
        heap->CPUDescriptors()[0x1000 + i * 32] = std::make_shared<D3D12DescriptorSRV>(DXObjectID{}, 5, view);
    }
    auto* uavArgs = new args::ID3D12Device::CreateUnorderedAccessViewArgs;
    uavArgs->pResource = reinterpret_cast<ID3D12Resource*>(uintptr_t(99));
    uavArgs->DestDescriptor.ptr = 0x1000 + 2 * 32;
    // Replaces the view of resource 92 in slot 2. If the table resolved to a stale or wrong slot,
    // the third parameter would not be 99.
    heap->CPUDescriptors()[0x1040] = std::make_shared<D3D12DescriptorUAV>(DXObjectID{}, 5, uavArgs);

    D3D12GraphicsCommandList list(DXObjectID(63), 4, D3D12_COMMAND_LIST_TYPE_DIRECT);
    list.SetGraphicsPipelineState(pipeline);
    list.SetGraphicsRootSignature(signature);
    // Binds root parameter 0 by hand. The handle is a GPU address equal to the heap's GPU start,
    // so the table begins at slot 0; the heap is needed to get from there to the CPU-addressed
    // map.
    auto& table = list.GraphicsRootSignatureBindings()[0];
    table.Type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    table.TableHandle = 0x8000;
    table.Heap = heap;
    list.ParseDescriptors(false, signature.get(), nullptr);

    // t0 and t1 from the first range; the appended UAV range starts at the third descriptor.
    ASSERT_EQ(list.GetShaderParameters().size(), 3u);
    EXPECT_EQ(list.GetShaderParameters()[0].Resource, DXObjectID(90));
    EXPECT_EQ(list.GetShaderParameters()[1].Resource, DXObjectID(91));
    // The first range covers offsets 0 and 1, so the appended range begins at offset 2: GPU
    // address 0x8040, the slot at CPU address 0x1040.
    EXPECT_EQ(list.GetShaderParameters()[2].Resource, DXObjectID(99));
    EXPECT_EQ(list.GetShaderParameters()[2].Register, 3u);
    EXPECT_EQ(list.GetShaderParameters()[2].ParameterKind, ShaderParameter::TableUAV);
    // The root CBV is visible to the pixel stage only, which declares no constant buffer.
    EXPECT_TRUE(list.GetUsedRootParameters().empty());
}

} // namespace
} // namespace vastel
