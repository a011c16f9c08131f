// The rebuilt pipeline-state stream: layout, order, defaults, and a round trip through the d3dx12 parser.
#include "ConvertTestSupport.h"

#include <d3dx12.h>

#include <vector>

using namespace convert_test;

namespace
{

using Stream = pd::PROTO_D3D12_PIPELINE_STATE_STREAM_DESC;

// The stream order, with each kind's message field and subobject size.
struct Kind
{
    // Keep and Has look this name up in the message descriptor, so it must match a field there
    // exactly. FindFieldByName returns null for an unknown name.
    const char* field;
    // The value expected in the first four bytes of the subobject, which ExpectLayout reads back.
    D3D12_PIPELINE_STATE_SUBOBJECT_TYPE type;
    // Size in bytes of tag, padding and payload together, rounded up to pointer alignment on a
    // 64-bit build. A shader takes 4 for the tag, 4 of padding and 16 for pointer and length, so
    // 24. The blend state takes 4 + 8 + 8 * 40 = 332, rounded up to 336.
    std::size_t size;
};
// The order of the rows is part of the test, since ExpectLayout walks them to find each
// subobject's offset. Keep and AllBut also go by this table: a field without a row would never be
// cleared by Keep and its bytes would upset the final size check.
const Kind kKinds[] = {
    {"_prootsignature", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_ROOT_SIGNATURE, 16},
    {"_blendstate", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_BLEND, 336},
    {"_vs", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_VS, 24},
    {"_ps", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_PS, 24},
    {"_ds", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DS, 24},
    {"_hs", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_HS, 24},
    {"_gs", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_GS, 24},
    {"_cs", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_CS, 24},
    {"_streamoutput", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_STREAM_OUTPUT, 40},
    {"_samplemask", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_SAMPLE_MASK, 8},
    {"_rasterizerstate", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_RASTERIZER, 48},
    {"_depthstencilstate", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL, 56},
    {"_depthstencilstate1", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL1, 64},
    {"_inputlayout", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_INPUT_LAYOUT, 24},
    {"_ibstripcutvalue", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_IB_STRIP_CUT_VALUE, 8},
    {"_primitivetopologytype", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_PRIMITIVE_TOPOLOGY, 8},
    {"_rtformatarray", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_RENDER_TARGET_FORMATS, 40},
    {"_dsvformat", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL_FORMAT, 8},
    {"_sampledesc", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_SAMPLE_DESC, 16},
    {"_nodemask", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_NODE_MASK, 8},
    {"_cachedpso", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_CACHED_PSO, 24},
    {"_flags", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_FLAGS, 8},
    {"_viewinstancing", D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_VIEW_INSTANCING, 32},
};

// One template serves both depth-stencil messages because their setters share names.
// ExpectParsedAsConverted expects these exact values whichever of the two was captured, so a
// change here needs the same change there.
template <class DepthStencil> void FillDepthStencil(DepthStencil* m)
{
    // The d3dx12 defaults are depth on, write mask ALL and LESS, so a subobject the parser never
    // received would fail the checks on these three.
    m->set__depthenable(0);
    SetEnum(m->mutable__depthwritemask(), D3D12_DEPTH_WRITE_MASK_ZERO);
    SetEnum(m->mutable__depthfunc(), D3D12_COMPARISON_FUNC_GREATER_EQUAL);
    m->set__stencilenable(1);
    // The two masks use opposite halves of the byte, so a mix-up of read and write mask shows.
    m->set__stencilreadmask(0x0F);
    m->set__stencilwritemask(0xF0);
    // The front and back faces set different operations, which tells them apart after the
    // conversion. The operations left unset here are not checked.
    SetEnum(m->mutable__frontface()->mutable__stencilfailop(), D3D12_STENCIL_OP_REPLACE);
    SetEnum(m->mutable__frontface()->mutable__stencilfunc(), D3D12_COMPARISON_FUNC_NEVER);
    SetEnum(m->mutable__backface()->mutable__stencilpassop(), D3D12_STENCIL_OP_DECR);
}

// A message with every subobject kind, each holding values other than the defaults.
Stream EveryKind()
{
    Stream m;
    // No selection of subobjects reaches this number: all the rows of kKinds together make 888
    // bytes. ExpectLayout wants the sum of the present subobjects, so a converter that passed the
    // captured size on would fail.
    m.set__sizeinbytes(1000);
    // The id matches no live object, so the payload becomes null. Only the presence of the field
    // matters to the stream.
    m.set__prootsignature(0x4444);
    // The six shaders hold different strings of different lengths, so code that lands in the wrong
    // stage is caught by both pointer and length.
    SetShader(m.mutable__vs(), "vs-bytes");
    SetShader(m.mutable__ps(), "ps-bytes!");
    SetShader(m.mutable__ds(), "ds");
    SetShader(m.mutable__hs(), "hs-b");
    SetShader(m.mutable__gs(), "gs-by");
    SetShader(m.mutable__cs(), "cs-byt");
    auto* so = m.mutable__streamoutput();
    so->add__psodeclaration()->set__semanticname("SV_Position");
    // This count and the stride count below agree with the entries added. Counts that exceed the
    // entries are tested in PipelinesTest.cpp.
    so->set__numentries(1);
    so->add__pbufferstrides(48);
    so->set__numstrides(1);
    so->set__rasterizedstream(1);
    auto* blend = m.mutable__blendstate();
    blend->set__independentblendenable(1);
    // Two of the eight native targets are captured, which leaves targets 2 to 7 for the check
    // against the defaults.
    for (int i = 0; i < 2; ++i)
    {
        auto* target = blend->add__rendertarget();
        target->set__blendenable(1);
        SetEnum(target->mutable__srcblend(), D3D12_BLEND_SRC_COLOR);
        SetEnum(target->mutable__destblend(), D3D12_BLEND_DEST_COLOR);
        SetEnum(target->mutable__blendop(), D3D12_BLEND_OP_SUBTRACT);
        SetEnum(target->mutable__srcblendalpha(), D3D12_BLEND_ZERO);
        SetEnum(target->mutable__destblendalpha(), D3D12_BLEND_ONE);
        SetEnum(target->mutable__blendopalpha(), D3D12_BLEND_OP_MIN);
        SetEnum(target->mutable__logicop(), D3D12_LOGIC_OP_CLEAR);
        // Target 0 gets mask 1 and target 1 gets mask 2. The check reads target 1, so a converter
        // that repeated the first entry would fail.
        target->set__rendertargetwritemask(i + 1);
    }
    m.set__samplemask(0x0F);
    // The depth clip field stays unset on purpose of the check below: d3dx12 defaults it to TRUE,
    // while the converted message must give FALSE.
    auto* raster = m.mutable__rasterizerstate();
    SetEnum(raster->mutable__fillmode(), D3D12_FILL_MODE_WIREFRAME);
    SetEnum(raster->mutable__cullmode(), D3D12_CULL_MODE_NONE);
    raster->set__depthbias(3);
    raster->set__forcedsamplecount(8);
    FillDepthStencil(m.mutable__depthstencilstate());
    FillDepthStencil(m.mutable__depthstencilstate1());
    // Both depth-stencil messages are otherwise filled alike, so this flag is what distinguishes
    // them once the parser has merged them into one state.
    m.mutable__depthstencilstate1()->set__depthboundstestenable(1);
    auto* element = m.mutable__inputlayout()->add__pinputelementdescs();
    element->set__semanticname("NORMAL");
    SetEnum(element->mutable__format(), DXGI_FORMAT_R16G16B16A16_SNORM);
    m.mutable__inputlayout()->set__numelements(1);
    SetEnum(m.mutable__ibstripcutvalue(), D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFFFFFF);
    SetEnum(m.mutable__primitivetopologytype(), D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
    // The order of the two calls fixes the array index: the first format is expected in slot 0,
    // the second in slot 1.
    SetEnum(m.mutable__rtformatarray()->add__rtformats(), DXGI_FORMAT_R10G10B10A2_UNORM);
    SetEnum(m.mutable__rtformatarray()->add__rtformats(), DXGI_FORMAT_R11G11B10_FLOAT);
    m.mutable__rtformatarray()->set__numrendertargets(2);
    SetEnum(m.mutable__dsvformat(), DXGI_FORMAT_D32_FLOAT);
    m.mutable__sampledesc()->set__count(8);
    m.mutable__sampledesc()->set__quality(3);
    m.set__nodemask(2);
    m.mutable__cachedpso()->set__pcachedblob("blob-bytes");
    // Equal to the length of the blob string above, so nothing is cut here.
    m.mutable__cachedpso()->set__cachedblobsizeinbytes(10);
    SetEnum(m.mutable__flags(), D3D12_PIPELINE_STATE_FLAG_TOOL_DEBUG);
    auto* view = m.mutable__viewinstancing();
    view->set__viewinstancecount(2);
    // The locations come out as (1, 5) and (2, 6). The check reads the second pair, which shows
    // that the array advances and that the two indices are not swapped.
    for (UINT i = 0; i < 2; ++i)
    {
        auto* location = view->add__pviewinstancelocations();
        location->set__viewportarrayindex(i + 1);
        location->set__rendertargetarrayindex(i + 5);
    }
    SetEnum(view->mutable__flags(), D3D12_VIEW_INSTANCING_FLAG_ENABLE_VIEW_INSTANCE_MASKING);
    return m;
}

// The message with only the named subobject fields kept (and the unused size).
Stream Keep(const Stream& full, std::vector<std::string> fields)
{
    // Works on a copy, so one full message can serve many cases.
    Stream m = full;
    const auto* reflection = m.GetReflection();
    const auto* descriptor = m.GetDescriptor();
    for (const Kind& kind : kKinds)
    {
        // The list is used as a set: its order and repeats have no effect, and a name without a
        // row in kKinds is silently ignored. The captured size has no row, so it stays at 1000.
        if (std::find(fields.begin(), fields.end(), kind.field) == fields.end())
        {
            reflection->ClearField(&m, descriptor->FindFieldByName(kind.field));
        }
    }
    return m;
}

// Gives Keep a list with one kind left out. CombinationsRoundTrip uses it to drop one of the two
// depth-stencil kinds from an otherwise full stream.
std::vector<std::string> AllBut(const char* field)
{
    std::vector<std::string> fields;
    for (const Kind& kind : kKinds)
    {
        // The conversion to std::string makes this compare the text; two const char pointers would
        // compare addresses.
        if (std::string(kind.field) != field)
        {
            fields.push_back(kind.field);
        }
    }
    return fields;
}

// Tests presence and not value, so a field set to its default still counts where the message
// tracks presence. The name must exist in the message, as the lookup result is used unchecked.
bool Has(const Stream& m, const char* field)
{
    return m.GetReflection()->HasField(m, m.GetDescriptor()->FindFieldByName(field));
}

class PipelineStream : public ConvertTest
{
protected:
    // The stream holds, in the fixed order, one subobject per present field, each of its size.
    void ExpectLayout(const Stream& m, const D3D12_PIPELINE_STATE_STREAM_DESC& stream)
    {
        const auto* bytes = static_cast<const unsigned char*>(stream.pPipelineStateSubobjectStream);
        std::size_t offset = 0;
        for (const Kind& kind : kKinds)
        {
            // An absent kind takes no room, and the ones after it move up. With only the vertex
            // and pixel shaders, the tags are expected at 0 and 24 and the total is 48.
            if (!Has(m, kind.field))
            {
                continue;
            }
            // Must come before the tag is read, or a stream that is too short would be read past
            // its end. A failed ASSERT leaves this function only; the caller goes on.
            ASSERT_LE(offset + kind.size, stream.SizeInBytes) << kind.field;
            D3D12_PIPELINE_STATE_SUBOBJECT_TYPE type;
            // Copying the tag out avoids reading an enum through a byte pointer.
            std::memcpy(&type, bytes + offset, sizeof type);
            EXPECT_EQ(type, kind.type) << kind.field << " at " << offset;
            // Each size in the table is a multiple of 8, so the next subobject starts
            // pointer-aligned.
            offset += kind.size;
        }
        // Catches surplus bytes at the end, which the bounds check in the loop would let through.
        EXPECT_EQ(offset, stream.SizeInBytes);
    }

    // The parser reads back what the direct conversions give.
    void ExpectParsedAsConverted(const Stream& m, const CD3DX12_PIPELINE_STATE_STREAM1& parsed)
    {
        // Expects the native pointer to be the message's own string data, not a copy. The message
        // must therefore outlive the converted stream. For an absent shader the parser's initial
        // null must remain, and the length is not looked at.
        auto shader = [&](const char* field, const pd::PROTO_D3D12_SHADER_BYTECODE& message,
                          const D3D12_SHADER_BYTECODE& native)
        {
            if (Has(m, field))
            {
                EXPECT_EQ(native.pShaderBytecode, message._pshaderbytecode().data()) << field;
                EXPECT_EQ(native.BytecodeLength, message._pshaderbytecode().size()) << field;
            }
            else
            {
                EXPECT_EQ(native.pShaderBytecode, nullptr) << field;
            }
        };
        shader("_vs", m._vs(), parsed.VS);
        shader("_ps", m._ps(), parsed.PS);
        shader("_ds", m._ds(), parsed.DS);
        shader("_hs", m._hs(), parsed.HS);
        shader("_gs", m._gs(), parsed.GS);
        shader("_cs", m._cs(), parsed.CS);
        const D3D12_ROOT_SIGNATURE_DESC* none = nullptr;
        // Holds with and without the field: an absent root signature keeps the parser's null, and
        // a captured one resolves to no live object.
        EXPECT_EQ(static_cast<void*>(parsed.pRootSignature), none);
        // From here on a kind is checked only when its field is present; what the parser leaves
        // for the absent ones is not compared.
        if (Has(m, "_blendstate"))
        {
            const D3D12_BLEND_DESC& blend = parsed.BlendState;
            const D3D12_BLEND_DESC defaults = CD3DX12_BLEND_DESC(D3D12_DEFAULT);
            EXPECT_TRUE(blend.IndependentBlendEnable);
            // Target 1 is the last captured entry, so it also proves that the array was walked
            // beyond its first element.
            EXPECT_EQ(blend.RenderTarget[1].SrcBlend, D3D12_BLEND_SRC_COLOR);
            EXPECT_EQ(blend.RenderTarget[1].LogicOp, D3D12_LOGIC_OP_CLEAR);
            EXPECT_EQ(blend.RenderTarget[1].RenderTargetWriteMask, 2);
            // The plain graphics description differs here: its test expects all-zero targets past
            // the captured ones. The two conversions can't share one fill rule.
            for (int i = 2; i < 8; ++i) // past the captured targets: the API's defaults
            {
                const auto& target = blend.RenderTarget[i];
                const auto& expected = defaults.RenderTarget[i];
                EXPECT_EQ(target.BlendEnable, expected.BlendEnable) << i;
                EXPECT_EQ(target.SrcBlend, expected.SrcBlend) << i;
                EXPECT_EQ(target.DestBlend, expected.DestBlend) << i;
                EXPECT_EQ(target.BlendOp, expected.BlendOp) << i;
                EXPECT_EQ(target.SrcBlendAlpha, expected.SrcBlendAlpha) << i;
                EXPECT_EQ(target.DestBlendAlpha, expected.DestBlendAlpha) << i;
                EXPECT_EQ(target.BlendOpAlpha, expected.BlendOpAlpha) << i;
                EXPECT_EQ(target.LogicOp, expected.LogicOp) << i;
                EXPECT_EQ(target.RenderTargetWriteMask, expected.RenderTargetWriteMask) << i;
            }
        }
        if (Has(m, "_streamoutput"))
        {
            const D3D12_STREAM_OUTPUT_DESC& so = parsed.StreamOutput;
            // The counts are asserted before the arrays are indexed, since a count of zero may
            // come with a null pointer.
            ASSERT_EQ(so.NumEntries, 1u);
            EXPECT_STREQ(so.pSODeclaration[0].SemanticName, "SV_Position");
            ASSERT_EQ(so.NumStrides, 1u);
            EXPECT_EQ(so.pBufferStrides[0], 48u);
            EXPECT_EQ(so.RasterizedStream, 1u);
        }
        if (Has(m, "_samplemask"))
        {
            // The parsed members are d3dx12 wrapper objects. The cast triggers their conversion to
            // the inner type, which the EXPECT_EQ template would not do by itself; for the
            // structures, binding a const reference has the same effect.
            EXPECT_EQ(static_cast<UINT>(parsed.SampleMask), 0x0Fu);
        }
        if (Has(m, "_rasterizerstate"))
        {
            const D3D12_RASTERIZER_DESC& raster = parsed.RasterizerState;
            EXPECT_EQ(raster.FillMode, D3D12_FILL_MODE_WIREFRAME);
            EXPECT_EQ(raster.CullMode, D3D12_CULL_MODE_NONE);
            EXPECT_EQ(raster.DepthBias, 3);
            EXPECT_FALSE(raster.DepthClipEnable); // written from the message, not the default
            EXPECT_EQ(raster.ForcedSampleCount, 8u);
        }
        // The parser stores either kind in the same DESC1 member, so one set of checks covers
        // both.
        const bool depth = Has(m, "_depthstencilstate");
        const bool depth1 = Has(m, "_depthstencilstate1");
        if (depth || depth1)
        {
            const D3D12_DEPTH_STENCIL_DESC1& ds = parsed.DepthStencilState;
            EXPECT_FALSE(ds.DepthEnable);
            EXPECT_EQ(ds.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ZERO);
            EXPECT_EQ(ds.DepthFunc, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
            EXPECT_TRUE(ds.StencilEnable);
            EXPECT_EQ(ds.StencilReadMask, 0x0F);
            EXPECT_EQ(ds.StencilWriteMask, 0xF0);
            EXPECT_EQ(ds.FrontFace.StencilFailOp, D3D12_STENCIL_OP_REPLACE);
            EXPECT_EQ(ds.FrontFace.StencilFunc, D3D12_COMPARISON_FUNC_NEVER);
            EXPECT_EQ(ds.BackFace.StencilPassOp, D3D12_STENCIL_OP_DECR);
            // The older structure has no such member, so the parser must supply FALSE for it; only
            // the newer one carries the captured 1.
            EXPECT_EQ(ds.DepthBoundsTestEnable, depth1 ? TRUE : FALSE);
        }
        if (Has(m, "_inputlayout"))
        {
            const D3D12_INPUT_LAYOUT_DESC& layout = parsed.InputLayout;
            ASSERT_EQ(layout.NumElements, 1u);
            EXPECT_STREQ(layout.pInputElementDescs[0].SemanticName, "NORMAL");
            EXPECT_EQ(layout.pInputElementDescs[0].Format, DXGI_FORMAT_R16G16B16A16_SNORM);
        }
        if (Has(m, "_ibstripcutvalue"))
        {
            EXPECT_EQ(static_cast<D3D12_INDEX_BUFFER_STRIP_CUT_VALUE>(parsed.IBStripCutValue),
                      D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFFFFFF);
        }
        if (Has(m, "_primitivetopologytype"))
        {
            EXPECT_EQ(static_cast<D3D12_PRIMITIVE_TOPOLOGY_TYPE>(parsed.PrimitiveTopologyType),
                      D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
        }
        if (Has(m, "_rtformatarray"))
        {
            const D3D12_RT_FORMAT_ARRAY& formats = parsed.RTVFormats;
            EXPECT_EQ(formats.NumRenderTargets, 2u);
            EXPECT_EQ(formats.RTFormats[0], DXGI_FORMAT_R10G10B10A2_UNORM);
            EXPECT_EQ(formats.RTFormats[1], DXGI_FORMAT_R11G11B10_FLOAT);
            // Slot 2 lies past the two captured formats and must be zero, which is UNKNOWN.
            EXPECT_EQ(formats.RTFormats[2], DXGI_FORMAT_UNKNOWN);
        }
        if (Has(m, "_dsvformat"))
        {
            EXPECT_EQ(static_cast<DXGI_FORMAT>(parsed.DSVFormat), DXGI_FORMAT_D32_FLOAT);
        }
        if (Has(m, "_sampledesc"))
        {
            const DXGI_SAMPLE_DESC& sample = parsed.SampleDesc;
            EXPECT_EQ(sample.Count, 8u);
            EXPECT_EQ(sample.Quality, 3u);
        }
        if (Has(m, "_nodemask"))
        {
            EXPECT_EQ(static_cast<UINT>(parsed.NodeMask), 2u);
        }
        if (Has(m, "_cachedpso"))
        {
            const D3D12_CACHED_PIPELINE_STATE& cached = parsed.CachedPSO;
            // Like the shader code, the blob is expected to stay in the message and be pointed at.
            EXPECT_EQ(cached.pCachedBlob, m._cachedpso()._pcachedblob().data());
            EXPECT_EQ(cached.CachedBlobSizeInBytes, 10u);
        }
        if (Has(m, "_flags"))
        {
            EXPECT_EQ(static_cast<D3D12_PIPELINE_STATE_FLAGS>(parsed.Flags),
                      D3D12_PIPELINE_STATE_FLAG_TOOL_DEBUG);
        }
        if (Has(m, "_viewinstancing"))
        {
            const D3D12_VIEW_INSTANCING_DESC& view = parsed.ViewInstancingDesc;
            ASSERT_EQ(view.ViewInstanceCount, 2u);
            EXPECT_EQ(view.pViewInstanceLocations[1].ViewportArrayIndex, 2u);
            EXPECT_EQ(view.pViewInstanceLocations[1].RenderTargetArrayIndex, 6u);
            EXPECT_EQ(view.Flags, D3D12_VIEW_INSTANCING_FLAG_ENABLE_VIEW_INSTANCE_MASKING);
        }
    }

    // Converts the message, checks the raw bytes, then lets d3dx12 parse the same bytes and
    // compares the result. The message has to stay alive throughout, because the stream points
    // into it; a temporary passed as the argument lasts until the call returns.
    void RoundTrip(const char* name, const Stream& m)
    {
        SCOPED_TRACE(name);
        D3D12_PIPELINE_STATE_STREAM_DESC stream{};
        serializer::ConvertPipelineStateStream(m_context, m_arena, m, stream);
        // Comes before the parse, so a layout fault is reported with the field and offset and not
        // just as a failed parse.
        ExpectLayout(m, stream);
        CD3DX12_PIPELINE_STATE_STREAM_PARSE_HELPER helper;
        // The parser steps by its own subobject sizes, so it is a second opinion on the table in
        // kKinds. It rejects a stream of size zero, so a message without subobjects can't go
        // through here.
        ASSERT_EQ(D3DX12ParsePipelineStream(stream, &helper), S_OK);
        ExpectParsedAsConverted(m, helper.PipelineStream);
    }
};

TEST_F(PipelineStream, EveryKindAloneRoundTrips)
{
    const Stream full = EveryKind();
    // A lone subobject starts at offset 0, so each kind is tested without any help from its
    // neighbours.
    for (const Kind& kind : kKinds)
    {
        RoundTrip(kind.field, Keep(full, {kind.field}));
    }
}

// The parser takes depth-stencil and depth-stencil1 as one kind, so a stream holds either.
TEST_F(PipelineStream, CombinationsRoundTrip)
{
    const Stream full = EveryKind();
    struct Case
    {
        const char* name;
        std::vector<std::string> fields;
    };
    // The names within a case need not follow the stream order: the formats are listed depth
    // first, yet the render-target formats come first in the stream. The two nearly full cases
    // make 888 - 64 = 824 and 888 - 56 = 832 bytes.
    const Case cases[] = {
        {"vertex and pixel shaders", {"_vs", "_ps"}},
        {"blend with two targets", {"_blendstate", "_vs", "_ps"}},
        {"render-target and depth formats", {"_dsvformat", "_rtformatarray"}},
        {"depth-stencil with its format", {"_depthstencilstate", "_dsvformat", "_rasterizerstate"}},
        {"compute", {"_prootsignature", "_cs", "_nodemask", "_cachedpso", "_flags"}},
        {"every kind with depth-stencil", AllBut("_depthstencilstate1")},
        {"every kind with depth-stencil1", AllBut("_depthstencilstate")},
    };
    for (const Case& c : cases)
    {
        RoundTrip(c.name, Keep(full, c.fields));
    }
}

TEST_F(PipelineStream, LayoutOfTheDocumentedCases)
{
    const Stream full = EveryKind();
    D3D12_PIPELINE_STATE_STREAM_DESC stream{};
    // The kept message is a temporary that ends with this statement, so the shader pointers in the
    // stream must not be followed afterwards. The checks below read only the size, tags and
    // padding.
    serializer::ConvertPipelineStateStream(m_context, m_arena, Keep(full, {"_vs", "_ps"}), stream);
    ASSERT_EQ(stream.SizeInBytes, 48u);
    const auto* bytes = static_cast<const unsigned char*>(stream.pPipelineStateSubobjectStream);
    // Compares the lowest byte of the four-byte tag, which is enough on a little-endian machine
    // for tag values this small.
    EXPECT_EQ(bytes[0], D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_VS);
    EXPECT_EQ(bytes[24], D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_PS);
    // Padding between the tag and the pointer-aligned payload is zero.
    EXPECT_EQ(std::count(bytes + 4, bytes + 8, 0), 4);

    // No subobject: an empty stream whatever the captured size says.
    Stream empty;
    empty.set__sizeinbytes(1000);
    D3D12_PIPELINE_STATE_STREAM_DESC none{};
    serializer::ConvertPipelineStateStream(m_context, m_arena, empty, none);
    EXPECT_EQ(none.SizeInBytes, 0u);
    // Even an empty stream gets a non-null address, so callers must go by the size and not by the
    // pointer.
    EXPECT_NE(none.pPipelineStateSubobjectStream, nullptr);

    // A root signature subobject carries the (null) object the context finds.
    D3D12_PIPELINE_STATE_STREAM_DESC root{};
    serializer::ConvertPipelineStateStream(m_context, m_arena, Keep(full, {"_prootsignature"}), root);
    ASSERT_EQ(root.SizeInBytes, 16u);
    // Starts as a non-null value, so the null seen below must have come from the stream.
    void* payload = reinterpret_cast<void*>(1);
    // The pointer sits at offset 8: four bytes of tag, then four of padding.
    std::memcpy(&payload, static_cast<const unsigned char*>(root.pPipelineStateSubobjectStream) + 8,
                sizeof payload);
    EXPECT_EQ(payload, nullptr);
}

TEST_F(PipelineStream, StreamCallRecords)
{
    // Here the stream is reached through a call record, whose description is a pointer to a
    // converted structure.
    pd::ID3D12Device2::CreatePipelineState create;
    *create.mutable__pdesc() = Keep(EveryKind(), {"_cs"});
    SetGuid(create.mutable__riid(), kSampleGuid);
    // The number itself is not used in the checks; setting the field is what makes the output slot
    // appear.
    create.set__pppipelinestate(0x700);
    serializer::D3D12::ID3D12Device2::CreatePipelineStateArgs args;
    serializer::ConvertCreatePipelineStateArgs(m_context, m_arena, create, args);
    ASSERT_NE(args.pDesc, nullptr);
    // One compute shader subobject: 8 bytes of tag and padding plus 16 of payload.
    EXPECT_EQ(args.pDesc->SizeInBytes, 24u);
    EXPECT_TRUE(SameGuid(args.riid, kSampleGuid));
    EXPECT_NE(args.ppPipelineState, nullptr);

    // Only the name is set. The absent description and output field must both turn into null
    // pointers, in contrast to the record above.
    pd::ID3D12PipelineLibrary1::LoadPipeline load;
    load.set__pname(Utf16(u"Shadow"));
    serializer::D3D12::ID3D12PipelineLibrary1::LoadPipelineArgs loadArgs;
    serializer::ConvertLoadPipelineArgs(m_context, m_arena, load, loadArgs);
    ASSERT_NE(loadArgs.pName, nullptr);
    EXPECT_EQ(std::wstring(loadArgs.pName), L"Shadow");
    EXPECT_EQ(loadArgs.pDesc, nullptr);
    EXPECT_EQ(loadArgs.ppPipelineState, nullptr);
}

} // namespace
