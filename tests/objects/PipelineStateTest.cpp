// Pipeline states from plain descriptions and from pipeline-state streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "vastel/D3D12PipelineState.h"

#include <d3dx12.h>

namespace vastel
{
namespace
{

// A native subobject stream built from the d3dx12 subobject types, which carry the stream layout.
class Stream
{
public:
    // Copies the object's raw bytes, padding included, so whatever is passed must already have the
    // exact layout of a stream subobject: a type tag, then the payload at its aligned offset.
    // Returning the stream lets calls be chained, and the subobjects lie in the order of the
    // calls.
    template <typename Subobject> Stream& Add(const Subobject& subobject)
    {
        // The subobject types overload operator&, which yields the payload.
        const auto* bytes = reinterpret_cast<const uint8_t*>(std::addressof(subobject));
        // The d3dx12 types are pointer-aligned, so their sizes are multiples of the pointer size
        // and the next subobject starts aligned without padding added here. A hand-written
        // subobject has to keep to such a size as well.
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(subobject));
        return *this;
    }
    // The returned description points into this object, so the stream must outlive its use. A
    // further call may move the storage and leave an earlier description dangling.
    D3D12_PIPELINE_STATE_STREAM_DESC Desc()
    {
        // 8-byte storage so the parser's reads are aligned.
        m_storage.assign((m_bytes.size() + 7) / 8, 0);
        std::memcpy(m_storage.data(), m_bytes.data(), m_bytes.size());
        // The size given is the unrounded byte count: 20 bytes would take three 8-byte words but
        // still be described as 20.
        return D3D12_PIPELINE_STATE_STREAM_DESC{m_bytes.size(), m_storage.data()};
    }

private:
    std::vector<uint8_t> m_bytes;
    // A member rather than a local of Desc, so that the description's pointer stays valid after
    // the call returns.
    std::vector<uint64_t> m_storage;
};

// The initializer sets four bytes and the rest are zero. The tests look at the array's address and
// at the length passed with it, which may be shorter than the array.
const uint8_t kCode[16] = {0x44, 0x58, 0x42, 0x43};

TEST(PipelineState, GraphicsFromStreamOrDescription)
{
    Stream stream;
    // Both stages point at the same code but with different lengths, 16 and 8, so swapping the two
    // would show in the checks below.
    stream.Add(CD3DX12_PIPELINE_STATE_STREAM_VS(CD3DX12_SHADER_BYTECODE(kCode, 16)))
        .Add(CD3DX12_PIPELINE_STATE_STREAM_PS(CD3DX12_SHADER_BYTECODE(kCode, 8)))
        .Add(CD3DX12_PIPELINE_STATE_STREAM_PRIMITIVE_TOPOLOGY(D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE))
        .Add(CD3DX12_PIPELINE_STATE_STREAM_SAMPLE_MASK(0xF0));
    const D3D12_PIPELINE_STATE_STREAM_DESC desc = stream.Desc();
    // The type of the description pointer selects the constructor, and Type reports which form was
    // given.
    const D3D12GraphicsPipelineState fromStream(DXObjectID(4), 2, &desc);
    EXPECT_EQ(fromStream.Type(), DXObject::DXObjectType::StreamPipelineState);
    // The address itself is compared: the state keeps the caller's bytecode pointer, so the code
    // has to live as long as anyone reads it through Desc.
    EXPECT_EQ(fromStream.Desc().VS.pShaderBytecode, kCode);
    EXPECT_EQ(fromStream.Desc().VS.BytecodeLength, 16u);
    EXPECT_EQ(fromStream.Desc().PS.BytecodeLength, 8u);
    EXPECT_EQ(fromStream.Desc().PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
    EXPECT_EQ(fromStream.Desc().SampleMask, 0xF0u);
    // Absent subobjects keep the parser's defaults.
    EXPECT_EQ(fromStream.Desc().RasterizerState.CullMode, D3D12_CULL_MODE_BACK);
    EXPECT_FALSE(fromStream.DepthBoundTestEnabled());
    EXPECT_EQ(fromStream.ViewInstancingDesc().ViewInstanceCount, 0u);
    // VS() is the attached shader object, separate from the bytecode in Desc().VS. Building the
    // state attaches none; that is a later step for the caller.
    EXPECT_EQ(fromStream.VS(), nullptr);

    D3D12_GRAPHICS_PIPELINE_STATE_DESC plain{};
    plain.NumRenderTargets = 3;
    const D3D12GraphicsPipelineState fromDesc(DXObjectID(5), 2, &plain);
    EXPECT_EQ(fromDesc.Type(), DXObject::DXObjectType::GraphicsPipelineState);
    EXPECT_EQ(fromDesc.Desc().NumRenderTargets, 3u);
    EXPECT_EQ(fromDesc.ViewInstancingDesc().ViewInstanceCount, 0u);
}

TEST(PipelineState, DepthBoundsNeedTheSecondDepthStencilForm)
{
    // The default description leaves the depth bounds test off, so it has to be switched on for
    // the two forms to give different answers.
    CD3DX12_DEPTH_STENCIL_DESC1 withBounds(D3D12_DEFAULT);
    withBounds.DepthBoundsTestEnable = TRUE;
    struct Case
    {
        bool secondForm;
        bool expected;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}})
    {
        Stream stream;
        // The first form has no field for depth bounds, so a state built from it has to report
        // false. The second form carries the flag set above.
        if (c.secondForm)
            stream.Add(CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL1(withBounds));
        else
            stream.Add(
                CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL(CD3DX12_DEPTH_STENCIL_DESC(D3D12_DEFAULT)));
        const D3D12_PIPELINE_STATE_STREAM_DESC desc = stream.Desc();
        EXPECT_EQ(D3D12GraphicsPipelineState(DXObjectID(1), 0, &desc).DepthBoundTestEnabled(), c.expected);
    }
}

TEST(PipelineState, BothDepthStencilKindsKeepTheSecondAndTheRestOfTheStream)
{
    // The two forms disagree on both DepthEnable and DepthFunc: the first says FALSE and NEVER,
    // the second keeps the default TRUE and says GREATER. The values in the state therefore tell
    // which form was kept.
    CD3DX12_DEPTH_STENCIL_DESC first(D3D12_DEFAULT);
    first.DepthEnable = FALSE;
    first.DepthFunc = D3D12_COMPARISON_FUNC_NEVER;
    CD3DX12_DEPTH_STENCIL_DESC1 second(D3D12_DEFAULT);
    second.DepthFunc = D3D12_COMPARISON_FUNC_GREATER;
    second.DepthBoundsTestEnable = TRUE;
    D3D12_RT_FORMAT_ARRAY formats{};
    formats.RTFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    formats.RTFormats[1] = DXGI_FORMAT_R16G16B16A16_FLOAT;
    formats.NumRenderTargets = 2;
    const D3D12_VIEW_INSTANCE_LOCATION locations[2] = {{0, 1}, {1, 0}};
    // Either order: the capture writes the first kind before the second.
    for (const bool firstKindFirst : {true, false})
    {
        Stream stream;
        // One subobject goes before the depth-stencil pair and five go after it, so a parser that
        // stops at the second depth-stencil kind would keep the vertex shader but lose the
        // formats, sample description, flags and view instancing.
        stream.Add(CD3DX12_PIPELINE_STATE_STREAM_VS(CD3DX12_SHADER_BYTECODE(kCode, 16)));
        if (firstKindFirst)
            stream.Add(CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL(first))
                .Add(CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL1(second));
        else
            stream.Add(CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL1(second))
                .Add(CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL(first));
        stream.Add(CD3DX12_PIPELINE_STATE_STREAM_RENDER_TARGET_FORMATS(formats))
            .Add(CD3DX12_PIPELINE_STATE_STREAM_DEPTH_STENCIL_FORMAT(DXGI_FORMAT_D32_FLOAT))
            .Add(CD3DX12_PIPELINE_STATE_STREAM_SAMPLE_DESC(DXGI_SAMPLE_DESC{4, 1}))
            .Add(CD3DX12_PIPELINE_STATE_STREAM_FLAGS(D3D12_PIPELINE_STATE_FLAG_TOOL_DEBUG))
            .Add(CD3DX12_PIPELINE_STATE_STREAM_VIEW_INSTANCING(
                CD3DX12_VIEW_INSTANCING_DESC(2, locations, D3D12_VIEW_INSTANCING_FLAG_NONE)));
        const D3D12_PIPELINE_STATE_STREAM_DESC desc = stream.Desc();
        const D3D12GraphicsPipelineState state(DXObjectID(1), 0, &desc);
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC& d = state.Desc();
        // The loop runs the same checks twice, so a failure needs to say which order it came from.
        SCOPED_TRACE(firstKindFirst ? "DEPTH_STENCIL first" : "DEPTH_STENCIL1 first");
        EXPECT_EQ(d.VS.BytecodeLength, 16u);
        // TRUE can come from the second form alone, as the first one disables depth. With the
        // second form written first, this also shows that the first form does not overwrite it.
        EXPECT_TRUE(d.DepthStencilState.DepthEnable);
        EXPECT_EQ(d.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_GREATER);
        EXPECT_TRUE(state.DepthBoundTestEnabled());
        EXPECT_EQ(d.NumRenderTargets, 2u);
        EXPECT_EQ(d.RTVFormats[1], DXGI_FORMAT_R16G16B16A16_FLOAT);
        EXPECT_EQ(d.DSVFormat, DXGI_FORMAT_D32_FLOAT);
        EXPECT_EQ(d.SampleDesc.Count, 4u);
        EXPECT_EQ(d.SampleDesc.Quality, 1u);
        EXPECT_EQ(d.Flags, D3D12_PIPELINE_STATE_FLAG_TOOL_DEBUG);
        EXPECT_EQ(state.ViewInstancingDesc().ViewInstanceCount, 2u);
    }
}

TEST(PipelineState, StreamValuesTheirEnumerationCannotHoldAreKeptAsNumbers)
{
    // A tag and a 32-bit payload, as the capture writes what the application passed.
    struct Raw
    {
        // Two adjacent 32-bit words make 8 bytes, so the payload follows the tag directly and the
        // next subobject stays 8-byte aligned.
        uint32_t Type, Value;
    };
    struct Case
    {
        uint32_t ibStripCut, topology, flags;
    };
    // The first case uses numbers outside the enumerators, such as 256 for a topology type. The
    // second uses named values, so the same checks also cover ordinary input.
    for (const Case& c :
         {Case{7, 256, 0x80}, Case{D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF,
                                   D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D12_PIPELINE_STATE_FLAG_TOOL_DEBUG}})
    {
        Stream stream;
        stream.Add(CD3DX12_PIPELINE_STATE_STREAM_VS(CD3DX12_SHADER_BYTECODE(kCode, 16)))
            .Add(Raw{D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_IB_STRIP_CUT_VALUE, c.ibStripCut})
            .Add(Raw{D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_PRIMITIVE_TOPOLOGY, c.topology})
            .Add(Raw{D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_FLAGS, c.flags})
            .Add(CD3DX12_PIPELINE_STATE_STREAM_SAMPLE_MASK(0xF0));
        // A depth-stencil form whose comparisons and stencil operations no enumerator names.
        struct DepthStencil1
        {
            uint32_t Type = D3D12_PIPELINE_STATE_SUBOBJECT_TYPE_DEPTH_STENCIL1;
            // The second depth-stencil form takes 56 bytes, which is words 0 to 13. Word 14 is
            // padding: the tag and fifteen words come to 64 bytes, a multiple of 8.
            uint32_t Words[15];
        } depthStencil;
        // Word 2 is DepthFunc and word 12 is the back face's StencilFunc, so both checks on them
        // below expect the fill value.
        std::fill(std::begin(depthStencil.Words), std::end(depthStencil.Words), c.topology);
        // Word 13 is DepthBoundsTestEnable. It is set after the fill, which would otherwise leave
        // it holding the topology number.
        depthStencil.Words[13] = 1;
        stream.Add(depthStencil);
        const D3D12_PIPELINE_STATE_STREAM_DESC desc = stream.Desc();
        // One stream feeds both kinds of state, since each of them has to carry the flags over
        // from it.
        const D3D12GraphicsPipelineState graphics(DXObjectID(1), 0, &desc);
        const D3D12ComputePipelineState compute(DXObjectID(2), 0, &desc);
        // Copies the field's bytes instead of reading it as an enumeration, because loading a
        // value outside an enumeration's range is undefined and sanitizers may report it. The
        // field must be at least four bytes wide.
        auto raw = [](const auto& field)
        {
            uint32_t value;
            std::memcpy(&value, &field, sizeof(value));
            return value;
        };
        SCOPED_TRACE(c.topology);
        EXPECT_EQ(raw(graphics.Desc().IBStripCutValue), c.ibStripCut);
        EXPECT_EQ(raw(graphics.Desc().PrimitiveTopologyType), c.topology);
        EXPECT_EQ(raw(graphics.Desc().Flags), c.flags);
        EXPECT_EQ(raw(compute.Desc().Flags), c.flags);
        EXPECT_EQ(raw(graphics.Desc().DepthStencilState.DepthFunc), c.topology);
        EXPECT_EQ(raw(graphics.Desc().DepthStencilState.BackFace.StencilFunc), c.topology);
        EXPECT_TRUE(graphics.DepthBoundTestEnabled());
        // The subobjects around them are still parsed.
        EXPECT_EQ(graphics.Desc().VS.BytecodeLength, 16u);
        // This subobject follows the three raw ones, so it is reached only if each of them was
        // stepped over by its right size.
        EXPECT_EQ(graphics.Desc().SampleMask, 0xF0u);
    }
}

TEST(PipelineState, ViewInstancingFromTheStream)
{
    const D3D12_VIEW_INSTANCE_LOCATION locations[2] = {{0, 1}, {1, 0}};
    Stream stream;
    stream.Add(CD3DX12_PIPELINE_STATE_STREAM_VIEW_INSTANCING(
        CD3DX12_VIEW_INSTANCING_DESC(2, locations, D3D12_VIEW_INSTANCING_FLAG_ENABLE_VIEW_INSTANCE_MASKING)));
    const D3D12_PIPELINE_STATE_STREAM_DESC desc = stream.Desc();
    const D3D12GraphicsPipelineState state(DXObjectID(1), 0, &desc);
    EXPECT_EQ(state.ViewInstancingDesc().ViewInstanceCount, 2u);
    // The locations are the state's own copy, shared by its copies.
    const D3D12_VIEW_INSTANCE_LOCATION* kept = state.ViewInstancingDesc().pViewInstanceLocations;
    // An assertion that ends the test, since the memcmp below would read through a null pointer.
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, locations);
    EXPECT_EQ(std::memcmp(kept, locations, sizeof(locations)), 0);
    // A copy of the state returns the same address, not a second array, so the locations must stay
    // alive while either state uses them.
    EXPECT_EQ(D3D12GraphicsPipelineState(state).ViewInstancingDesc().pViewInstanceLocations, kept);
}

TEST(PipelineState, ComputeFromStreamReportsTheStreamType)
{
    Stream stream;
    stream.Add(CD3DX12_PIPELINE_STATE_STREAM_CS(CD3DX12_SHADER_BYTECODE(kCode, 12)))
        .Add(CD3DX12_PIPELINE_STATE_STREAM_NODE_MASK(2));
    const D3D12_PIPELINE_STATE_STREAM_DESC desc = stream.Desc();
    // Not const, because a shader is attached through CS() further down.
    D3D12ComputePipelineState fromStream(DXObjectID(8), 1, &desc);
    EXPECT_EQ(fromStream.Type(), DXObject::DXObjectType::StreamPipelineState);
    EXPECT_EQ(fromStream.Desc().CS.BytecodeLength, 12u);
    EXPECT_EQ(fromStream.Desc().NodeMask, 2u);

    D3D12_COMPUTE_PIPELINE_STATE_DESC plain{};
    const D3D12ComputePipelineState fromDesc(DXObjectID(9), 1, &plain);
    EXPECT_EQ(fromDesc.Type(), DXObject::DXObjectType::ComputePipelineState);

    D3DShader shader(ShaderType::Compute);
    // CS() yields a reference to the state's shader pointer. The shader here is a local variable,
    // so the state refers to it without owning it.
    fromStream.CS() = &shader;
    const D3D12ComputePipelineState copy(fromStream);
    EXPECT_EQ(copy.CS(), &shader);
    EXPECT_EQ(copy.Type(), DXObject::DXObjectType::StreamPipelineState);
    EXPECT_EQ(copy.ID(), DXObjectID(8));
}

TEST(PipelineState, NullDescriptionsGiveZero)
{
    // A bare nullptr would not say which description form is meant; the cast picks the
    // constructor.
    const D3D12GraphicsPipelineState graphics(DXObjectID(1), 0,
                                              static_cast<const D3D12_PIPELINE_STATE_STREAM_DESC*>(nullptr));
    EXPECT_EQ(graphics.Desc().PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED);
    EXPECT_EQ(graphics.Desc().VS.pShaderBytecode, nullptr);
    EXPECT_EQ(graphics.PS(), nullptr);
    const D3D12ComputePipelineState compute(DXObjectID(1), 0,
                                            static_cast<const D3D12_COMPUTE_PIPELINE_STATE_DESC*>(nullptr));
    EXPECT_EQ(compute.Desc().CS.BytecodeLength, 0u);
    // The type follows from the pointer's static type, so it is reported even though there is no
    // description to read.
    EXPECT_EQ(compute.Type(), DXObject::DXObjectType::ComputePipelineState);
}

// The parser trusts subobject sizes; a stream cut inside a subobject must not be read past its end.
TEST(PipelineState, TruncatedStreamKeepsTheWholeSubobjects)
{
    Stream stream;
    stream.Add(CD3DX12_PIPELINE_STATE_STREAM_VS(CD3DX12_SHADER_BYTECODE(kCode, 16)))
        .Add(CD3DX12_PIPELINE_STATE_STREAM_BLEND_DESC(CD3DX12_BLEND_DESC(D3D12_DEFAULT)));
    // Not const, unlike in the other tests, because both the size and the pointer are changed
    // below.
    D3D12_PIPELINE_STATE_STREAM_DESC desc = stream.Desc();
    // Exact-size heap copy so ASan sees any read past the cut.
    desc.SizeInBytes -= 100;
    // On a 64-bit build the vertex shader subobject takes 24 bytes and the blend one 336, 360 in
    // all. Cutting 100 leaves 260, which ends inside the blend subobject while the shader before
    // it is whole.
    std::vector<uint8_t> cut(static_cast<const uint8_t*>(desc.pPipelineStateSubobjectStream),
                             static_cast<const uint8_t*>(desc.pPipelineStateSubobjectStream) +
                                 desc.SizeInBytes);
    desc.pPipelineStateSubobjectStream = cut.data();
    const D3D12GraphicsPipelineState state(DXObjectID(1), 0, &desc);
    EXPECT_EQ(state.Desc().VS.BytecodeLength, 16u);

    // The stream begins with a tag this test calls unknown. Construction has to finish, and the
    // state still reports the stream type.
    uint32_t unknown[2] = {23, 0};
    D3D12_PIPELINE_STATE_STREAM_DESC odd{sizeof(unknown), unknown};
    EXPECT_EQ(D3D12GraphicsPipelineState(DXObjectID(1), 0, &odd).Type(),
              DXObject::DXObjectType::StreamPipelineState);
}

TEST(PipelineState, ArgumentRecordsSelectTheDescriptionForm)
{
    // These local records stand for call arguments. The state finds the description through the
    // member pDesc, whose pointed-to type decides between the plain and the stream form.
    struct GraphicsArgs
    {
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC* pDesc;
    };
    struct StreamArgs
    {
        // Puts pDesc at a different offset than in GraphicsArgs, so its position in the record
        // cannot matter.
        const char* pName;
        const D3D12_PIPELINE_STATE_STREAM_DESC* pDesc;
    };
    D3D12_GRAPHICS_PIPELINE_STATE_DESC plain{};
    plain.SampleMask = 7;
    EXPECT_EQ(D3D12GraphicsPipelineState(DXObjectID(1), 0, GraphicsArgs{&plain}).Desc().SampleMask, 7u);
    Stream stream;
    stream.Add(CD3DX12_PIPELINE_STATE_STREAM_SAMPLE_MASK(9));
    const D3D12_PIPELINE_STATE_STREAM_DESC desc = stream.Desc();
    const D3D12GraphicsPipelineState fromStream(DXObjectID(1), 0, StreamArgs{"name", &desc});
    EXPECT_EQ(fromStream.Desc().SampleMask, 9u);
    EXPECT_EQ(fromStream.Type(), DXObject::DXObjectType::StreamPipelineState);

    // Here the description is one step further away: pDesc leads to an extension description,
    // whose pD3D12Desc leads to the plain one. The state then reports the plain graphics type.
    struct ExtensionDesc
    {
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC* pD3D12Desc;
    };
    struct ExtensionArgs
    {
        void* pExtensionContext;
        const ExtensionDesc* pDesc;
    };
    const ExtensionDesc extension{&plain};
    const D3D12GraphicsPipelineState fromExtension(DXObjectID(1), 0, ExtensionArgs{nullptr, &extension});
    EXPECT_EQ(fromExtension.Desc().SampleMask, 7u);
    EXPECT_EQ(fromExtension.Type(), DXObject::DXObjectType::GraphicsPipelineState);
    // With a null pDesc there is nothing to follow to pD3D12Desc, so the null has to be noticed
    // first; the result is a zeroed description.
    EXPECT_EQ(D3D12GraphicsPipelineState(DXObjectID(1), 0, ExtensionArgs{nullptr, nullptr}).Desc().SampleMask,
              0u);
}

} // namespace
} // namespace vastel
