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
    // Shader-resource views describe a range of mips, while the other view kinds pick a single
    // MipSlice, so these three fields can't serve the generic texture overload further down.
    d.MostDetailedMip = m._mostdetailedmip();
    d.MipLevels = m._miplevels();
    d.ResourceMinLODClamp = m._resourceminlodclamp();
}

// Works for any message and native pair that names these two fields alike, so shader-resource,
// render-target and depth-stencil alternatives all reuse it, with or without mip fields.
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
    // The counter offset exists only for unordered access, which is why buffers of the two view
    // kinds have separate helpers despite their common leading fields.
    d.CounterOffsetInBytes = m._counteroffsetinbytes();
    GetEnumValue(m._flags(), d.Flags);
}

// One overload per union member type of the view descriptions: the generated selection passes the live
// member with its sub-message. Members of the same shape share a template above.
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_BUFFER_SRV& m, D3D12_BUFFER_SRV& d)
{
    ConvertBufferSrv(m, d);
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEX1D_SRV& m, D3D12_TEX1D_SRV& d)
{
    ConvertMips(m, d);
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEX1D_ARRAY_SRV& m, D3D12_TEX1D_ARRAY_SRV& d)
{
    ConvertMipsAndSlices(m, d);
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEX2D_SRV& m, D3D12_TEX2D_SRV& d)
{
    ConvertMips(m, d);
    // The plane slice is set here and not in ConvertMips because the 1D, 3D and cube alternatives
    // have no such field.
    d.PlaneSlice = m._planeslice();
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEX2D_ARRAY_SRV& m, D3D12_TEX2D_ARRAY_SRV& d)
{
    ConvertMipsAndSlices(m, d);
    d.PlaneSlice = m._planeslice();
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEX2DMS_ARRAY_SRV& m, D3D12_TEX2DMS_ARRAY_SRV& d)
{
    // Multisampled textures have no mip chain, so the slice range is all there is to copy.
    ConvertArraySlices(m, d);
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEX3D_SRV& m, D3D12_TEX3D_SRV& d)
{
    ConvertMips(m, d);
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEXCUBE_SRV& m, D3D12_TEXCUBE_SRV& d)
{
    ConvertMips(m, d);
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEXCUBE_ARRAY_SRV& m, D3D12_TEXCUBE_ARRAY_SRV& d)
{
    ConvertMips(m, d);
    // Cube arrays are addressed by first face and number of cubes, so ConvertArraySlices does not
    // fit: NumCubes of 2 covers 12 faces, not 2 slices.
    d.First2DArrayFace = m._first2darrayface();
    d.NumCubes = m._numcubes();
}
void ConvertMember(vastel::ObjectMap& context, const pd::PROTO_D3D12_RAYTRACING_ACCELERATION_STRUCTURE_SRV& m,
                   D3D12_RAYTRACING_ACCELERATION_STRUCTURE_SRV& d)
{
    // The location is a GPU address, which must be rebuilt from a resource and an offset. This is
    // the one overload that needs the object map; the others take it so that a single call form
    // fits them all.
    ConvertD3D12_GPU_VIRTUAL_ADDRESS(context, m._location(), d.Location);
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_BUFFER_UAV& m, D3D12_BUFFER_UAV& d)
{
    ConvertBufferUav(m, d);
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_BUFFER_RTV& m, D3D12_BUFFER_RTV& d)
{
    // A render-target buffer has neither stride nor flags, so it can't go through the
    // shader-resource buffer helper.
    d.FirstElement = m._firstelement();
    d.NumElements = m._numelements();
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEX2DMS_ARRAY_RTV& m, D3D12_TEX2DMS_ARRAY_RTV& d)
{
    ConvertArraySlices(m, d);
}
void ConvertMember(vastel::ObjectMap&, const pd::PROTO_D3D12_TEX2DMS_ARRAY_DSV& m, D3D12_TEX2DMS_ARRAY_DSV& d)
{
    ConvertArraySlices(m, d);
}

// The multisampled alternatives hold one placeholder member.
template <class Message, class Native>
requires requires(Native d)
{
    // This constraint limits the template to structures that have the placeholder. Without it the
    // template would accept any pair and compete with the MipSlice template below.
    d.UnusedField_NothingToDefine;
}
void ConvertMember(vastel::ObjectMap&, const Message& m, Native& d)
{
    // The field carries no meaning to Direct3D; copying it keeps the native structure fully
    // written for this alternative.
    d.UnusedField_NothingToDefine = m._unusedfield_nothingtodefine();
}

// The texture alternatives of unordered-access, render-target and depth-stencil views, by their members.
template <class Message, class Native>
requires requires(Native d)
{
    // Shader-resource structures have MostDetailedMip instead of MipSlice, and multisampled ones
    // have neither, so both fail this constraint and resolve to the overloads above.
    d.MipSlice;
}
// The optional parts are chosen at compile time from the native type. D3D12_TEX2D_ARRAY_RTV takes
// the mip, the slice range and the plane; D3D12_TEX3D_UAV takes the mip and the W range;
// D3D12_TEX1D_RTV takes the mip alone.
void ConvertMember(vastel::ObjectMap&, const Message& m, Native& d)
{
    d.MipSlice = m._mipslice();
    // The test must be if constexpr: the untaken branch is then never instantiated, so a type
    // without these fields, or a message without their accessors, still compiles.
    if constexpr (requires { d.FirstArraySlice; })
    {
        ConvertArraySlices(m, d);
    }
    if constexpr (requires { d.PlaneSlice; })
    {
        d.PlaneSlice = m._planeslice();
    }
    if constexpr (requires { d.FirstWSlice; })
    {
        // W slices are depth slices of a 3D texture, so this pair applies only to the 3D
        // unordered-access and render-target alternatives.
        d.FirstWSlice = m._firstwslice();
        d.WSize = m._wsize();
    }
}

// Only the member the dimension selects: writing another would overwrite it from an absent field.
template <class Message, class Native>
void ConvertViewUnion(vastel::ObjectMap& context, const Message& m, Native& d)
{
    // The lambda is generic so that overload resolution happens separately for each member type. A
    // new union member therefore needs a matching ConvertMember overload, or the call fails to
    // compile.
    SelectMember(m, d, [&](const auto& from, auto& to) { ConvertMember(context, from, to); });
}

// The object map and arena are unused, but the parameters stay because NewConvertedArray receives
// this function as its element converter, with the same parameter shape as the other structure
// converters.
void ConvertDescriptorRange(vastel::ObjectMap&, NativeArgsArena&, const pd::PROTO_D3D12_DESCRIPTOR_RANGE& m,
                            D3D12_DESCRIPTOR_RANGE& d)
{
    GetEnumValue(m._rangetype(), d.RangeType);
    d.NumDescriptors = m._numdescriptors();
    d.BaseShaderRegister = m._baseshaderregister();
    d.RegisterSpace = m._registerspace();
    // Copied as recorded, so the marker D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND is passed on and not
    // turned into a concrete offset.
    d.OffsetInDescriptorsFromTableStart = m._offsetindescriptorsfromtablestart();
}

} // namespace

int ConvertD3D12_CONSTANT_BUFFER_VIEW_DESC(vastel::ObjectMap& context, NativeArgsArena&,
                                           const pd::PROTO_D3D12_CONSTANT_BUFFER_VIEW_DESC& message,
                                           D3D12_CONSTANT_BUFFER_VIEW_DESC& destination)
{
    // The recorded address can't be copied as a plain number: it is resolved against the resource
    // in the object map, so it follows that resource's current address.
    ConvertD3D12_GPU_VIRTUAL_ADDRESS(context, message._bufferlocation(), destination.BufferLocation);
    destination.SizeInBytes = message._sizeinbytes();
    return 0;
}

int ConvertD3D12_SHADER_RESOURCE_VIEW_DESC(vastel::ObjectMap& context, NativeArgsArena&,
                                           const pd::PROTO_D3D12_SHADER_RESOURCE_VIEW_DESC& message,
                                           D3D12_SHADER_RESOURCE_VIEW_DESC& destination)
{
    GetEnumValue(message._format(), destination.Format);
    // The dimension is written before ConvertViewUnion runs, so message and destination both hold
    // it by the time a union member is chosen. Keep this order in the other view converters too.
    GetEnumValue(message._viewdimension(), destination.ViewDimension);
    // This packed component swizzle is copied unchanged. It belongs to shader-resource views alone
    // and sits outside the union, so it applies to every dimension.
    destination.Shader4ComponentMapping = message._shader4componentmapping();
    ConvertViewUnion(context, message, destination);
    return 0;
}

int ConvertD3D12_UNORDERED_ACCESS_VIEW_DESC(vastel::ObjectMap& context, NativeArgsArena&,
                                            const pd::PROTO_D3D12_UNORDERED_ACCESS_VIEW_DESC& message,
                                            D3D12_UNORDERED_ACCESS_VIEW_DESC& destination)
{
    // There are no flags at this level: for unordered access they live in the buffer member and
    // are converted with it.
    GetEnumValue(message._format(), destination.Format);
    GetEnumValue(message._viewdimension(), destination.ViewDimension);
    ConvertViewUnion(context, message, destination);
    return 0;
}

int ConvertD3D12_RENDER_TARGET_VIEW_DESC(vastel::ObjectMap& context, NativeArgsArena&,
                                         const pd::PROTO_D3D12_RENDER_TARGET_VIEW_DESC& message,
                                         D3D12_RENDER_TARGET_VIEW_DESC& destination)
{
    GetEnumValue(message._format(), destination.Format);
    GetEnumValue(message._viewdimension(), destination.ViewDimension);
    ConvertViewUnion(context, message, destination);
    return 0;
}

int ConvertD3D12_DEPTH_STENCIL_VIEW_DESC(vastel::ObjectMap& context, NativeArgsArena&,
                                         const pd::PROTO_D3D12_DEPTH_STENCIL_VIEW_DESC& message,
                                         D3D12_DEPTH_STENCIL_VIEW_DESC& destination)
{
    GetEnumValue(message._format(), destination.Format);
    GetEnumValue(message._viewdimension(), destination.ViewDimension);
    // Depth-stencil flags, such as the read-only ones, belong to the whole view and not to a union
    // member, so they are set here whichever dimension is selected.
    GetEnumValue(message._flags(), destination.Flags);
    ConvertViewUnion(context, message, destination);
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
    // The native array has four floats, one per channel. The count bounds the loop, and channels
    // past it keep what the destination already held.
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
    // Unlike D3D12_SAMPLER_DESC, a static sampler names one of a few predefined border colours, so
    // this is a single enum and not four floats.
    GetEnumValue(message._bordercolor(), destination.BorderColor);
    destination.MinLOD = message._minlod();
    destination.MaxLOD = message._maxlod();
    // A static sampler is bound by the root signature itself and not through a descriptor heap, so
    // it must carry its own register, space and shader visibility.
    destination.ShaderRegister = message._shaderregister();
    destination.RegisterSpace = message._registerspace();
    GetEnumValue(message._shadervisibility(), destination.ShaderVisibility);
    return 0;
}

int ConvertD3D12_ROOT_DESCRIPTOR_TABLE(vastel::ObjectMap& context, NativeArgsArena& arena,
                                       const pd::PROTO_D3D12_ROOT_DESCRIPTOR_TABLE& message,
                                       D3D12_ROOT_DESCRIPTOR_TABLE& destination)
{
    // The ranges are placed in the arena and the destination only points at them, so the arena
    // must outlive every use of this table.
    destination.pDescriptorRanges = NewConvertedArray<D3D12_DESCRIPTOR_RANGE>(
        context, arena, message._pdescriptorranges(), ConvertDescriptorRange);
    // The recorded count and the real number of range messages are both handed to CheckedCount,
    // because Direct3D will read this many entries behind pDescriptorRanges. The text names the
    // field concerned.
    destination.NumDescriptorRanges =
        CheckedCount<UINT>(message._numdescriptorranges(), message._pdescriptorranges_size(),
                           "D3D12_ROOT_DESCRIPTOR_TABLE NumDescriptorRanges");
    return 0;
}

int ConvertD3D12_ROOT_PARAMETER(vastel::ObjectMap& context, NativeArgsArena& arena,
                                const pd::PROTO_D3D12_ROOT_PARAMETER& message,
                                D3D12_ROOT_PARAMETER& destination)
{
    // Type and visibility sit outside the union. The type is stored first because it tells which
    // of the table, constants or descriptor members is live.
    GetEnumValue(message._parametertype(), destination.ParameterType);
    GetEnumValue(message._shadervisibility(), destination.ShaderVisibility);
    SelectMember(message, destination,
                 [&](const auto& from, auto& to)
                 {
                     // A table holds a pointer to its ranges, so it needs the arena and its own
                     // converter; the other members are flat and are copied in place. Decaying the
                     // type strips the reference that auto& would otherwise leave in the
                     // comparison.
                     if constexpr (std::is_same_v<std::decay_t<decltype(to)>, D3D12_ROOT_DESCRIPTOR_TABLE>)
                     {
                         ConvertD3D12_ROOT_DESCRIPTOR_TABLE(context, arena, from, to);
                     }
                     else
                     {
                         // Root constants and root descriptors both begin with register and space,
                         // so one branch serves the two.
                         to.ShaderRegister = from._shaderregister();
                         to.RegisterSpace = from._registerspace();
                         // Only D3D12_ROOT_CONSTANTS has a value count. For constants at register
                         // 2, space 0, with 4 values, all three fields are set; a root descriptor
                         // stops after the first two.
                         if constexpr (requires { to.Num32BitValues; })
                         {
                             to.Num32BitValues = from._num32bitvalues();
                         }
                     }
                 });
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
    // Constant-buffer and sampler creation take no resource argument, so the member is looked for
    // at compile time. This lets one template serve all six calls.
    if constexpr (requires { args.pResource; })
    {
        // The message identifies the resource, and the object map supplies the live interface
        // pointer that the arguments need.
        args.pResource = FindObject<::ID3D12Resource>(context, message._presource());
    }
    if constexpr (requires { args.pCounterResource; })
    {
        // Only unordered-access creation has a counter resource. It is looked up separately from
        // pResource because the counter may live in a different buffer.
        args.pCounterResource = FindObject<::ID3D12Resource>(context, message._pcounterresource());
    }
    // Presence is passed along with the description because null means something to Direct3D: a
    // shader-resource view with a null pDesc gets a default description taken from the resource.
    // An absent description must not be confused with one whose fields are all zero.
    args.pDesc = NewConverted<Native>(context, arena, message.has__pdesc(), message._pdesc(), convert);
    // The destination handle is rebuilt from a heap and a position in it, since a recorded CPU
    // address has no meaning in another run.
    ConvertD3D12_CPU_DESCRIPTOR_HANDLE(context, message._destdescriptor(), args.DestDescriptor);
    ConvertSelfAndResult(context, message, args);
}

} // namespace

int ConvertCreateConstantBufferViewArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                        const pd::ID3D12Device::CreateConstantBufferView& message,
                                        D3D12::ID3D12Device::CreateConstantBufferViewArgs& args)
{
    // The native description type is given explicitly because it can't be deduced from the
    // arguments; it must match the converter passed last. The five creation converters that follow
    // obey the same pairing.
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
    // These arguments carry both pResource and pCounterResource, so this is the one instantiation
    // in which both optional lookups are compiled in.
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
    // Samplers refer to no resource, so both lookups drop out and only the description, the
    // destination handle and the common members are converted.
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
    // The length is checked against the blob and its presence flag, since pointer and length reach
    // Direct3D as separate arguments and must describe the same bytes.
    args.blobLengthInBytes =
        CheckedSize<SIZE_T>(message._bloblengthinbytes(), message.has__pblobwithrootsignature(),
                            message._pblobwithrootsignature(), "CreateRootSignature blobLengthInBytes");
    // The interface identifier says which root-signature interface the caller asked for, so it is
    // rebuilt field by field from the message.
    ConvertGUID(message._riid(), args.riid);
    // Only the presence of the output pointer matters here: the call writes its result into the
    // slot, so there is no input value to convert.
    args.ppvRootSignature = NewOutputSlot(arena, message.has__ppvrootsignature());
    ConvertSelfAndResult(context, message, args);
    return 0;
}

// Builds a structured description from the parameters and samplers held in the same message, while
// ConvertCreateRootSignatureArgs passes on the serialized blob. The two are independent, and
// neither reads what the other produced.
int ConvertDecodedRootSignature(vastel::ObjectMap& context, NativeArgsArena& arena,
                                const pd::ID3D12Device::CreateRootSignature& message,
                                D3D12_ROOT_SIGNATURE_DESC& destination)
{
    // Allocation nests: a table parameter places its own range array in this arena while the
    // parameter array is being converted. One arena therefore holds the whole tree, and the
    // description is usable only while it lives.
    destination.pParameters = NewConvertedArray<D3D12_ROOT_PARAMETER>(
        context, arena, message._prootparameters(), VASTEL_CONVERTER(ConvertD3D12_ROOT_PARAMETER));
    destination.NumParameters = CheckedCount<UINT>(
        message._numrootparameters(), message._prootparameters_size(), "CreateRootSignature NumParameters");
    destination.pStaticSamplers = NewConvertedArray<D3D12_STATIC_SAMPLER_DESC>(
        context, arena, message._pstaticsamplers(), VASTEL_CONVERTER(ConvertD3D12_STATIC_SAMPLER_DESC));
    // Parameters and static samplers are counted separately, each against its own list, so a
    // signature with samplers but no parameters is still described correctly.
    destination.NumStaticSamplers =
        CheckedCount<UINT>(message._numstaticsamplers(), message._pstaticsamplers_size(),
                           "CreateRootSignature NumStaticSamplers");
    destination.Flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    return 0;
}

} // namespace serializer
