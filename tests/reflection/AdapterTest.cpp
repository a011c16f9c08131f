// Native adapters: union members by selector, lists sized by their count field, texts, arrays and bounds.
#include <cstring>

#include "NativeFixtures.h"

namespace
{

using namespace ReflectionTest;

TEST(Adapter, UnionMemberIsPresentOnlyWhenItsSelectorHolds)
{
    const StructureInfo& info = Described(D3D12Type::D3D12_ROOT_PARAMETER);
    // Field indexes: 0 ParameterType, 1 DescriptorTable, 2 Constants, 3..5 Descriptor (CBV, SRV, UAV), 6
    // visibility.
    const struct
    {
        uint32_t type;
        std::vector<uint64_t> present;
    } cases[] = {{0, {0, 1, 6}}, {1, {0, 2, 6}}, {2, {0, 3, 6}}, {3, {0, 4, 6}}, {4, {0, 5, 6}}, {9, {0, 6}}};
    for (const auto& c : cases)
    {
        D3D12_ROOT_PARAMETER parameter{};
        parameter.ParameterType = static_cast<D3D12_ROOT_PARAMETER_TYPE>(c.type);
        const Structure::NativeAdapter adapter(info, &parameter);
        EXPECT_EQ(c.present, adapter.PresentFields()) << c.type;
        EXPECT_EQ(nullptr, adapter.FieldAdapter(info.FieldAt(c.type == 0 ? 2 : 1))) << c.type;
        EXPECT_THROW(adapter.Member(c.present.size()), std::out_of_range);
    }
}

TEST(Adapter, ListBehindAPointerIsSizedByItsCountField)
{
    RootSignature root;
    const StructureInfo& info = Described(D3D12Type::D3D12_ROOT_DESCRIPTOR_TABLE);
    const FieldInfo& ranges = info.FieldAt(1);
    {
        const Structure::NativeAdapter table(info, &root.parameters[0].DescriptorTable);
        const Field::Adapter* list = table.FieldAdapter(ranges);
        ASSERT_EQ(2u, list->Count());
        EXPECT_FALSE(list->IsEmpty());
        EXPECT_EQ(40u, list->Connector().Data().Size());
        const Structure::Adapter* second = list->Nested(1);
        EXPECT_EQ(uint64_t{D3D12_DESCRIPTOR_RANGE_TYPE_UAV}, second->Member(0).Value(0));
        EXPECT_EQ(3u, second->Member(3).Value(0));
        EXPECT_EQ(second, list->Nested(1)); // made once, then cached
        EXPECT_THROW(list->Nested(2), InvalidArrayIndex);
    }
    {
        const D3D12_ROOT_DESCRIPTOR_TABLE zeroCount{0, root.ranges};
        const Structure::NativeAdapter table(info, &zeroCount);
        const Field::Adapter* list = table.FieldAdapter(ranges);
        EXPECT_EQ(0u, list->Count());
        EXPECT_FALSE(list->IsAbsent());
        EXPECT_TRUE(list->IsEmpty());
    }
    {
        const D3D12_ROOT_DESCRIPTOR_TABLE nullPointer{3, nullptr};
        const Structure::NativeAdapter table(info, &nullPointer);
        const Field::Adapter* list = table.FieldAdapter(ranges);
        EXPECT_EQ(3u, list->Count());
        EXPECT_TRUE(list->IsAbsent());
        EXPECT_TRUE(list->IsEmpty());
        EXPECT_EQ(nullptr, list->Nested(0));
    }
}

TEST(Adapter, TextsArraysBoolsAndWideEnumerationValues)
{
    GraphicsPipeline pipeline;
    const StructureInfo& element = Described(D3D12Type::D3D12_INPUT_ELEMENT_DESC);
    const Structure::NativeAdapter first(element, &pipeline.elements[0]);
    const Qor::ByteView text = first.Member(0).View(0);
    EXPECT_EQ(9u, text.Size());
    EXPECT_EQ(0, std::memcmp("POSITION", text.Begin(), 9));
    EXPECT_EQ(0u, first.Member(0).Value(1)); // texts read as 0, even past the count
    D3D12_INPUT_ELEMENT_DESC unnamed{};
    EXPECT_TRUE(Structure::NativeAdapter(element, &unnamed).Member(0).View(0).Empty());

    const StructureInfo& blend = Described(D3D12Type::D3D12_BLEND_DESC);
    const Structure::NativeAdapter blendState(blend, &pipeline.desc.BlendState);
    EXPECT_EQ(1u, blendState.Member(1).Value(0)); // BOOL TRUE reads its low byte
    const Field::Adapter& targets = blendState.Member(2);
    EXPECT_EQ(8u, targets.Count());
    EXPECT_EQ(14u, targets.Nested(1)->Member(9).Value(0));
    try
    {
        targets.Nested(8);
        FAIL();
    }
    catch (const InvalidArrayIndex& error)
    {
        EXPECT_STREQ("Out of reflection field array range:  Invalid index 8 requested of 8 stored items in "
                     "RenderTarget.",
                     error.what());
    }

    const StructureInfo& graphics = Described(D3D12Type::D3D12_GRAPHICS_PIPELINE_STATE_DESC);
    pipeline.desc.DSVFormat = static_cast<DXGI_FORMAT>(0xFFFFFFFF);
    const Structure::NativeAdapter gpso(graphics, &pipeline.desc);
    const Field::Adapter* dsv = gpso.FieldAdapter(graphics.FieldAt(16));
    EXPECT_EQ(4294967295u, dsv->Value(0));
    const EnumerationInfo& formats = *graphics.FieldAt(16).enumeration;
    EXPECT_EQ(~uint64_t{0}, formats.entries.back().value);
    for (const EnumerationInfo::Entry& entry : formats.entries)
        EXPECT_NE(entry.value, dsv->Value(0));
}

TEST(Adapter, SamplerBorderColorIndexPastItsCountNamesTheField)
{
    D3D12_SAMPLER_DESC sampler{};
    sampler.BorderColor[3] = 1.0f;
    const StructureInfo& info = Described(D3D12Type::D3D12_SAMPLER_DESC);
    const Structure::NativeAdapter adapter(info, &sampler);
    const Field::Adapter& color = adapter.Member(7);
    EXPECT_EQ(1u, color.Value(3));
    try
    {
        color.Value(4);
        FAIL();
    }
    catch (const InvalidArrayIndex& error)
    {
        EXPECT_STREQ("Out of reflection field array range:  Invalid index 4 requested of 4 stored items in "
                     "BorderColor.",
                     error.what());
    }
    EXPECT_THROW(color.View(4), InvalidIndex);
}

} // namespace
