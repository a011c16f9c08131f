// Converters of pipeline-state, command-list and command-signature creation and their descriptions.
#include "capture/convert/ConvertHelpers.h"

namespace serializer
{

using namespace convert_detail;

namespace
{

void ConvertSODeclarationEntry(vastel::ObjectMap&, NativeArgsArena&,
                               const pd::PROTO_D3D12_SO_DECLARATION_ENTRY& m, D3D12_SO_DECLARATION_ENTRY& d)
{
    d.Stream = m._stream();
    d.SemanticName = InPlace(m.has__semanticname(), m._semanticname());
    d.SemanticIndex = m._semanticindex();
    d.StartComponent = static_cast<BYTE>(m._startcomponent());
    d.ComponentCount = static_cast<BYTE>(m._componentcount());
    d.OutputSlot = static_cast<BYTE>(m._outputslot());
}

void ConvertInputElement(vastel::ObjectMap&, NativeArgsArena&, const pd::PROTO_D3D12_INPUT_ELEMENT_DESC& m,
                         D3D12_INPUT_ELEMENT_DESC& d)
{
    d.SemanticName = InPlace(m.has__semanticname(), m._semanticname());
    d.SemanticIndex = m._semanticindex();
    GetEnumValue(m._format(), d.Format);
    d.InputSlot = m._inputslot();
    d.AlignedByteOffset = m._alignedbyteoffset();
    GetEnumValue(m._inputslotclass(), d.InputSlotClass);
    d.InstanceDataStepRate = m._instancedatasteprate();
}

void ConvertRenderTargetBlend(const pd::PROTO_D3D12_RENDER_TARGET_BLEND_DESC& m,
                              D3D12_RENDER_TARGET_BLEND_DESC& d)
{
    d.BlendEnable = m._blendenable();
    d.LogicOpEnable = m._logicopenable();
    GetEnumValue(m._srcblend(), d.SrcBlend);
    GetEnumValue(m._destblend(), d.DestBlend);
    GetEnumValue(m._blendop(), d.BlendOp);
    GetEnumValue(m._srcblendalpha(), d.SrcBlendAlpha);
    GetEnumValue(m._destblendalpha(), d.DestBlendAlpha);
    GetEnumValue(m._blendopalpha(), d.BlendOpAlpha);
    GetEnumValue(m._logicop(), d.LogicOp);
    d.RenderTargetWriteMask = static_cast<UINT8>(m._rendertargetwritemask());
}

void ConvertViewInstanceLocation(vastel::ObjectMap&, NativeArgsArena&,
                                 const pd::PROTO_D3D12_VIEW_INSTANCE_LOCATION& m,
                                 D3D12_VIEW_INSTANCE_LOCATION& d)
{
    d.ViewportArrayIndex = m._viewportarrayindex();
    d.RenderTargetArrayIndex = m._rendertargetarrayindex();
}

// The shared form of shader bytecode and cached blobs: bytes in place, length at most the bytes.
template <class Native>
void ConvertBlob(bool present, const std::string& bytes, uint64_t captured, Native& destination,
                 const void* Native::*pointer, SIZE_T Native::*length, const char* what)
{
    destination.*pointer = InPlace(present, bytes);
    destination.*length = CheckedSize<SIZE_T>(captured, present, bytes, what);
}

} // namespace

int ConvertD3D12_SHADER_BYTECODE(vastel::ObjectMap&, NativeArgsArena&,
                                 const pd::PROTO_D3D12_SHADER_BYTECODE& message,
                                 D3D12_SHADER_BYTECODE& destination)
{
    ConvertBlob(message.has__pshaderbytecode(), message._pshaderbytecode(), message._bytecodelength(),
                destination, &D3D12_SHADER_BYTECODE::pShaderBytecode, &D3D12_SHADER_BYTECODE::BytecodeLength,
                "D3D12_SHADER_BYTECODE BytecodeLength");
    return 0;
}

int ConvertD3D12_SHADER_BYTECODE(vastel::ObjectMap&, NativeArgsArena&,
                                 const pd::PROTO_D3D12_CACHED_PIPELINE_STATE& message,
                                 D3D12_CACHED_PIPELINE_STATE& destination)
{
    ConvertBlob(message.has__pcachedblob(), message._pcachedblob(), message._cachedblobsizeinbytes(),
                destination, &D3D12_CACHED_PIPELINE_STATE::pCachedBlob,
                &D3D12_CACHED_PIPELINE_STATE::CachedBlobSizeInBytes,
                "D3D12_CACHED_PIPELINE_STATE CachedBlobSizeInBytes");
    return 0;
}

int ConvertD3D12_STREAM_OUTPUT_DESC(vastel::ObjectMap& context, NativeArgsArena& arena,
                                    const pd::PROTO_D3D12_STREAM_OUTPUT_DESC& message,
                                    D3D12_STREAM_OUTPUT_DESC& destination)
{
    destination.pSODeclaration = NewConvertedArray<D3D12_SO_DECLARATION_ENTRY>(
        context, arena, message._psodeclaration(), ConvertSODeclarationEntry);
    destination.NumEntries = CheckedCount<UINT>(message._numentries(), message._psodeclaration_size(),
                                                "D3D12_STREAM_OUTPUT_DESC NumEntries");
    destination.pBufferStrides = NewScalarArray<UINT>(arena, message._pbufferstrides());
    destination.NumStrides = CheckedCount<UINT>(message._numstrides(), message._pbufferstrides_size(),
                                                "D3D12_STREAM_OUTPUT_DESC NumStrides");
    destination.RasterizedStream = message._rasterizedstream();
    return 0;
}

int ConvertD3D12_BLEND_DESC(vastel::ObjectMap&, NativeArgsArena&, const pd::PROTO_D3D12_BLEND_DESC& message,
                            D3D12_BLEND_DESC& destination)
{
    destination.AlphaToCoverageEnable = message._alphatocoverageenable();
    destination.IndependentBlendEnable = message._independentblendenable();
    const int count = FixedCount(message._rendertarget_size(), 8, "D3D12_BLEND_DESC RenderTarget");
    for (int i = 0; i < count; ++i)
    {
        ConvertRenderTargetBlend(message._rendertarget(i), destination.RenderTarget[i]);
    }
    return 0;
}

int ConvertD3D12_RASTERIZER_DESC(vastel::ObjectMap&, NativeArgsArena&,
                                 const pd::PROTO_D3D12_RASTERIZER_DESC& message,
                                 D3D12_RASTERIZER_DESC& destination)
{
    GetEnumValue(message._fillmode(), destination.FillMode);
    GetEnumValue(message._cullmode(), destination.CullMode);
    destination.FrontCounterClockwise = message._frontcounterclockwise();
    destination.DepthBias = message._depthbias();
    destination.DepthBiasClamp = message._depthbiasclamp();
    destination.SlopeScaledDepthBias = message._slopescaleddepthbias();
    destination.DepthClipEnable = message._depthclipenable();
    destination.MultisampleEnable = message._multisampleenable();
    destination.AntialiasedLineEnable = message._antialiasedlineenable();
    destination.ForcedSampleCount = message._forcedsamplecount();
    GetEnumValue(message._conservativeraster(), destination.ConservativeRaster);
    return 0;
}

int ConvertD3D12_DEPTH_STENCILOP_DESC(vastel::ObjectMap&, NativeArgsArena&,
                                      const pd::PROTO_D3D12_DEPTH_STENCILOP_DESC& message,
                                      D3D12_DEPTH_STENCILOP_DESC& destination)
{
    GetEnumValue(message._stencilfailop(), destination.StencilFailOp);
    GetEnumValue(message._stencildepthfailop(), destination.StencilDepthFailOp);
    GetEnumValue(message._stencilpassop(), destination.StencilPassOp);
    GetEnumValue(message._stencilfunc(), destination.StencilFunc);
    return 0;
}

namespace
{

template <class Message, class Native>
void ConvertDepthStencilCommon(vastel::ObjectMap& context, NativeArgsArena& arena, const Message& message,
                               Native& destination)
{
    destination.DepthEnable = message._depthenable();
    GetEnumValue(message._depthwritemask(), destination.DepthWriteMask);
    GetEnumValue(message._depthfunc(), destination.DepthFunc);
    destination.StencilEnable = message._stencilenable();
    destination.StencilReadMask = static_cast<UINT8>(message._stencilreadmask());
    destination.StencilWriteMask = static_cast<UINT8>(message._stencilwritemask());
    ConvertD3D12_DEPTH_STENCILOP_DESC(context, arena, message._frontface(), destination.FrontFace);
    ConvertD3D12_DEPTH_STENCILOP_DESC(context, arena, message._backface(), destination.BackFace);
}

} // namespace

int ConvertD3D12_DEPTH_STENCIL_DESC(vastel::ObjectMap& context, NativeArgsArena& arena,
                                    const pd::PROTO_D3D12_DEPTH_STENCIL_DESC& message,
                                    D3D12_DEPTH_STENCIL_DESC& destination)
{
    ConvertDepthStencilCommon(context, arena, message, destination);
    return 0;
}

int ConvertD3D12_DEPTH_STENCIL_DESC1(vastel::ObjectMap& context, NativeArgsArena& arena,
                                     const pd::PROTO_D3D12_DEPTH_STENCIL_DESC1& message,
                                     D3D12_DEPTH_STENCIL_DESC1& destination)
{
    ConvertDepthStencilCommon(context, arena, message, destination);
    destination.DepthBoundsTestEnable = message._depthboundstestenable();
    return 0;
}

int ConvertD3D12_INPUT_LAYOUT_DESC(vastel::ObjectMap& context, NativeArgsArena& arena,
                                   const pd::PROTO_D3D12_INPUT_LAYOUT_DESC& message,
                                   D3D12_INPUT_LAYOUT_DESC& destination)
{
    destination.pInputElementDescs = NewConvertedArray<D3D12_INPUT_ELEMENT_DESC>(
        context, arena, message._pinputelementdescs(), ConvertInputElement);
    destination.NumElements = CheckedCount<UINT>(message._numelements(), message._pinputelementdescs_size(),
                                                 "D3D12_INPUT_LAYOUT_DESC NumElements");
    return 0;
}

int ConvertD3D12_RT_FORMAT_ARRAY(vastel::ObjectMap&, NativeArgsArena&,
                                 const pd::PROTO_D3D12_RT_FORMAT_ARRAY& message,
                                 D3D12_RT_FORMAT_ARRAY& destination)
{
    const int count = FixedCount(message._rtformats_size(), 8, "D3D12_RT_FORMAT_ARRAY RTFormats");
    for (int i = 0; i < count; ++i)
    {
        GetEnumValue(message._rtformats(i), destination.RTFormats[i]);
    }
    destination.NumRenderTargets =
        CheckedCount<UINT>(message._numrendertargets(), 8, "D3D12_RT_FORMAT_ARRAY NumRenderTargets");
    return 0;
}

int ConvertD3D12_VIEW_INSTANCING_DESC(vastel::ObjectMap& context, NativeArgsArena& arena,
                                      const pd::PROTO_D3D12_VIEW_INSTANCING_DESC& message,
                                      D3D12_VIEW_INSTANCING_DESC& destination)
{
    destination.pViewInstanceLocations = NewConvertedArray<D3D12_VIEW_INSTANCE_LOCATION>(
        context, arena, message._pviewinstancelocations(), ConvertViewInstanceLocation);
    destination.ViewInstanceCount =
        CheckedCount<UINT>(message._viewinstancecount(), message._pviewinstancelocations_size(),
                           "D3D12_VIEW_INSTANCING_DESC ViewInstanceCount");
    GetEnumValue(message._flags(), destination.Flags);
    return 0;
}

int ConvertD3D12_GRAPHICS_PIPELINE_STATE_DESC(vastel::ObjectMap& context, NativeArgsArena& arena,
                                              const pd::PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC& message,
                                              D3D12_GRAPHICS_PIPELINE_STATE_DESC& destination)
{
    destination.pRootSignature = FindObject<ID3D12RootSignature>(context, message._prootsignature());
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._vs(), destination.VS);
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._ps(), destination.PS);
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._ds(), destination.DS);
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._hs(), destination.HS);
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._gs(), destination.GS);
    ConvertD3D12_STREAM_OUTPUT_DESC(context, arena, message._streamoutput(), destination.StreamOutput);
    ConvertD3D12_BLEND_DESC(context, arena, message._blendstate(), destination.BlendState);
    destination.SampleMask = message._samplemask();
    ConvertD3D12_RASTERIZER_DESC(context, arena, message._rasterizerstate(), destination.RasterizerState);
    ConvertD3D12_DEPTH_STENCIL_DESC(context, arena, message._depthstencilstate(),
                                    destination.DepthStencilState);
    ConvertD3D12_INPUT_LAYOUT_DESC(context, arena, message._inputlayout(), destination.InputLayout);
    GetEnumValue(message._ibstripcutvalue(), destination.IBStripCutValue);
    GetEnumValue(message._primitivetopologytype(), destination.PrimitiveTopologyType);
    destination.NumRenderTargets = CheckedCount<UINT>(message._numrendertargets(), 8,
                                                      "D3D12_GRAPHICS_PIPELINE_STATE_DESC NumRenderTargets");
    const int formats =
        FixedCount(message._rtvformats_size(), 8, "D3D12_GRAPHICS_PIPELINE_STATE_DESC RTVFormats");
    for (int i = 0; i < formats; ++i)
    {
        GetEnumValue(message._rtvformats(i), destination.RTVFormats[i]);
    }
    GetEnumValue(message._dsvformat(), destination.DSVFormat);
    ConvertDXGI_SAMPLE_DESC(context, arena, message._sampledesc(), destination.SampleDesc);
    destination.NodeMask = message._nodemask();
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._cachedpso(), destination.CachedPSO);
    GetEnumValue(message._flags(), destination.Flags);
    return 0;
}

int ConvertD3D12_COMPUTE_PIPELINE_STATE_DESC(vastel::ObjectMap& context, NativeArgsArena& arena,
                                             const pd::PROTO_D3D12_COMPUTE_PIPELINE_STATE_DESC& message,
                                             D3D12_COMPUTE_PIPELINE_STATE_DESC& destination)
{
    destination.pRootSignature = FindObject<ID3D12RootSignature>(context, message._prootsignature());
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._cs(), destination.CS);
    destination.NodeMask = message._nodemask();
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._cachedpso(), destination.CachedPSO);
    GetEnumValue(message._flags(), destination.Flags);
    return 0;
}

int ConvertD3D12_INDIRECT_ARGUMENT_DESC(vastel::ObjectMap&, NativeArgsArena&,
                                        const pd::PROTO_D3D12_INDIRECT_ARGUMENT_DESC& message,
                                        D3D12_INDIRECT_ARGUMENT_DESC& destination)
{
    GetEnumValue(message._type(), destination.Type);
    // The argument's members are fields of the message itself.
    SelectMember(message, destination,
                 [](const auto& from, auto& to)
                 {
                     if constexpr (requires { to.Slot; })
                     {
                         to.Slot = from._slot();
                     }
                     else
                     {
                         to.RootParameterIndex = from._rootparameterindex();
                         if constexpr (requires { to.Num32BitValuesToSet; })
                         {
                             to.DestOffsetIn32BitValues = from._destoffsetin32bitvalues();
                             to.Num32BitValuesToSet = from._num32bitvaluestoset();
                         }
                     }
                 });
    return 0;
}

int ConvertD3D12_COMMAND_SIGNATURE_DESC(vastel::ObjectMap& context, NativeArgsArena& arena,
                                        const pd::PROTO_D3D12_COMMAND_SIGNATURE_DESC& message,
                                        D3D12_COMMAND_SIGNATURE_DESC& destination)
{
    destination.ByteStride = message._bytestride();
    destination.pArgumentDescs = NewConvertedArray<D3D12_INDIRECT_ARGUMENT_DESC>(
        context, arena, message._pargumentdescs(), VASTEL_CONVERTER(ConvertD3D12_INDIRECT_ARGUMENT_DESC));
    destination.NumArgumentDescs =
        CheckedCount<UINT>(message._numargumentdescs(), message._pargumentdescs_size(),
                           "D3D12_COMMAND_SIGNATURE_DESC NumArgumentDescs");
    destination.NodeMask = message._nodemask();
    return 0;
}

int ConvertCreateGraphicsPipelineStateArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                           const pd::ID3D12Device::CreateGraphicsPipelineState& message,
                                           D3D12::ID3D12Device::CreateGraphicsPipelineStateArgs& args)
{
    ConvertPipelineCreation<D3D12_GRAPHICS_PIPELINE_STATE_DESC>(
        context, arena, message, args, VASTEL_CONVERTER(ConvertD3D12_GRAPHICS_PIPELINE_STATE_DESC));
    return 0;
}

int ConvertCreateComputePipelineStateArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                          const pd::ID3D12Device::CreateComputePipelineState& message,
                                          D3D12::ID3D12Device::CreateComputePipelineStateArgs& args)
{
    ConvertPipelineCreation<D3D12_COMPUTE_PIPELINE_STATE_DESC>(
        context, arena, message, args, VASTEL_CONVERTER(ConvertD3D12_COMPUTE_PIPELINE_STATE_DESC));
    return 0;
}

int ConvertLoadGraphicsPipelineArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                    const pd::ID3D12PipelineLibrary::LoadGraphicsPipeline& message,
                                    D3D12::ID3D12PipelineLibrary::LoadGraphicsPipelineArgs& args)
{
    ConvertPipelineCreation<D3D12_GRAPHICS_PIPELINE_STATE_DESC>(
        context, arena, message, args, VASTEL_CONVERTER(ConvertD3D12_GRAPHICS_PIPELINE_STATE_DESC));
    return 0;
}

int ConvertLoadComputePipelineArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                   const pd::ID3D12PipelineLibrary::LoadComputePipeline& message,
                                   D3D12::ID3D12PipelineLibrary::LoadComputePipelineArgs& args)
{
    ConvertPipelineCreation<D3D12_COMPUTE_PIPELINE_STATE_DESC>(
        context, arena, message, args, VASTEL_CONVERTER(ConvertD3D12_COMPUTE_PIPELINE_STATE_DESC));
    return 0;
}

int ConvertCreateCommandListArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                 const pd::ID3D12Device::CreateCommandList& message,
                                 D3D12::ID3D12Device::CreateCommandListArgs& args)
{
    args.nodeMask = message._nodemask();
    GetEnumValue(message._type(), args.type);
    args.pCommandAllocator = FindObject<::ID3D12CommandAllocator>(context, message._pcommandallocator());
    args.pInitialState = FindObject<::ID3D12PipelineState>(context, message._pinitialstate());
    ConvertGUID(message._riid(), args.riid);
    args.ppCommandList = NewOutputSlot(arena, message.has__ppcommandlist());
    ConvertSelfAndResult(context, message, args);
    return 0;
}

int ConvertCreateCommandSignatureArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                      const pd::ID3D12Device::CreateCommandSignature& message,
                                      D3D12::ID3D12Device::CreateCommandSignatureArgs& args)
{
    args.pDesc =
        NewConverted<D3D12_COMMAND_SIGNATURE_DESC>(context, arena, message.has__pdesc(), message._pdesc(),
                                                   VASTEL_CONVERTER(ConvertD3D12_COMMAND_SIGNATURE_DESC));
    args.pRootSignature = FindObject<::ID3D12RootSignature>(context, message._prootsignature());
    ConvertGUID(message._riid(), args.riid);
    args.ppvCommandSignature = NewOutputSlot(arena, message.has__ppvcommandsignature());
    ConvertSelfAndResult(context, message, args);
    return 0;
}

} // namespace serializer
