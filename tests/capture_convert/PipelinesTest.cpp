// Converters of pipeline-state, command-list and command-signature creation.
#include "ConvertTestSupport.h"

using namespace convert_test;

namespace
{

// Adds nothing to the base fixture, whose context and arena the tests use; it only gives them a
// suite name of their own.
class PipelineConverters : public ConvertTest
{
};

// Targets differ only in the write mask, so the mask tells which captured entry ended up in which
// native slot. Seeds must stay within 0 to 255 to be recognisable after narrowing: 0x0F is stored
// as 0x10F and comes back as 0x0F.
void FillBlendTarget(pd::PROTO_D3D12_RENDER_TARGET_BLEND_DESC* target, int seed)
{
    target->set__blendenable(1);
    target->set__logicopenable(0);
    SetEnum(target->mutable__srcblend(), D3D12_BLEND_SRC_ALPHA);
    SetEnum(target->mutable__destblend(), D3D12_BLEND_INV_SRC_ALPHA);
    SetEnum(target->mutable__blendop(), D3D12_BLEND_OP_ADD);
    SetEnum(target->mutable__srcblendalpha(), D3D12_BLEND_ONE);
    SetEnum(target->mutable__destblendalpha(), D3D12_BLEND_ZERO);
    SetEnum(target->mutable__blendopalpha(), D3D12_BLEND_OP_MAX);
    SetEnum(target->mutable__logicop(), D3D12_LOGIC_OP_NOOP);
    target->set__rendertargetwritemask(0x100 + seed); // the native mask keeps the low 8 bits
}

// Shared by two tests: GraphicsPipelineWithEveryField checks these values one by one, and
// FixedArraysDropTheSurplus adds further array entries on top. The domain and hull shaders are
// left unset, which gives the absent case for a shader.
pd::PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC FullGraphicsDesc()
{
    pd::PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC m;
    m.set__prootsignature(0x44);
    // The strings are 11, 10 and 8 bytes long, the lengths the test expects for these stages.
    SetShader(m.mutable__vs(), "vertex-code");
    SetShader(m.mutable__ps(), "pixel-code");
    SetShader(m.mutable__gs(), "geometry");
    auto* so = m.mutable__streamoutput();
    auto* entry = so->add__psodeclaration();
    entry->set__stream(1);
    entry->set__semanticname("TEXCOORD");
    entry->set__semanticindex(2);
    // Wider than the native byte member; the low 8 bits leave 1.
    entry->set__startcomponent(0x101);
    entry->set__componentcount(3);
    entry->set__outputslot(1);
    so->set__numentries(1);
    so->add__pbufferstrides(16);
    so->add__pbufferstrides(32);
    so->set__numstrides(2);
    // All 32 bits are set in this constant, so it must pass through without being narrowed or
    // clamped.
    so->set__rasterizedstream(D3D12_SO_NO_RASTERIZED_STREAM);
    m.mutable__blendstate()->set__alphatocoverageenable(1);
    m.mutable__blendstate()->set__independentblendenable(1);
    FillBlendTarget(m.mutable__blendstate()->add__rendertarget(), 0x0F);
    FillBlendTarget(m.mutable__blendstate()->add__rendertarget(), 0x03);
    // Besides its own check, this value guards the memory right after the blend state in
    // FixedArraysDropTheSurplus.
    m.set__samplemask(0xFFFFFFFF);
    auto* raster = m.mutable__rasterizerstate();
    SetEnum(raster->mutable__fillmode(), D3D12_FILL_MODE_WIREFRAME);
    SetEnum(raster->mutable__cullmode(), D3D12_CULL_MODE_FRONT);
    raster->set__frontcounterclockwise(1);
    // Negative, so the sign has to survive the trip through the message.
    raster->set__depthbias(-5);
    // This and the next value are exact in binary, so the test may compare floats for equality.
    raster->set__depthbiasclamp(0.25f);
    raster->set__slopescaleddepthbias(1.5f);
    raster->set__depthclipenable(1);
    raster->set__multisampleenable(1);
    raster->set__antialiasedlineenable(1);
    raster->set__forcedsamplecount(4);
    SetEnum(raster->mutable__conservativeraster(), D3D12_CONSERVATIVE_RASTERIZATION_MODE_ON);
    auto* depth = m.mutable__depthstencilstate();
    depth->set__depthenable(1);
    SetEnum(depth->mutable__depthwritemask(), D3D12_DEPTH_WRITE_MASK_ZERO);
    SetEnum(depth->mutable__depthfunc(), D3D12_COMPARISON_FUNC_GREATER);
    depth->set__stencilenable(1);
    // Loses its ninth bit in the 8-bit native mask and becomes 0xF0.
    depth->set__stencilreadmask(0x1F0);
    depth->set__stencilwritemask(0x0F);
    // Each face sets two operations that the other leaves alone, so swapped faces would be
    // noticed.
    SetEnum(depth->mutable__frontface()->mutable__stencilpassop(), D3D12_STENCIL_OP_INCR);
    SetEnum(depth->mutable__frontface()->mutable__stencilfunc(), D3D12_COMPARISON_FUNC_EQUAL);
    SetEnum(depth->mutable__backface()->mutable__stencilfailop(), D3D12_STENCIL_OP_ZERO);
    SetEnum(depth->mutable__backface()->mutable__stencildepthfailop(), D3D12_STENCIL_OP_INVERT);
    auto* element = m.mutable__inputlayout()->add__pinputelementdescs();
    element->set__semanticname("POSITION");
    element->set__semanticindex(0);
    SetEnum(element->mutable__format(), DXGI_FORMAT_R32G32B32_FLOAT);
    element->set__inputslot(1);
    // Another constant with all 32 bits set, not a real offset; it must arrive unchanged.
    element->set__alignedbyteoffset(D3D12_APPEND_ALIGNED_ELEMENT);
    SetEnum(element->mutable__inputslotclass(), D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA);
    element->set__instancedatasteprate(2);
    m.mutable__inputlayout()->add__pinputelementdescs(); // no semantic name
    // Counts the empty element too: it is a captured entry even though none of its fields is set.
    m.mutable__inputlayout()->set__numelements(2);
    SetEnum(m.mutable__ibstripcutvalue(), D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF);
    SetEnum(m.mutable__primitivetopologytype(), D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    m.set__numrendertargets(2);
    SetEnum(m.add__rtvformats(), DXGI_FORMAT_R8G8B8A8_UNORM);
    SetEnum(m.add__rtvformats(), DXGI_FORMAT_R16G16_FLOAT);
    SetEnum(m.mutable__dsvformat(), DXGI_FORMAT_D24_UNORM_S8_UINT);
    m.mutable__sampledesc()->set__count(4);
    m.mutable__sampledesc()->set__quality(1);
    m.set__nodemask(1);
    m.mutable__cachedpso()->set__pcachedblob("cached");
    // Matches the six bytes of the blob, so the length is kept as it is.
    m.mutable__cachedpso()->set__cachedblobsizeinbytes(6);
    SetEnum(m.mutable__flags(), D3D12_PIPELINE_STATE_FLAG_TOOL_DEBUG);
    return m;
}

TEST_F(PipelineConverters, GraphicsPipelineWithEveryField)
{
    pd::ID3D12Device::CreateGraphicsPipelineState message;
    *message.mutable__pdesc() = FullGraphicsDesc();
    SetGuid(message.mutable__riid(), kSampleGuid);
    // Serves only to make the field present; the test then expects a slot and does not look for
    // this number.
    message.set__pppipelinestate(0x500);
    serializer::D3D12::ID3D12Device::CreateGraphicsPipelineStateArgs args;
    serializer::ConvertCreateGraphicsPipelineStateArgs(m_context, m_arena, message, args);
    // A fatal check, as the next line dereferences the pointer.
    ASSERT_NE(args.pDesc, nullptr);
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& d = *args.pDesc;
    // Has to be a reference: the pointer checks below compare with the string data inside this
    // very message, and a copy would hold its strings elsewhere.
    const auto& m = message._pdesc();
    // The captured id 0x44 belongs to no live object, so the lookup yields null.
    EXPECT_EQ(d.pRootSignature, nullptr);
    EXPECT_EQ(d.VS.pShaderBytecode, m._vs()._pshaderbytecode().data());
    EXPECT_EQ(d.VS.BytecodeLength, 11u);
    EXPECT_EQ(d.PS.BytecodeLength, 10u);
    // An unset shader must give both a null pointer and a zero length, never one without the
    // other.
    EXPECT_EQ(d.DS.pShaderBytecode, nullptr);
    EXPECT_EQ(d.DS.BytecodeLength, 0u);
    EXPECT_EQ(d.GS.BytecodeLength, 8u);
    ASSERT_EQ(d.StreamOutput.NumEntries, 1u);
    EXPECT_EQ(d.StreamOutput.pSODeclaration[0].Stream, 1u);
    EXPECT_STREQ(d.StreamOutput.pSODeclaration[0].SemanticName, "TEXCOORD");
    EXPECT_EQ(d.StreamOutput.pSODeclaration[0].SemanticIndex, 2u);
    // From 0x101, cut to the byte member.
    EXPECT_EQ(d.StreamOutput.pSODeclaration[0].StartComponent, 1);
    EXPECT_EQ(d.StreamOutput.pSODeclaration[0].ComponentCount, 3);
    EXPECT_EQ(d.StreamOutput.pSODeclaration[0].OutputSlot, 1);
    ASSERT_EQ(d.StreamOutput.NumStrides, 2u);
    EXPECT_EQ(d.StreamOutput.pBufferStrides[1], 32u);
    EXPECT_EQ(d.StreamOutput.RasterizedStream, D3D12_SO_NO_RASTERIZED_STREAM);
    EXPECT_TRUE(d.BlendState.AlphaToCoverageEnable);
    EXPECT_TRUE(d.BlendState.IndependentBlendEnable);
    EXPECT_EQ(d.BlendState.RenderTarget[0].SrcBlend, D3D12_BLEND_SRC_ALPHA);
    EXPECT_EQ(d.BlendState.RenderTarget[0].DestBlend, D3D12_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(d.BlendState.RenderTarget[0].BlendOpAlpha, D3D12_BLEND_OP_MAX);
    // The stored masks were 0x10F and 0x103; the bit above the low byte is gone, and the different
    // remainders show that the entries kept their order.
    EXPECT_EQ(d.BlendState.RenderTarget[0].RenderTargetWriteMask, 0x0F);
    EXPECT_EQ(d.BlendState.RenderTarget[1].RenderTargetWriteMask, 0x03);
    // Zero is the rule for this structure, while the pipeline stream fills the same targets with
    // the API's defaults.
    for (int i = 2; i < 8; ++i)
    {
        EXPECT_TRUE(AllZero(d.BlendState.RenderTarget[i])) << i; // no stale bytes past the captured entries
    }
    EXPECT_EQ(d.SampleMask, 0xFFFFFFFFu);
    EXPECT_EQ(d.RasterizerState.FillMode, D3D12_FILL_MODE_WIREFRAME);
    EXPECT_EQ(d.RasterizerState.CullMode, D3D12_CULL_MODE_FRONT);
    EXPECT_TRUE(d.RasterizerState.FrontCounterClockwise);
    EXPECT_EQ(d.RasterizerState.DepthBias, -5);
    EXPECT_EQ(d.RasterizerState.DepthBiasClamp, 0.25f);
    EXPECT_EQ(d.RasterizerState.SlopeScaledDepthBias, 1.5f);
    EXPECT_TRUE(d.RasterizerState.DepthClipEnable);
    EXPECT_TRUE(d.RasterizerState.MultisampleEnable);
    EXPECT_TRUE(d.RasterizerState.AntialiasedLineEnable);
    EXPECT_EQ(d.RasterizerState.ForcedSampleCount, 4u);
    EXPECT_EQ(d.RasterizerState.ConservativeRaster, D3D12_CONSERVATIVE_RASTERIZATION_MODE_ON);
    EXPECT_TRUE(d.DepthStencilState.DepthEnable);
    EXPECT_EQ(d.DepthStencilState.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ZERO);
    EXPECT_EQ(d.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_GREATER);
    EXPECT_TRUE(d.DepthStencilState.StencilEnable);
    // The captured 0x1F0 without its ninth bit.
    EXPECT_EQ(d.DepthStencilState.StencilReadMask, 0xF0);
    EXPECT_EQ(d.DepthStencilState.StencilWriteMask, 0x0F);
    EXPECT_EQ(d.DepthStencilState.FrontFace.StencilPassOp, D3D12_STENCIL_OP_INCR);
    EXPECT_EQ(d.DepthStencilState.FrontFace.StencilFunc, D3D12_COMPARISON_FUNC_EQUAL);
    EXPECT_EQ(d.DepthStencilState.BackFace.StencilFailOp, D3D12_STENCIL_OP_ZERO);
    EXPECT_EQ(d.DepthStencilState.BackFace.StencilDepthFailOp, D3D12_STENCIL_OP_INVERT);
    ASSERT_EQ(d.InputLayout.NumElements, 2u);
    EXPECT_STREQ(d.InputLayout.pInputElementDescs[0].SemanticName, "POSITION");
    EXPECT_EQ(d.InputLayout.pInputElementDescs[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(d.InputLayout.pInputElementDescs[0].InputSlot, 1u);
    EXPECT_EQ(d.InputLayout.pInputElementDescs[0].AlignedByteOffset, D3D12_APPEND_ALIGNED_ELEMENT);
    EXPECT_EQ(d.InputLayout.pInputElementDescs[0].InputSlotClass,
              D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA);
    EXPECT_EQ(d.InputLayout.pInputElementDescs[0].InstanceDataStepRate, 2u);
    // A missing name stays null instead of becoming an empty string, so code that reads the
    // elements has to allow for it.
    EXPECT_EQ(d.InputLayout.pInputElementDescs[1].SemanticName, nullptr);
    EXPECT_EQ(d.IBStripCutValue, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF);
    EXPECT_EQ(d.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    EXPECT_EQ(d.NumRenderTargets, 2u);
    EXPECT_EQ(d.RTVFormats[0], DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(d.RTVFormats[1], DXGI_FORMAT_R16G16_FLOAT);
    // The slot after the two captured formats is zeroed, which reads as UNKNOWN.
    EXPECT_EQ(d.RTVFormats[2], DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(d.DSVFormat, DXGI_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(d.SampleDesc.Count, 4u);
    EXPECT_EQ(d.SampleDesc.Quality, 1u);
    EXPECT_EQ(d.NodeMask, 1u);
    // The blob is not copied: it lies in the message, which must live as long as the description
    // is used.
    EXPECT_EQ(d.CachedPSO.pCachedBlob, m._cachedpso()._pcachedblob().data());
    EXPECT_EQ(d.CachedPSO.CachedBlobSizeInBytes, 6u);
    EXPECT_EQ(d.Flags, D3D12_PIPELINE_STATE_FLAG_TOOL_DEBUG);
    EXPECT_TRUE(SameGuid(args.riid, kSampleGuid));
    EXPECT_NE(args.ppPipelineState, nullptr);
}

// Fixed native arrays take at most their size; counts beside them stay within the array.
TEST_F(PipelineConverters, FixedArraysDropTheSurplus)
{
    auto m = FullGraphicsDesc();
    // With the two entries from FullGraphicsDesc, both lists grow to 12, four more than the native
    // arrays hold.
    for (int i = 0; i < 10; ++i)
    {
        FillBlendTarget(m.mutable__blendstate()->add__rendertarget(), i);
        SetEnum(m.add__rtvformats(), DXGI_FORMAT_R32_UINT);
    }
    // The count is raised along with the list, so the entries alone would not limit it to 8; the
    // size of the native array must.
    m.set__numrendertargets(12);
    D3D12_GRAPHICS_PIPELINE_STATE_DESC* d = m_arena.New<D3D12_GRAPHICS_PIPELINE_STATE_DESC>();
    // Calls the structure's converter directly, without a call record around it.
    serializer::ConvertD3D12_GRAPHICS_PIPELINE_STATE_DESC(m_context, m_arena, m, *d);
    EXPECT_EQ(d->NumRenderTargets, 8u);
    EXPECT_EQ(d->RTVFormats[7], DXGI_FORMAT_R32_UINT);
    // Entries 0 and 1 came with the full description, so slot 7 holds loop entry 5: 0x105 narrowed
    // to 5. This shows that the first eight are kept and the last ones dropped.
    EXPECT_EQ(d->BlendState.RenderTarget[7].RenderTargetWriteMask, 5);
    EXPECT_EQ(d->DSVFormat, DXGI_FORMAT_D24_UNORM_S8_UINT); // not overwritten by a ninth format
    EXPECT_EQ(d->SampleMask, 0xFFFFFFFFu);                  // nor by a ninth blend entry
}

TEST_F(PipelineConverters, BlobAndCountLengthsAreBoundedByWhatTheMessageCarries)
{
    // A length is the smaller of what was claimed and what was carried: a claim of 2 out of 5
    // bytes stays 2, a claim of 1000 becomes 5, and 40 with no bytes becomes 0.
    struct Case
    {
        const char* name;
        // Whether the blob field is set at all; the length is set in either case.
        bool bytes;
        uint64_t length;
        SIZE_T expected;
    };
    const Case cases[] = {
        {"as captured", true, 5, 5},
        {"shorter kept", true, 2, 2},
        {"longer cut", true, 1000, 5},
        {"no bytes", false, 40, 0},
    };
    for (const Case& c : cases)
    {
        pd::PROTO_D3D12_SHADER_BYTECODE shader;
        pd::PROTO_D3D12_CACHED_PIPELINE_STATE cached;
        if (c.bytes)
        {
            // Both blobs are five bytes long, so one expected length serves for the two.
            shader.set__pshaderbytecode("12345");
            cached.set__pcachedblob("abcde");
        }
        shader.set__bytecodelength(c.length);
        cached.set__cachedblobsizeinbytes(c.length);
        D3D12_SHADER_BYTECODE nativeShader{};
        D3D12_CACHED_PIPELINE_STATE nativeCached{};
        serializer::ConvertD3D12_SHADER_BYTECODE(m_context, m_arena, shader, nativeShader);
        serializer::ConvertD3D12_SHADER_BYTECODE(m_context, m_arena, cached, nativeCached);
        EXPECT_EQ(nativeShader.BytecodeLength, c.expected) << c.name;
        EXPECT_EQ(nativeCached.CachedBlobSizeInBytes, c.expected) << c.name;
        // The pointer is null exactly when no bytes were captured, whatever length was claimed.
        EXPECT_EQ(nativeShader.pShaderBytecode == nullptr, !c.bytes) << c.name;
        // Needed because a std::string must not be built from a null pointer.
        if (c.bytes)
        {
            const auto* code = static_cast<const char*>(nativeShader.pShaderBytecode);
            // Reads as many bytes as the converted length says, so for the claim of 2 the text is
            // "12".
            EXPECT_EQ(std::string(code, nativeShader.BytecodeLength),
                      std::string("12345").substr(0, c.expected));
        }
    }

    // Array counts follow the same rule as blob lengths: four elements claimed, one carried, so
    // one remains.
    pd::PROTO_D3D12_INPUT_LAYOUT_DESC layout;
    layout.add__pinputelementdescs()->set__semanticname("A");
    layout.set__numelements(4);
    D3D12_INPUT_LAYOUT_DESC nativeLayout{};
    serializer::ConvertD3D12_INPUT_LAYOUT_DESC(m_context, m_arena, layout, nativeLayout);
    EXPECT_EQ(nativeLayout.NumElements, 1u);

    // Two arrays in one structure, bounded separately. Three declarations are claimed but none
    // carried, giving 0 and a null pointer; two strides are claimed and one carried, giving 1.
    pd::PROTO_D3D12_STREAM_OUTPUT_DESC so;
    so.set__numentries(3);
    so.set__numstrides(2);
    so.add__pbufferstrides(8);
    D3D12_STREAM_OUTPUT_DESC nativeSo{};
    serializer::ConvertD3D12_STREAM_OUTPUT_DESC(m_context, m_arena, so, nativeSo);
    EXPECT_EQ(nativeSo.NumEntries, 0u);
    EXPECT_EQ(nativeSo.pSODeclaration, nullptr);
    EXPECT_EQ(nativeSo.NumStrides, 1u);
}

TEST_F(PipelineConverters, ComputePipelinesAndLibraryLoads)
{
    // Covers a call that has a name, a description, an output slot and a calling object, all set.
    pd::ID3D12PipelineLibrary::LoadComputePipeline message;
    message.set__pname(Utf16(u"Blur pass"));
    message.mutable__pdesc()->set__prootsignature(0x60);
    SetShader(message.mutable__pdesc()->mutable__cs(), "compute");
    message.mutable__pdesc()->set__nodemask(2);
    SetEnum(message.mutable__pdesc()->mutable__flags(), D3D12_PIPELINE_STATE_FLAG_NONE);
    message.set__pppipelinestate(0x61);
    // The calling object is captured as an id too, and with nothing live it converts to null like
    // the other objects.
    message.set__self(0x62);
    serializer::D3D12::ID3D12PipelineLibrary::LoadComputePipelineArgs args;
    serializer::ConvertLoadComputePipelineArgs(m_context, m_arena, message, args);
    ASSERT_NE(args.pName, nullptr);
    EXPECT_EQ(std::wstring(args.pName), L"Blur pass");
    ASSERT_NE(args.pDesc, nullptr);
    EXPECT_EQ(args.pDesc->CS.BytecodeLength, 7u);
    EXPECT_EQ(args.pDesc->NodeMask, 2u);
    EXPECT_NE(args.ppPipelineState, nullptr);
    EXPECT_EQ(args.self, nullptr);

    pd::ID3D12PipelineLibrary::LoadGraphicsPipeline graphics;
    serializer::D3D12::ID3D12PipelineLibrary::LoadGraphicsPipelineArgs graphicsArgs;
    // The record is zeroed first, so a byte the converter does not write can't spoil the check.
    // What is tested is that an empty message causes nothing non-zero to be written.
    Clear(graphicsArgs);
    serializer::ConvertLoadGraphicsPipelineArgs(m_context, m_arena, graphics, graphicsArgs);
    EXPECT_TRUE(AllZero(graphicsArgs));

    serializer::D3D12::ID3D12Device::CreateComputePipelineStateArgs compute;
    Clear(compute);
    // The braces stand for a message with no field set, the same case as the graphics load above.
    serializer::ConvertCreateComputePipelineStateArgs(m_context, m_arena, {}, compute);
    EXPECT_TRUE(AllZero(compute));
}

TEST_F(PipelineConverters, CommandListOutputSlotFollowsItsField)
{
    pd::ID3D12Device::CreateCommandList message;
    message.set__nodemask(1);
    SetEnum(message.mutable__type(), D3D12_COMMAND_LIST_TYPE_COMPUTE);
    // The allocator and initial state have ids here, yet both come out null: for an input object,
    // presence alone does not give a pointer.
    message.set__pcommandallocator(0x70);
    message.set__pinitialstate(0x71);
    SetGuid(message.mutable__riid(), kSampleGuid);
    message.set__ppcommandlist(0x72);
    serializer::D3D12::ID3D12Device::CreateCommandListArgs args;
    serializer::ConvertCreateCommandListArgs(m_context, m_arena, message, args);
    EXPECT_EQ(args.nodeMask, 1u);
    EXPECT_EQ(args.type, D3D12_COMMAND_LIST_TYPE_COMPUTE);
    EXPECT_EQ(args.pCommandAllocator, nullptr);
    EXPECT_EQ(args.pInitialState, nullptr);
    // An output slot differs from an input object: it is real storage that the call can write to,
    // and it starts out holding null.
    ASSERT_NE(args.ppCommandList, nullptr);
    EXPECT_EQ(*args.ppCommandList, nullptr);

    // Reuses the same args, which still hold the slot from the first conversion. The converter has
    // to overwrite that pointer with null; skipping the absent field would leave the old one in
    // place.
    message.clear__ppcommandlist();
    serializer::ConvertCreateCommandListArgs(m_context, m_arena, message, args);
    EXPECT_EQ(args.ppCommandList, nullptr);
}

// Each indirect argument converts only the members its type uses; the rest stays zero.
TEST_F(PipelineConverters, CommandSignatureArgumentsByType)
{
    struct Case
    {
        D3D12_INDIRECT_ARGUMENT_TYPE type;
        // The expected contents of the argument's union, seen as three 32-bit words.
        UINT words[3];
    };
    // The inputs 2, 3, 4 and 5 are all different, so each word reveals the field it came from. A
    // constant takes root parameter, offset and count, giving 3, 4, 5; a constant buffer view
    // takes just the root parameter, giving 3, 0, 0; a draw takes nothing.
    const Case cases[] = {
        {D3D12_INDIRECT_ARGUMENT_TYPE_DRAW, {0, 0, 0}},
        {D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED, {0, 0, 0}},
        {D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH, {0, 0, 0}},
        {D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW, {2, 0, 0}},
        {D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW, {2, 0, 0}},
        {D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT, {3, 4, 5}},
        {D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW, {3, 0, 0}},
        {D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW, {3, 0, 0}},
        {D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW, {3, 0, 0}},
    };
    pd::ID3D12Device::CreateCommandSignature message;
    auto* desc = message.mutable__pdesc();
    desc->set__bytestride(64);
    // Claims 11 descriptions for the 9 that are added below; the converted count must come down to
    // 9.
    desc->set__numargumentdescs(std::size(cases) + 2); // more than captured
    desc->set__nodemask(1);
    for (const Case& c : cases)
    {
        // Each argument gets the same four values whatever its type, so a difference in the result
        // can only come from the converter's choice by type.
        auto* argument = desc->add__pargumentdescs();
        SetEnum(argument->mutable__type(), c.type);
        argument->set__slot(2);
        argument->set__rootparameterindex(3);
        argument->set__destoffsetin32bitvalues(4);
        argument->set__num32bitvaluestoset(5);
    }
    message.set__prootsignature(0x90);
    message.set__ppvcommandsignature(0x91);
    serializer::D3D12::ID3D12Device::CreateCommandSignatureArgs args;
    serializer::ConvertCreateCommandSignatureArgs(m_context, m_arena, message, args);
    ASSERT_NE(args.pDesc, nullptr);
    EXPECT_EQ(args.pDesc->ByteStride, 64u);
    EXPECT_EQ(args.pDesc->NodeMask, 1u);
    // Fatal, because the loop below indexes the native array up to this count.
    ASSERT_EQ(args.pDesc->NumArgumentDescs, std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const D3D12_INDIRECT_ARGUMENT_DESC& argument = args.pDesc->pArgumentDescs[i];
        EXPECT_EQ(argument.Type, cases[i].type);
        // Reads the union through its largest member. The slot of a vertex buffer and the root
        // parameter index of the views share its first word, and the other two words show whether
        // anything else was written.
        EXPECT_EQ(argument.Constant.RootParameterIndex, cases[i].words[0]) << cases[i].type;
        EXPECT_EQ(argument.Constant.DestOffsetIn32BitValues, cases[i].words[1]) << cases[i].type;
        EXPECT_EQ(argument.Constant.Num32BitValuesToSet, cases[i].words[2]) << cases[i].type;
    }
    EXPECT_EQ(args.pRootSignature, nullptr);
    // Present because the output field was set, while the root signature above has an id but no
    // live object behind it.
    EXPECT_NE(args.ppvCommandSignature, nullptr);
}

} // namespace
