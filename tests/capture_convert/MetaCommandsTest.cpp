// Converters of the meta-command calls and of the driver extension's graphics pipeline state.
#include "ConvertTestSupport.h"

using namespace convert_test;

namespace
{

class MetaCommandConverters : public ConvertTest
{
};

void AddCommand(pd::ID3D12Device5::EnumerateMetaCommands& message, const std::u16string& name)
{
    auto* desc = message.add__pdescs();
    SetGuid(desc->mutable__id(), kSampleGuid);
    desc->set__name(Utf16(name));
    SetEnum(desc->mutable__initializationdirtystate(), D3D12_GRAPHICS_STATE_COMPUTE_ROOT_SIGNATURE);
    SetEnum(desc->mutable__executiondirtystate(), D3D12_GRAPHICS_STATE_PIPELINE_STATE);
}

TEST_F(MetaCommandConverters, EnumerationCountsAndDescriptions)
{
    struct Case
    {
        const char* name;
        bool count;
        uint32_t captured;
        int descs;
        bool countNull;
        UINT expected;
    };
    const Case cases[] = {
        {"size query keeps the count", true, 3, 0, false, 3},
        {"count as captured", true, 2, 2, false, 2},
        {"smaller count kept", true, 1, 2, false, 1},
        {"larger count bounded by the descriptions", true, 5, 2, false, 2},
        {"no count", false, 0, 1, true, 0},
    };
    for (const Case& c : cases)
    {
        pd::ID3D12Device5::EnumerateMetaCommands message;
        if (c.count)
        {
            message.set__pnummetacommands(c.captured);
        }
        for (int i = 0; i < c.descs; ++i)
        {
            AddCommand(message, u"Conv");
        }
        serializer::D3D12::ID3D12Device5::EnumerateMetaCommandsArgs args;
        serializer::ConvertEnumerateMetaCommandsArgs(m_context, m_arena, message, args);
        EXPECT_EQ(args.pNumMetaCommands == nullptr, c.countNull) << c.name;
        if (args.pNumMetaCommands != nullptr)
        {
            EXPECT_EQ(*args.pNumMetaCommands, c.expected) << c.name;
        }
        EXPECT_EQ(args.pDescs == nullptr, c.descs == 0) << c.name;
        if (args.pDescs != nullptr && args.pNumMetaCommands != nullptr)
        {
            for (UINT i = 0; i < *args.pNumMetaCommands; ++i)
            {
                EXPECT_TRUE(SameGuid(args.pDescs[i].Id, kSampleGuid)) << c.name;
                EXPECT_EQ(std::wstring(args.pDescs[i].Name), L"Conv") << c.name;
                EXPECT_EQ(args.pDescs[i].InitializationDirtyState,
                          D3D12_GRAPHICS_STATE_COMPUTE_ROOT_SIGNATURE);
                EXPECT_EQ(args.pDescs[i].ExecutionDirtyState, D3D12_GRAPHICS_STATE_PIPELINE_STATE);
            }
        }
    }
}

TEST_F(MetaCommandConverters, ParameterDescriptions)
{
    pd::ID3D12Device5::EnumerateMetaCommandParameters message;
    SetGuid(message.mutable__commandid(), kSampleGuid);
    SetEnum(message.mutable__stage(), D3D12_META_COMMAND_PARAMETER_STAGE_EXECUTION);
    message.set__ptotalstructuresizeinbytes(48);
    message.set__pparametercount(4);
    auto* parameter = message.add__pparameterdescs();
    parameter->set__name(Utf16(u"Input"));
    SetEnum(parameter->mutable__type(), D3D12_META_COMMAND_PARAMETER_TYPE_GPU_VIRTUAL_ADDRESS);
    SetEnum(parameter->mutable__flags(), D3D12_META_COMMAND_PARAMETER_FLAG_INPUT);
    SetEnum(parameter->mutable__requiredresourcestate(), D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    parameter->set__structureoffset(16);
    serializer::D3D12::ID3D12Device5::EnumerateMetaCommandParametersArgs args;
    serializer::ConvertEnumerateMetaCommandParametersArgs(m_context, m_arena, message, args);
    EXPECT_TRUE(SameGuid(args.CommandId, kSampleGuid));
    EXPECT_EQ(args.Stage, D3D12_META_COMMAND_PARAMETER_STAGE_EXECUTION);
    ASSERT_NE(args.pTotalStructureSizeInBytes, nullptr);
    EXPECT_EQ(*args.pTotalStructureSizeInBytes, 48u);
    ASSERT_NE(args.pParameterCount, nullptr);
    EXPECT_EQ(*args.pParameterCount, 1u); // four claimed, one carried
    ASSERT_NE(args.pParameterDescs, nullptr);
    EXPECT_EQ(std::wstring(args.pParameterDescs[0].Name), L"Input");
    EXPECT_EQ(args.pParameterDescs[0].Type, D3D12_META_COMMAND_PARAMETER_TYPE_GPU_VIRTUAL_ADDRESS);
    EXPECT_EQ(args.pParameterDescs[0].Flags, D3D12_META_COMMAND_PARAMETER_FLAG_INPUT);
    EXPECT_EQ(args.pParameterDescs[0].RequiredResourceState, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    EXPECT_EQ(args.pParameterDescs[0].StructureOffset, 16u);

    serializer::D3D12::ID3D12Device5::EnumerateMetaCommandParametersArgs empty;
    Clear(empty);
    serializer::ConvertEnumerateMetaCommandParametersArgs(m_context, m_arena, {}, empty);
    EXPECT_TRUE(AllZero(empty));
}

TEST_F(MetaCommandConverters, CreationDataIsUsedInPlaceWithABoundedSize)
{
    pd::ID3D12Device5::CreateMetaCommand message;
    SetGuid(message.mutable__commandid(), kSampleGuid);
    message.set__nodemask(1);
    message.set__pcreationparametersdata(std::string(12, '\1'));
    message.set__creationparametersdatasizeinbytes(4096);
    message.set__ppmetacommand(0x33);
    serializer::D3D12::ID3D12Device5::CreateMetaCommandArgs args;
    serializer::ConvertCreateMetaCommandArgs(m_context, m_arena, message, args);
    EXPECT_TRUE(SameGuid(args.CommandId, kSampleGuid));
    EXPECT_EQ(args.NodeMask, 1u);
    EXPECT_EQ(args.pCreationParametersData, message._pcreationparametersdata().data());
    EXPECT_EQ(args.CreationParametersDataSizeInBytes, 12u);
    ASSERT_NE(args.ppMetaCommand, nullptr);
    EXPECT_EQ(*args.ppMetaCommand, nullptr);
}

TEST_F(MetaCommandConverters, ExtensionPipelineState)
{
    px::CreateGraphicsPipelineState message;
    message.mutable__pextensioncontext()->set__handle(0xC0FFEE);
    auto* desc = message.mutable__pdesc();
    desc->mutable__inputlayout()->add__pinputelementdescs()->set__semanticname("COLOR");
    desc->mutable__inputlayout()->set__numelements(1);
    SetShader(desc->mutable__vs(), "ext-vs");
    SetShader(desc->mutable__gs(), "ext-gs!");
    desc->set__cps(true);
    for (int i = 0; i < 3; ++i)
    {
        SetShader(desc->add__ts(), std::string(i + 1, 't'));
    }
    desc->set__numproceduraltextures(2);
    SetEnum(desc->add__ptvformats(), DXGI_FORMAT_R8_UNORM);
    SetEnum(desc->add__ptvformats(), DXGI_FORMAT_R16_FLOAT);
    SetShader(desc->mutable__pd3d12desc()->mutable__ps(), "std-ps");
    SetGuid(message.mutable__riid(), kSampleGuid);
    message.set__pppipelinestate(0x44);
    message.mutable__return_value()->set_cast(static_cast<int32_t>(E_INVALIDARG));

    serializer::vrx12ext::CreateGraphicsPipelineStateArgs args;
    serializer::ConvertExtCreateGraphicsPipelineStateArgs(m_context, m_arena, message, args);
    ASSERT_NE(args.pExtensionContext, nullptr);
    EXPECT_EQ(args.pExtensionContext->Handle, 0xC0FFEEu);
    ASSERT_NE(args.pDesc, nullptr);
    const VARK_D3D12_GRAPHICS_PIPELINE_STATE_DESC& d = *args.pDesc;
    ASSERT_NE(d.pD3D12Desc, nullptr);
    EXPECT_EQ(d.pD3D12Desc->PS.BytecodeLength, 6u);
    ASSERT_EQ(d.InputLayout.NumElements, 1u);
    EXPECT_STREQ(d.InputLayout.pInputElementDescs[0].SemanticName, "COLOR");
    EXPECT_EQ(d.VS.BytecodeLength, 6u);
    EXPECT_EQ(d.GS.BytecodeLength, 7u);
    EXPECT_EQ(d.PS.pShaderBytecode, nullptr);
    EXPECT_TRUE(d.CPS);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(d.TS[i].BytecodeLength, static_cast<SIZE_T>(i + 1)) << i;
    }
    for (int i = 3; i < 8; ++i)
    {
        EXPECT_TRUE(AllZero(d.TS[i])) << i;
    }
    EXPECT_EQ(d.NumProceduralTextures, 2u);
    EXPECT_EQ(d.PTVFormats[1], DXGI_FORMAT_R16_FLOAT);
    EXPECT_EQ(d.PTVFormats[2], DXGI_FORMAT_UNKNOWN);
    EXPECT_TRUE(SameGuid(args.riid, kSampleGuid));
    EXPECT_NE(args.ppPipelineState, nullptr);
    EXPECT_EQ(args.return_value, E_INVALIDARG);
}

TEST_F(MetaCommandConverters, ExtensionPipelineStateBoundsAndAbsences)
{
    px::PROTO_D3D12_GRAPHICS_PIPELINE_STATE_DESC_0003 message;
    for (int i = 0; i < 11; ++i)
    {
        SetShader(message.add__ts(), "t");
        SetEnum(message.add__ptvformats(), DXGI_FORMAT_R32_FLOAT);
    }
    message.set__numproceduraltextures(11);
    auto* desc = m_arena.New<VARK_D3D12_GRAPHICS_PIPELINE_STATE_DESC>();
    serializer::ConvertExtGraphicsPipelineStateDesc(m_context, m_arena, message, *desc);
    EXPECT_EQ(desc->pD3D12Desc, nullptr);
    EXPECT_EQ(desc->TS[7].BytecodeLength, 1u);
    EXPECT_EQ(desc->PTVFormats[7], DXGI_FORMAT_R32_FLOAT);
    EXPECT_EQ(desc->NumProceduralTextures, 8u);

    serializer::vrx12ext::CreateGraphicsPipelineStateArgs args;
    Clear(args);
    serializer::ConvertExtCreateGraphicsPipelineStateArgs(m_context, m_arena, {}, args);
    EXPECT_TRUE(AllZero(args));
}

} // namespace
