// The converter of the driver extension's graphics pipeline description, whose native form is declared by
// hand (NativeTypes.h); the meta-command converters and the extension's call are generated from the model.
#include "capture/convert/ConvertHelpers.h"

namespace serializer
{

using namespace convert_detail;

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

} // namespace serializer
