// Converters of the meta-command calls and of the driver extension's graphics pipeline state.
#include "capture/convert/ConvertHelpers.h"

namespace serializer
{

using namespace convert_detail;

int ConvertD3D12_META_COMMAND_DESC(vastel::ObjectMap&, NativeArgsArena& arena,
                                   const pd::PROTO_D3D12_META_COMMAND_DESC& message,
                                   D3D12_META_COMMAND_DESC& destination)
{
    ConvertGUID(message._id(), destination.Id);
    destination.Name = ConvertWideText(arena, message.has__name(), message._name());
    GetEnumValue(message._initializationdirtystate(), destination.InitializationDirtyState);
    GetEnumValue(message._executiondirtystate(), destination.ExecutionDirtyState);
    return 0;
}

int ConvertD3D12_META_COMMAND_PARAMETER_DESC(vastel::ObjectMap&, NativeArgsArena& arena,
                                             const pd::PROTO_D3D12_META_COMMAND_PARAMETER_DESC& message,
                                             D3D12_META_COMMAND_PARAMETER_DESC& destination)
{
    destination.Name = ConvertWideText(arena, message.has__name(), message._name());
    GetEnumValue(message._type(), destination.Type);
    GetEnumValue(message._flags(), destination.Flags);
    GetEnumValue(message._requiredresourcestate(), destination.RequiredResourceState);
    destination.StructureOffset = message._structureoffset();
    return 0;
}

int ConvertCreateMetaCommandArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                 const pd::ID3D12Device5::CreateMetaCommand& message,
                                 D3D12::ID3D12Device5::CreateMetaCommandArgs& args)
{
    ConvertGUID(message._commandid(), args.CommandId);
    args.NodeMask = message._nodemask();
    args.pCreationParametersData =
        InPlace(message.has__pcreationparametersdata(), message._pcreationparametersdata());
    args.CreationParametersDataSizeInBytes = CheckedSize<SIZE_T>(
        message._creationparametersdatasizeinbytes(), message.has__pcreationparametersdata(),
        message._pcreationparametersdata(), "CreateMetaCommand CreationParametersDataSizeInBytes");
    ConvertGUID(message._riid(), args.riid);
    args.ppMetaCommand = NewOutputSlot(arena, message.has__ppmetacommand());
    ConvertSelfAndResult(context, message, args);
    return 0;
}

int ConvertEnumerateMetaCommandParametersArgs(
    vastel::ObjectMap& context, NativeArgsArena& arena,
    const pd::ID3D12Device5::EnumerateMetaCommandParameters& message,
    D3D12::ID3D12Device5::EnumerateMetaCommandParametersArgs& args)
{
    ConvertGUID(message._commandid(), args.CommandId);
    GetEnumValue(message._stage(), args.Stage);
    args.pTotalStructureSizeInBytes = NewScalar<UINT>(arena, message.has__ptotalstructuresizeinbytes(),
                                                      message._ptotalstructuresizeinbytes());
    args.pParameterCount =
        NewOutputCount(arena, message.has__pparametercount(), message._pparametercount(),
                       message._pparameterdescs_size(), "EnumerateMetaCommandParameters pParameterCount");
    args.pParameterDescs = NewConvertedArray<D3D12_META_COMMAND_PARAMETER_DESC>(
        context, arena, message._pparameterdescs(),
        VASTEL_CONVERTER(ConvertD3D12_META_COMMAND_PARAMETER_DESC));
    ConvertSelfAndResult(context, message, args);
    return 0;
}

int ConvertEnumerateMetaCommandsArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                     const pd::ID3D12Device5::EnumerateMetaCommands& message,
                                     D3D12::ID3D12Device5::EnumerateMetaCommandsArgs& args)
{
    args.pNumMetaCommands =
        NewOutputCount(arena, message.has__pnummetacommands(), message._pnummetacommands(),
                       message._pdescs_size(), "EnumerateMetaCommands pNumMetaCommands");
    args.pDescs = NewConvertedArray<D3D12_META_COMMAND_DESC>(
        context, arena, message._pdescs(), VASTEL_CONVERTER(ConvertD3D12_META_COMMAND_DESC));
    ConvertSelfAndResult(context, message, args);
    return 0;
}

int ConvertExtGraphicsPipelineStateDesc(vastel::ObjectMap& context, NativeArgsArena& arena,
                                        const px::PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC_0003& message,
                                        VARK_D3D12_GRAPHICS_PIPELINE_STATE_DESC& destination)
{
    destination.pD3D12Desc = NewConverted<D3D12_GRAPHICS_PIPELINE_STATE_DESC>(
        context, arena, message.has__pd3d12desc(), message._pd3d12desc(),
        VASTEL_CONVERTER(ConvertD3D12_GRAPHICS_PIPELINE_STATE_DESC));
    ConvertD3D12_INPUT_LAYOUT_DESC(context, arena, message._inputlayout(), destination.InputLayout);
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._vs(), destination.VS);
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._ps(), destination.PS);
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._ds(), destination.DS);
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._hs(), destination.HS);
    ConvertD3D12_SHADER_BYTECODE(context, arena, message._gs(), destination.GS);
    destination.CPS = message._cps();
    const int shaders = FixedCount(message._ts_size(), 8, "VARK_D3D12_GRAPHICS_PIPELINE_STATE_DESC TS");
    for (int i = 0; i < shaders; ++i)
    {
        ConvertD3D12_SHADER_BYTECODE(context, arena, message._ts(i), destination.TS[i]);
    }
    destination.NumProceduralTextures = CheckedCount<UINT>(
        message._numproceduraltextures(), 8, "VARK_D3D12_GRAPHICS_PIPELINE_STATE_DESC NumProceduralTextures");
    const int formats =
        FixedCount(message._ptvformats_size(), 8, "VARK_D3D12_GRAPHICS_PIPELINE_STATE_DESC PTVFormats");
    for (int i = 0; i < formats; ++i)
    {
        GetEnumValue(message._ptvformats(i), destination.PTVFormats[i]);
    }
    return 0;
}

int ConvertExtCreateGraphicsPipelineStateArgs(vastel::ObjectMap& context, NativeArgsArena& arena,
                                              const px::CreateGraphicsPipelineState& message,
                                              vrx12ext::CreateGraphicsPipelineStateArgs& args)
{
    // The context has no native meaning here; its block keeps the captured handle.
    if (message.has__pextensioncontext())
    {
        auto* extension = arena.New<ExtensionContext>();
        extension->Handle = message._pextensioncontext()._handle();
        args.pExtensionContext = extension;
    }
    args.pDesc = NewConverted<VARK_D3D12_GRAPHICS_PIPELINE_STATE_DESC>(
        context, arena, message.has__pdesc(), message._pdesc(),
        VASTEL_CONVERTER(ConvertExtGraphicsPipelineStateDesc));
    ConvertGUID(message._riid(), args.riid);
    args.ppPipelineState = NewOutputSlot(arena, message.has__pppipelinestate());
    GetEnumValue(message._return_value(), args.return_value);
    return 0;
}

} // namespace serializer
