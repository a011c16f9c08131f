// The pipeline-state stream: a native subobject stream rebuilt from the flattened stream message.
#include <cstring>
#include <vector>

#include "capture/convert/ConvertHelpers.h"

namespace serializer
{

using namespace convert_detail;

namespace
{

// One subobject in the platform's stream layout: the 32-bit tag, the payload at its natural
// alignment, the whole padded to pointer alignment.
template <D3D12_PIPELINE_STATE_SUBOBJECT_TYPE Type, class Payload> struct alignas(void*) Subobject
{
    static constexpr D3D12_PIPELINE_STATE_SUBOBJECT_TYPE kType = Type;
    D3D12_PIPELINE_STATE_SUBOBJECT_TYPE type;
    Payload payload;
};

#define VASTEL_SUBOBJECT(name, payload, size)                                                                \
    using name = Subobject<D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_##name, payload>;                             \
    static_assert(sizeof(name) == (size), #name " has the platform's subobject size")

VASTEL_SUBOBJECT(ROOT_SIGNATURE, ID3D12RootSignature*, 16);
VASTEL_SUBOBJECT(VS, D3D12_SHADER_BYTECODE, 24);
VASTEL_SUBOBJECT(PS, D3D12_SHADER_BYTECODE, 24);
VASTEL_SUBOBJECT(DS, D3D12_SHADER_BYTECODE, 24);
VASTEL_SUBOBJECT(HS, D3D12_SHADER_BYTECODE, 24);
VASTEL_SUBOBJECT(GS, D3D12_SHADER_BYTECODE, 24);
VASTEL_SUBOBJECT(CS, D3D12_SHADER_BYTECODE, 24);
VASTEL_SUBOBJECT(STREAM_OUTPUT, D3D12_STREAM_OUTPUT_DESC, 40);
VASTEL_SUBOBJECT(BLEND, D3D12_BLEND_DESC, 336);
VASTEL_SUBOBJECT(SAMPLE_MASK, UINT, 8);
VASTEL_SUBOBJECT(RASTERIZER, D3D12_RASTERIZER_DESC, 48);
VASTEL_SUBOBJECT(DEPTH_STENCIL, D3D12_DEPTH_STENCIL_DESC, 56);
VASTEL_SUBOBJECT(INPUT_LAYOUT, D3D12_INPUT_LAYOUT_DESC, 24);
VASTEL_SUBOBJECT(IB_STRIP_CUT_VALUE, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE, 8);
VASTEL_SUBOBJECT(PRIMITIVE_TOPOLOGY, D3D12_PRIMITIVE_TOPOLOGY_TYPE, 8);
VASTEL_SUBOBJECT(RENDER_TARGET_FORMATS, D3D12_RT_FORMAT_ARRAY, 40);
VASTEL_SUBOBJECT(DEPTH_STENCIL_FORMAT, DXGI_FORMAT, 8);
VASTEL_SUBOBJECT(SAMPLE_DESC, DXGI_SAMPLE_DESC, 16);
VASTEL_SUBOBJECT(NODE_MASK, UINT, 8);
VASTEL_SUBOBJECT(CACHED_PSO, D3D12_CACHED_PIPELINE_STATE, 24);
VASTEL_SUBOBJECT(FLAGS, D3D12_PIPELINE_STATE_FLAGS, 8);
VASTEL_SUBOBJECT(DEPTH_STENCIL1, D3D12_DEPTH_STENCIL_DESC1, 64);
VASTEL_SUBOBJECT(VIEW_INSTANCING, D3D12_VIEW_INSTANCING_DESC, 32);

#undef VASTEL_SUBOBJECT

// The API's default blend description.
D3D12_BLEND_DESC DefaultBlend()
{
    D3D12_BLEND_DESC blend;
    std::memset(&blend, 0, sizeof blend); // the stream carries the padding bytes too
    for (auto& target : blend.RenderTarget)
    {
        target.BlendEnable = FALSE;
        target.LogicOpEnable = FALSE;
        target.SrcBlend = D3D12_BLEND_ONE;
        target.DestBlend = D3D12_BLEND_ZERO;
        target.BlendOp = D3D12_BLEND_OP_ADD;
        target.SrcBlendAlpha = D3D12_BLEND_ONE;
        target.DestBlendAlpha = D3D12_BLEND_ZERO;
        target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
        target.LogicOp = D3D12_LOGIC_OP_NOOP;
        target.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    }
    return blend;
}

template <class DepthStencil> DepthStencil DefaultDepthStencil()
{
    DepthStencil depth;
    std::memset(&depth, 0, sizeof depth);
    depth.DepthEnable = TRUE;
    depth.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D12_COMPARISON_FUNC_LESS;
    depth.StencilEnable = FALSE;
    depth.StencilReadMask = D3D12_DEFAULT_STENCIL_READ_MASK;
    depth.StencilWriteMask = D3D12_DEFAULT_STENCIL_WRITE_MASK;
    const D3D12_DEPTH_STENCILOP_DESC face = {D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                                             D3D12_STENCIL_OP_KEEP, D3D12_COMPARISON_FUNC_ALWAYS};
    depth.FrontFace = face;
    depth.BackFace = face;
    return depth;
}

class StreamBuilder
{
public:
    // Appends one subobject; `fill` writes its payload over the starting value.
    template <class Object, class Fill> void Add(const decltype(Object::payload)& start, Fill fill)
    {
        Object object;
        std::memset(&object, 0, sizeof object); // padding bytes included
        object.type = Object::kType;
        std::memcpy(&object.payload, &start, sizeof start);
        fill(object.payload);
        Append(object);
    }

    // Appends one subobject whose payload starts from zero.
    template <class Object, class Fill> void Add(Fill fill)
    {
        Object object;
        std::memset(&object, 0, sizeof object);
        object.type = Object::kType;
        fill(object.payload);
        Append(object);
    }

    const std::vector<unsigned char>& Bytes() const { return m_bytes; }

private:
    template <class Object> void Append(const Object& object)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&object);
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof object);
    }

    std::vector<unsigned char> m_bytes;
};

template <class Wrapper> auto EnumFill(const Wrapper& wrapper)
{
    return [&wrapper](auto& payload) { GetEnumValue(wrapper, payload); };
}

template <class Message, class Convert>
auto StructFill(vastel::ObjectMap& context, NativeArgsArena& arena, const Message& message, Convert convert)
{
    return [&context, &arena, &message, convert](auto& payload)
    { convert(context, arena, message, payload); };
}

} // namespace

int ConvertPipelineStateStream(vastel::ObjectMap& context, NativeArgsArena& arena,
                               const pd::PROTO_D3D12_PIPELINE_STATE_STREAM_DESC& message,
                               D3D12_PIPELINE_STATE_STREAM_DESC& destination)
{
    StreamBuilder stream;
    auto shader = [&](const pd::PROTO_D3D12_SHADER_BYTECODE& bytecode)
    { return StructFill(context, arena, bytecode, VASTEL_CONVERTER(ConvertD3D12_SHADER_BYTECODE)); };

    // The fixed subobject order; a subobject is present exactly when its field is.
    if (message.has__prootsignature())
    {
        stream.Add<ROOT_SIGNATURE>(
            [&](ID3D12RootSignature*& payload)
            { payload = FindObject<ID3D12RootSignature>(context, message._prootsignature()); });
    }
    if (message.has__blendstate())
    {
        stream.Add<BLEND>(DefaultBlend(), StructFill(context, arena, message._blendstate(),
                                                     VASTEL_CONVERTER(ConvertD3D12_BLEND_DESC)));
    }
    if (message.has__vs())
    {
        stream.Add<VS>(shader(message._vs()));
    }
    if (message.has__ps())
    {
        stream.Add<PS>(shader(message._ps()));
    }
    if (message.has__ds())
    {
        stream.Add<DS>(shader(message._ds()));
    }
    if (message.has__hs())
    {
        stream.Add<HS>(shader(message._hs()));
    }
    if (message.has__gs())
    {
        stream.Add<GS>(shader(message._gs()));
    }
    if (message.has__cs())
    {
        stream.Add<CS>(shader(message._cs()));
    }
    if (message.has__streamoutput())
    {
        stream.Add<STREAM_OUTPUT>(StructFill(context, arena, message._streamoutput(),
                                             VASTEL_CONVERTER(ConvertD3D12_STREAM_OUTPUT_DESC)));
    }
    if (message.has__samplemask())
    {
        stream.Add<SAMPLE_MASK>([&](UINT& payload) { payload = message._samplemask(); });
    }
    if (message.has__rasterizerstate())
    {
        D3D12_RASTERIZER_DESC start;
        std::memset(&start, 0, sizeof start);
        start.FillMode = D3D12_FILL_MODE_SOLID;
        start.CullMode = D3D12_CULL_MODE_BACK;
        start.DepthClipEnable = TRUE;
        stream.Add<RASTERIZER>(start, StructFill(context, arena, message._rasterizerstate(),
                                                 VASTEL_CONVERTER(ConvertD3D12_RASTERIZER_DESC)));
    }
    if (message.has__depthstencilstate())
    {
        stream.Add<DEPTH_STENCIL>(DefaultDepthStencil<D3D12_DEPTH_STENCIL_DESC>(),
                                  StructFill(context, arena, message._depthstencilstate(),
                                             VASTEL_CONVERTER(ConvertD3D12_DEPTH_STENCIL_DESC)));
    }
    if (message.has__depthstencilstate1())
    {
        stream.Add<DEPTH_STENCIL1>(DefaultDepthStencil<D3D12_DEPTH_STENCIL_DESC1>(),
                                   StructFill(context, arena, message._depthstencilstate1(),
                                              VASTEL_CONVERTER(ConvertD3D12_DEPTH_STENCIL_DESC1)));
    }
    if (message.has__inputlayout())
    {
        stream.Add<INPUT_LAYOUT>(StructFill(context, arena, message._inputlayout(),
                                            VASTEL_CONVERTER(ConvertD3D12_INPUT_LAYOUT_DESC)));
    }
    if (message.has__ibstripcutvalue())
    {
        stream.Add<IB_STRIP_CUT_VALUE>(EnumFill(message._ibstripcutvalue()));
    }
    if (message.has__primitivetopologytype())
    {
        stream.Add<PRIMITIVE_TOPOLOGY>(EnumFill(message._primitivetopologytype()));
    }
    if (message.has__rtformatarray())
    {
        stream.Add<RENDER_TARGET_FORMATS>(StructFill(context, arena, message._rtformatarray(),
                                                     VASTEL_CONVERTER(ConvertD3D12_RT_FORMAT_ARRAY)));
    }
    if (message.has__dsvformat())
    {
        stream.Add<DEPTH_STENCIL_FORMAT>(EnumFill(message._dsvformat()));
    }
    if (message.has__sampledesc())
    {
        stream.Add<SAMPLE_DESC>(
            DXGI_SAMPLE_DESC{1, 0},
            StructFill(context, arena, message._sampledesc(), VASTEL_CONVERTER(ConvertDXGI_SAMPLE_DESC)));
    }
    if (message.has__nodemask())
    {
        stream.Add<NODE_MASK>([&](UINT& payload) { payload = message._nodemask(); });
    }
    if (message.has__cachedpso())
    {
        stream.Add<CACHED_PSO>(
            StructFill(context, arena, message._cachedpso(), VASTEL_CONVERTER(ConvertD3D12_SHADER_BYTECODE)));
    }
    if (message.has__flags())
    {
        stream.Add<FLAGS>(EnumFill(message._flags()));
    }
    if (message.has__viewinstancing())
    {
        stream.Add<VIEW_INSTANCING>(StructFill(context, arena, message._viewinstancing(),
                                               VASTEL_CONVERTER(ConvertD3D12_VIEW_INSTANCING_DESC)));
    }

    const auto& bytes = stream.Bytes();
    auto* block = static_cast<unsigned char*>(arena.Allocate(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), block);
    destination.SizeInBytes = bytes.size();
    destination.pPipelineStateSubobjectStream = block;
    return 0;
}

} // namespace serializer
