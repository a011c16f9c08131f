// Converters of view, sampler and root-signature creation and of the structures they carry.
#include "capture/convert/ConvertHelpers.h"

namespace serializer
{

using namespace convert_detail;

namespace
{

// Each view alternative is converted alone, from its sub-message (the default instance when absent).

void ConvertBufferSrv(const pd::PROTO_D3D12_BUFFER_SRV& m, D3D12_BUFFER_SRV& d)
{
    d.FirstElement = m._firstelement();
    d.NumElements = m._numelements();
    d.StructureByteStride = m._structurebytestride();
    GetEnumValue(m._flags(), d.Flags);
}

// The members the texture alternatives of a shader-resource view share.
template <class Message, class Native> void ConvertMips(const Message& m, Native& d)
{
    d.MostDetailedMip = m._mostdetailedmip();
    d.MipLevels = m._miplevels();
    d.ResourceMinLODClamp = m._resourceminlodclamp();
}

template <class Message, class Native> void ConvertArraySlices(const Message& m, Native& d)
{
    d.FirstArraySlice = m._firstarrayslice();
    d.ArraySize = m._arraysize();
}

template <class Message, class Native> void ConvertMipsAndSlices(const Message& m, Native& d)
{
    ConvertMips(m, d);
    ConvertArraySlices(m, d);
}

void ConvertBufferUav(const pd::PROTO_D3D12_BUFFER_UAV& m, D3D12_BUFFER_UAV& d)
{
    d.FirstElement = m._firstelement();
    d.NumElements = m._numelements();
    d.StructureByteStride = m._structurebytestride();
    d.CounterOffsetInBytes = m._counteroffsetinbytes();
    GetEnumValue(m._flags(), d.Flags);
}

template <class Message, class Native> void ConvertMipSlice(const Message& m, Native& d)
{
    d.MipSlice = m._mipslice();
}

template <class Message, class Native> void ConvertMipSlicePlane(const Message& m, Native& d)
{
    d.MipSlice = m._mipslice();
    d.PlaneSlice = m._planeslice();
}

template <class Message, class Native> void ConvertMipArray(const Message& m, Native& d)
{
    d.MipSlice = m._mipslice();
    ConvertArraySlices(m, d);
}

template <class Message, class Native> void ConvertMipArrayPlane(const Message& m, Native& d)
{
    ConvertMipArray(m, d);
    d.PlaneSlice = m._planeslice();
}

template <class Message, class Native> void ConvertMipWSlice(const Message& m, Native& d)
{
    d.MipSlice = m._mipslice();
    d.FirstWSlice = m._firstwslice();
    d.WSize = m._wsize();
}

// The texture alternatives that unordered-access and render-target views share, under the same
// dimension values; false for any other dimension.
template <class Message, class Native>
bool ConvertSharedViewTexture(int dimension, const Message& m, Native& d)
{
    static_assert(int{D3D12_UAV_DIMENSION_TEXTURE1D} == int{D3D12_RTV_DIMENSION_TEXTURE1D} &&
                  int{D3D12_UAV_DIMENSION_TEXTURE1DARRAY} == int{D3D12_RTV_DIMENSION_TEXTURE1DARRAY} &&
                  int{D3D12_UAV_DIMENSION_TEXTURE2D} == int{D3D12_RTV_DIMENSION_TEXTURE2D} &&
                  int{D3D12_UAV_DIMENSION_TEXTURE2DARRAY} == int{D3D12_RTV_DIMENSION_TEXTURE2DARRAY} &&
                  int{D3D12_UAV_DIMENSION_TEXTURE3D} == int{D3D12_RTV_DIMENSION_TEXTURE3D});
    switch (dimension)
    {
    case D3D12_RTV_DIMENSION_TEXTURE1D:
        ConvertMipSlice(m._texture1d(), d.Texture1D);
        return true;
    case D3D12_RTV_DIMENSION_TEXTURE1DARRAY:
        ConvertMipArray(m._texture1darray(), d.Texture1DArray);
        return true;
    case D3D12_RTV_DIMENSION_TEXTURE2D:
        ConvertMipSlicePlane(m._texture2d(), d.Texture2D);
        return true;
    case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
        ConvertMipArrayPlane(m._texture2darray(), d.Texture2DArray);
        return true;
    case D3D12_RTV_DIMENSION_TEXTURE3D:
        ConvertMipWSlice(m._texture3d(), d.Texture3D);
        return true;
    default:
        return false;
    }
}

void ConvertDescriptorRange(vastel::ObjectMap&, NativeArgsArena&, const pd::PROTO_D3D12_DESCRIPTOR_RANGE& m,
                            D3D12_DESCRIPTOR_RANGE& d)
{
    GetEnumValue(m._rangetype(), d.RangeType);
    d.NumDescriptors = m._numdescriptors();
    d.BaseShaderRegister = m._baseshaderregister();
    d.RegisterSpace = m._registerspace();
    d.OffsetInDescriptorsFromTableStart = m._offsetindescriptorsfromtablestart();
}

} // namespace

int ConvertD3D12_CONSTANT_BUFFER_VIEW_DESC(vastel::ObjectMap& context, NativeArgsArena&,
                                           const pd::PROTO_D3D12_CONSTANT_BUFFER_VIEW_DESC& message,
                                           D3D12_CONSTANT_BUFFER_VIEW_DESC& destination)
{
    ConvertD3D12_GPU_VIRTUAL_ADDRESS(context, message._bufferlocation(), destination.BufferLocation);
    destination.SizeInBytes = message._sizeinbytes();
    return 0;
}

int ConvertD3D12_SHADER_RESOURCE_VIEW_DESC(vastel::ObjectMap& context, NativeArgsArena&,
                                           const pd::PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC& message,
                                           D3D12_SHADER_RESOURCE_VIEW_DESC& destination)
{
    GetEnumValue(message._format(), destination.Format);
    GetEnumValue(message._viewdimension(), destination.ViewDimension);
    destination.Shader4ComponentMapping = message._shader4componentmapping();
    switch (EnumValue(message._viewdimension()))
    {
    case D3D12_SRV_DIMENSION_BUFFER:
        ConvertBufferSrv(message._buffer(), destination.Buffer);
        break;
    case D3D12_SRV_DIMENSION_TEXTURE1D:
        ConvertMips(message._texture1d(), destination.Texture1D);
        break;
    case D3D12_SRV_DIMENSION_TEXTURE1DARRAY:
        ConvertMipsAndSlices(message._texture1darray(), destination.Texture1DArray);
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2D:
        ConvertMips(message._texture2d(), destination.Texture2D);
        destination.Texture2D.PlaneSlice = message._texture2d()._planeslice();
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
        ConvertMipsAndSlices(message._texture2darray(), destination.Texture2DArray);
        destination.Texture2DArray.PlaneSlice = message._texture2darray()._planeslice();
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DMS:
        destination.Texture2DMS.UnusedField_NothingToDefine =
            message._texture2dms()._unusedfield_nothingtodefine();
        break;
    case D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY:
        ConvertArraySlices(message._texture2dmsarray(), destination.Texture2DMSArray);
        break;
    case D3D12_SRV_DIMENSION_TEXTURE3D:
        ConvertMips(message._texture3d(), destination.Texture3D);
        break;
    case D3D12_SRV_DIMENSION_TEXTURECUBE:
        ConvertMips(message._texturecube(), destination.TextureCube);
        break;
    case D3D12_SRV_DIMENSION_TEXTURECUBEARRAY:
        ConvertMips(message._texturecubearray(), destination.TextureCubeArray);
        destination.TextureCubeArray.First2DArrayFace = message._texturecubearray()._first2darrayface();
        destination.TextureCubeArray.NumCubes = message._texturecubearray()._numcubes();
        break;
    case D3D12_SRV_DIMENSION_RAYTRACING_ACCELERATION_STRUCTURE:
        ConvertD3D12_GPU_VIRTUAL_ADDRESS(context, message._raytracingaccelerationstructure()._location(),
                                         destination.RaytracingAccelerationStructure.Location);
        break;
    default:
        break;
    }
    return 0;
}

int ConvertD3D12_UNORDERED_ACCESS_VIEW_DESC(vastel::ObjectMap&, NativeArgsArena&,
                                            const pd::PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC& message,
                                            D3D12_UNORDERED_ACCESS_VIEW_DESC& destination)
{
    GetEnumValue(message._format(), destination.Format);
    GetEnumValue(message._viewdimension(), destination.ViewDimension);
    if (EnumValue(message._viewdimension()) == D3D12_UAV_DIMENSION_BUFFER)
    {
        ConvertBufferUav(message._buffer(), destination.Buffer);
    }
    else
    {
        ConvertSharedViewTexture(EnumValue(message._viewdimension()), message, destination);
    }
    return 0;
}

int ConvertD3D12_RENDER_TARGET_VIEW_DESC(vastel::ObjectMap&, NativeArgsArena&,
                                         const pd::PROTO_D3D12_RENDER_TARGET_VIEW_DESC& message,
                                         D3D12_RENDER_TARGET_VIEW_DESC& destination)
{
    GetEnumValue(message._format(), destination.Format);
    GetEnumValue(message._viewdimension(), destination.ViewDimension);
    if (ConvertSharedViewTexture(EnumValue(message._viewdimension()), message, destination))
    {
        return 0;
    }
    switch (EnumValue(message._viewdimension()))
    {
    case D3D12_RTV_DIMENSION_BUFFER:
        destination.Buffer.FirstElement = message._buffer()._firstelement();
        destination.Buffer.NumElements = message._buffer()._numelements();
        break;
    case D3D12_RTV_DIMENSION_TEXTURE2DMS:
        destination.Texture2DMS.UnusedField_NothingToDefine =
            message._texture2dms()._unusedfield_nothingtodefine();
        break;
    case D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY:
        ConvertArraySlices(message._texture2dmsarray(), destination.Texture2DMSArray);
        break;
    default:
        break;
    }
    return 0;
}

int ConvertD3D12_DEPTH_STENCIL_VIEW_DESC(vastel::ObjectMap&, NativeArgsArena&,
                                         const pd::PROTO_D3D12_DEPTH_STENCIL_VIEW_DESC& message,
                                         D3D12_DEPTH_STENCIL_VIEW_DESC& destination)
{
    GetEnumValue(message._format(), destination.Format);
    GetEnumValue(message._viewdimension(), destination.ViewDimension);
    GetEnumValue(message._flags(), destination.Flags);
    switch (EnumValue(message._viewdimension()))
    {
    case D3D12_DSV_DIMENSION_TEXTURE1D:
        ConvertMipSlice(message._texture1d(), destination.Texture1D);
        break;
    case D3D12_DSV_DIMENSION_TEXTURE1DARRAY:
        ConvertMipArray(message._texture1darray(), destination.Texture1DArray);
        break;
    case D3D12_DSV_DIMENSION_TEXTURE2D:
        ConvertMipSlice(message._texture2d(), destination.Texture2D);
        break;
    case D3D12_DSV_DIMENSION_TEXTURE2DARRAY:
        ConvertMipArray(message._texture2darray(), destination.Texture2DArray);
        break;
    case D3D12_DSV_DIMENSION_TEXTURE2DMS:
        destination.Texture2DMS.UnusedField_NothingToDefine =
            message._texture2dms()._unusedfield_nothingtodefine();
        break;
    case D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY:
        ConvertArraySlices(message._texture2dmsarray(), destination.Texture2DMSArray);
        break;
    default:
        break;
    }
    return 0;
}

int ConvertD3D12_SAMPLER_DESC(vastel::ObjectMap&, NativeArgsArena&,
                              const pd::PROTO_D3D12_SAMPLER_DESC& message, D3D12_SAMPLER_DESC& destination)
{
    GetEnumValue(message._filter(), destination.Filter);
    GetEnumValue(message._addressu(), destination.AddressU);
    GetEnumValue(message._addressv(), destination.AddressV);
    GetEnumValue(message._addressw(), destination.AddressW);
    destination.MipLODBias = message._miplodbias();
    destination.MaxAnisotropy = message._maxanisotropy();
    GetEnumValue(message._comparisonfunc(), destination.ComparisonFunc);
    const int count = FixedCount(message._bordercolor_size(), 4, "D3D12_SAMPLER_DESC BorderColor");
    for (int i = 0; i < count; ++i)
    {
        destination.BorderColor[i] = message._bordercolor(i);
    }
    destination.MinLOD = message._minlod();
    destination.MaxLOD = message._maxlod();
    return 0;
}

int ConvertD3D12_STATIC_SAMPLER_DESC(vastel::ObjectMap&, NativeArgsArena&,
                                     const pd::PROTO_D3D12_STATIC_SAMPLER_DESC& message,
                                     D3D12_STATIC_SAMPLER_DESC& destination)
{
    GetEnumValue(message._filter(), destination.Filter);
    GetEnumValue(message._addressu(), destination.AddressU);
    GetEnumValue(message._addressv(), destination.AddressV);
    GetEnumValue(message._addressw(), destination.AddressW);
    destination.MipLODBias = message._miplodbias();
    destination.MaxAnisotropy = message._maxanisotropy();
    GetEnumValue(message._comparisonfunc(), destination.ComparisonFunc);
    GetEnumValue(message._bordercolor(), destination.BorderColor);
    destination.MinLOD = message._minlod();
    destination.MaxLOD = message._maxlod();
    destination.ShaderRegister = message._shaderregister();
    destination.RegisterSpace = message._registerspace();
    GetEnumValue(message._shadervisibility(), destination.ShaderVisibility);
    return 0;
}

int ConvertD3D12_ROOT_DESCRIPTOR_TABLE(vastel::ObjectMap& context, NativeArgsArena& arena,
                                       const pd::PROTO_D3D12_ROOT_DESCRIPTOR_TABLE& message,
                                       D3D12_ROOT_DESCRIPTOR_TABLE& destination)
{
    destination.pDescriptorRanges = NewConvertedArray<D3D12_DESCRIPTOR_RANGE>(
        context, arena, message._pdescriptorranges(), ConvertDescriptorRange);
    destination.NumDescriptorRanges =
        CheckedCount<UINT>(message._numdescriptorranges(), message._pdescriptorranges_size(),
                           "D3D12_ROOT_DESCRIPTOR_TABLE NumDescriptorRanges");
    return 0;
}

int ConvertD3D12_ROOT_PARAMETER(vastel::ObjectMap& context, NativeArgsArena& arena,
                                const pd::PROTO_D3D12_ROOT_PARAMETER& message,
                                D3D12_ROOT_PARAMETER& destination)
{
    GetEnumValue(message._parametertype(), destination.ParameterType);
    GetEnumValue(message._shadervisibility(), destination.ShaderVisibility);
    switch (EnumValue(message._parametertype()))
    {
    case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
        ConvertD3D12_ROOT_DESCRIPTOR_TABLE(context, arena, message._descriptortable(),
                                           destination.DescriptorTable);
        break;
    case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
        destination.Constants.ShaderRegister = message._constants()._shaderregister();
        destination.Constants.RegisterSpace = message._constants()._registerspace();
        destination.Constants.Num32BitValues = message._constants()._num32bitvalues();
        break;
    case D3D12_ROOT_PARAMETER_TYPE_CBV:
    case D3D12_ROOT_PARAMETER_TYPE_SRV:
    case D3D12_ROOT_PARAMETER_TYPE_UAV:
        destination.Descriptor.ShaderRegister = message._descriptor()._shaderregister();
        destination.Descriptor.RegisterSpace = message._descriptor()._registerspace();
        break;
    default:
        break;
    }
    return 0;
}

namespace
{

// The members of every view and sampler creation: the resources a view names, the description,
// the destination descriptor and the called object.
template <class Native, class Message, class Args, class Convert>
void ConvertViewCreation(vastel::ObjectMap& context, NativeArgsArena& arena, const Message& message,
                         Args& args, Convert convert)
{
    if constexpr (requires { args.pResource; })
    {
        args.pResource = FindObject<::ID3D12Resource>(context, message._presource());
    }
    if constexpr (requires { args.pCounterResource; })
    {
        args.pCounterResource = FindObject<::ID3D12Resource>(context, message._pcounterresource());
    }
    args.pDesc = NewConverted<Native>(context, arena, message.has__pdesc(), message._pdesc(), convert);
    ConvertD3D12_CPU_DESCRIPTOR_HANDLE(context, message._destdescriptor(), args.DestDescriptor);
    ConvertSelfAndResult(context, message, args);
}

} // namespace

int ConvertCreateConstantBufferViewArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                        const pd::ID3D12Device::CreateConstantBufferView& message,
                                        D3D12::ID3D12Device::CreateConstantBufferViewArgs& args)
{
    ConvertViewCreation<D3D12_CONSTANT_BUFFER_VIEW_DESC>(
        context, arena, message, args, VASTEL_CONVERTER(ConvertD3D12_CONSTANT_BUFFER_VIEW_DESC));
    return 0;
}

int ConvertCreateShaderResourceViewArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                        const pd::ID3D12Device::CreateShaderResourceView& message,
                                        D3D12::ID3D12Device::CreateShaderResourceViewArgs& args)
{
    ConvertViewCreation<D3D12_SHADER_RESOURCE_VIEW_DESC>(
        context, arena, message, args, VASTEL_CONVERTER(ConvertD3D12_SHADER_RESOURCE_VIEW_DESC));
    return 0;
}

int ConvertCreateUnorderedAccessViewArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                         const pd::ID3D12Device::CreateUnorderedAccessView& message,
                                         D3D12::ID3D12Device::CreateUnorderedAccessViewArgs& args)
{
    ConvertViewCreation<D3D12_UNORDERED_ACCESS_VIEW_DESC>(
        context, arena, message, args, VASTEL_CONVERTER(ConvertD3D12_UNORDERED_ACCESS_VIEW_DESC));
    return 0;
}

int ConvertCreateRenderTargetViewArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                      const pd::ID3D12Device::CreateRenderTargetView& message,
                                      D3D12::ID3D12Device::CreateRenderTargetViewArgs& args)
{
    ConvertViewCreation<D3D12_RENDER_TARGET_VIEW_DESC>(
        context, arena, message, args, VASTEL_CONVERTER(ConvertD3D12_RENDER_TARGET_VIEW_DESC));
    return 0;
}

int ConvertCreateDepthStencilViewArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                      const pd::ID3D12Device::CreateDepthStencilView& message,
                                      D3D12::ID3D12Device::CreateDepthStencilViewArgs& args)
{
    ConvertViewCreation<D3D12_DEPTH_STENCIL_VIEW_DESC>(
        context, arena, message, args, VASTEL_CONVERTER(ConvertD3D12_DEPTH_STENCIL_VIEW_DESC));
    return 0;
}

int ConvertCreateSamplerArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                             const pd::ID3D12Device::CreateSampler& message,
                             D3D12::ID3D12Device::CreateSamplerArgs& args)
{
    ConvertViewCreation<D3D12_SAMPLER_DESC>(context, arena, message, args,
                                            VASTEL_CONVERTER(ConvertD3D12_SAMPLER_DESC));
    return 0;
}

int ConvertCreateRootSignatureArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                   const pd::ID3D12Device::CreateRootSignature& message,
                                   D3D12::ID3D12Device::CreateRootSignatureArgs& args)
{
    args.nodeMask = message._nodemask();
    args.pBlobWithRootSignature =
        InPlace(message.has__pblobwithrootsignature(), message._pblobwithrootsignature());
    args.blobLengthInBytes =
        CheckedSize<SIZE_T>(message._bloblengthinbytes(), message.has__pblobwithrootsignature(),
                            message._pblobwithrootsignature(), "CreateRootSignature blobLengthInBytes");
    ConvertGUID(message._riid(), args.riid);
    args.ppvRootSignature = NewOutputSlot(arena, message.has__ppvrootsignature());
    ConvertSelfAndResult(context, message, args);
    return 0;
}

int ConvertDecodedRootSignature(vastel::ObjectMap& context, NativeArgsArena& arena,
                                const pd::ID3D12Device::CreateRootSignature& message,
                                D3D12_ROOT_SIGNATURE_DESC& destination)
{
    destination.pParameters = NewConvertedArray<D3D12_ROOT_PARAMETER>(
        context, arena, message._prootparameters(), VASTEL_CONVERTER(ConvertD3D12_ROOT_PARAMETER));
    destination.NumParameters = CheckedCount<UINT>(
        message._numrootparameters(), message._prootparameters_size(), "CreateRootSignature NumParameters");
    destination.pStaticSamplers = NewConvertedArray<D3D12_STATIC_SAMPLER_DESC>(
        context, arena, message._pstaticsamplers(), VASTEL_CONVERTER(ConvertD3D12_STATIC_SAMPLER_DESC));
    destination.NumStaticSamplers =
        CheckedCount<UINT>(message._numstaticsamplers(), message._pstaticsamplers_size(),
                           "CreateRootSignature NumStaticSamplers");
    destination.Flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    return 0;
}

} // namespace serializer
