// The registered D3D12 descriptions: entries, fields, links, texts and hints as the blobs depend on them.
#include "NativeFixtures.h"

namespace
{

using namespace ReflectionTest;

TEST(Registration, StructuresHaveTheirFieldsAndSlotsInEntryOrder)
{
    const D3D12TypeTable table;
    const struct
    {
        const char* name;
        // The slot count fixes the size of the slot table at 8 bytes a slot: the five of a root
        // parameter take 40. A nested structure stored in place needs a slot too, as the single
        // one of D3D12_BLEND_DESC shows.
        uint64_t size, fields, slots;
    } expected[] = {{"struct DXGI_SAMPLE_DESC", 8, 2, 0},
                    {"struct D3D12_STATIC_SAMPLER_DESC", 52, 13, 0},
                    {"struct D3D12_SAMPLER_DESC", 52, 10, 0},
                    {"struct D3D12_DESCRIPTOR_RANGE", 20, 5, 0},
                    {"struct D3D12_ROOT_DESCRIPTOR_TABLE", 16, 2, 1},
                    {"struct D3D12_ROOT_CONSTANTS", 12, 3, 0},
                    {"struct D3D12_ROOT_DESCRIPTOR", 8, 2, 0},
                    {"struct D3D12_ROOT_PARAMETER", 32, 7, 5},
                    {"struct D3D12_ROOT_SIGNATURE_DESC", 40, 5, 2},
                    {"struct D3D12_SHADER_BYTECODE", 16, 2, 0},
                    {"struct D3D12_CACHED_PIPELINE_STATE", 16, 2, 0},
                    {"struct D3D12_COMPUTE_PIPELINE_STATE_DESC", 56, 5, 3},
                    {"struct D3D12_SO_DECLARATION_ENTRY", 24, 6, 1},
                    {"struct D3D12_STREAM_OUTPUT_DESC", 32, 5, 2},
                    {"struct D3D12_RENDER_TARGET_BLEND_DESC", 40, 10, 0},
                    {"struct D3D12_BLEND_DESC", 328, 3, 1},
                    {"struct D3D12_RASTERIZER_DESC", 44, 11, 0},
                    {"struct D3D12_DEPTH_STENCILOP_DESC", 16, 4, 0},
                    {"struct D3D12_DEPTH_STENCIL_DESC", 52, 8, 2},
                    {"struct D3D12_INPUT_ELEMENT_DESC", 32, 7, 1},
                    {"struct D3D12_INPUT_LAYOUT_DESC", 16, 2, 1},
                    {"struct D3D12_GRAPHICS_PIPELINE_STATE_DESC", 656, 21, 12}};
    // Rows are matched to the table by position, so a structure added there needs a row here at
    // the same place. Unequal counts stop the build.
    static_assert(std::size(expected) == kD3D12StructureCount);
    for (size_t i = 0; i < kD3D12StructureCount; ++i)
    {
        const StructureInfo& s = *table.structures[i];
        EXPECT_EQ(expected[i].name, s.name);
        EXPECT_EQ(expected[i].size, s.size) << s.name;
        EXPECT_EQ(expected[i].fields, s.FieldCount()) << s.name;
        EXPECT_EQ(expected[i].slots, s.slotCount) << s.name;
        for (uint64_t f = 0; f < s.FieldCount(); ++f)
        {
            // A list holds its pointer in place; anything else its elements.
            const FieldInfo& field = s.FieldAt(f);
            // Eight formats of 4 bytes take 32, for example. This is a lower bound on the space
            // used, since a Bool counts as one byte although the native BOOL has four.
            const uint64_t inPlace = field.isList ? 8 : field.elementSize * field.arrayCount;
            EXPECT_LE(field.offset + inPlace, s.size) << s.name << "." << field.name;
        }
    }
    // The index is 8, the same place the root signature has among the rows above.
    EXPECT_EQ(&table.Structure(D3D12Type::D3D12_ROOT_SIGNATURE_DESC), table.structures[29 - 21]);
    // An enumeration entry is a valid type but no structure, so the lookup has to refuse it.
    EXPECT_THROW(table.Structure(D3D12Type::DXGI_FORMAT), std::out_of_range);
}

TEST(Registration, EnumerationsAreFourBytesWithTheirEnumerators)
{
    const D3D12TypeTable table;
    for (const EnumerationInfo* e : table.enumerations)
        EXPECT_EQ(4u, e->size) << e->name;
    const EnumerationInfo& formats = table.Enumeration(D3D12Type::DXGI_FORMAT);
    EXPECT_EQ("enum DXGI_FORMAT", formats.name);
    ASSERT_EQ(120u, formats.entries.size());
    // Up to here the index equals the value; the next entry jumps from 115 to 130. With 116 to 118
    // for the values 130 to 132 and one for FORCE_UINT, that makes 120 entries.
    EXPECT_STREQ("DXGI_FORMAT_B4G4R4A4_UNORM", formats.entries[115].name);
    EXPECT_EQ(130u, formats.entries[116].value);
    EXPECT_STREQ("DXGI_FORMAT_FORCE_UINT", formats.entries[119].name);
    // The 32-bit -1 is sign-extended to 64 bits, so all bits are set and not just the low half.
    EXPECT_EQ(~uint64_t{0}, formats.entries[119].value);
    const EnumerationInfo& filters = table.Enumeration(D3D12Type::D3D12_FILTER);
    ASSERT_EQ(36u, filters.entries.size());
    EXPECT_STREQ("D3D12_FILTER_MAXIMUM_ANISOTROPIC", filters.entries[35].name);
    EXPECT_EQ(469u, filters.entries[35].value);
    const EnumerationInfo& cut = table.Enumeration(D3D12Type::D3D12_INDEX_BUFFER_STRIP_CUT_VALUE);
    EXPECT_STREQ("D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFFFFFF", cut.entries[2].name);
    EXPECT_EQ(9u, table.Enumeration(D3D12Type::D3D12_ROOT_SIGNATURE_FLAGS).entries.size());
}

TEST(Registration, TypeTextsHintsListsAndLinks)
{
    const StructureInfo& table = Described(D3D12Type::D3D12_ROOT_DESCRIPTOR_TABLE);
    // This text ends with the field's name, while the parameter list of the root signature has the
    // type alone. Texts are compared exactly, so the difference matters.
    EXPECT_EQ("const D3D12_DESCRIPTOR_RANGE *pDescriptorRanges", table.FieldAt(1).typeName);
    const StructureInfo& root = Described(D3D12Type::D3D12_ROOT_SIGNATURE_DESC);
    EXPECT_EQ("const D3D12_ROOT_PARAMETER *", root.FieldAt(1).typeName);
    EXPECT_TRUE(root.FieldAt(1).isList);
    EXPECT_EQ(FieldHint::BitMask, root.FieldAt(4).hint);
    // A field may have no type text at all; its hint still says how to present it.
    EXPECT_TRUE(root.FieldAt(4).typeName.empty());
    ASSERT_EQ(2u, root.countLinks.size());
    // The link joins field 2, the number of static samplers, to field 3, the list it counts.
    EXPECT_EQ(2u, root.countLinks[1].countField);
    EXPECT_EQ(3u, root.countLinks[1].listField);

    const StructureInfo& parameter = Described(D3D12Type::D3D12_ROOT_PARAMETER);
    ASSERT_EQ(5u, parameter.selectorLinks.size());
    // Parameter type 4, an unordered access view, selects field 5. The selector is field 0, so the
    // member lies one past its value.
    EXPECT_EQ(4u, parameter.selectorLinks[4].value);
    EXPECT_EQ(5u, parameter.selectorLinks[4].memberField);
    EXPECT_TRUE(parameter.FieldAt(0).isSelector);

    const StructureInfo& compute = Described(D3D12Type::D3D12_COMPUTE_PIPELINE_STATE_DESC);
    // The compute description treats its root signature as a list with a nested description, so
    // the contents are followed. The graphics description below holds the same kind of pointer as
    // a bare number.
    EXPECT_TRUE(compute.FieldAt(0).isList);
    EXPECT_EQ(&root, compute.FieldAt(0).nested);
    EXPECT_EQ("ID3D12RootSignature*", compute.FieldAt(0).typeName);
    const StructureInfo& graphics = Described(D3D12Type::D3D12_GRAPHICS_PIPELINE_STATE_DESC);
    EXPECT_EQ(Type::UInt64, graphics.FieldAt(0).type);
    EXPECT_EQ(FieldHint::Pointer, graphics.FieldAt(0).hint);
    // The array length belongs to the description and does not depend on how many targets are in
    // use.
    EXPECT_EQ(8u, graphics.FieldAt(15).arrayCount);
    const StructureInfo& rasterizer = Described(D3D12Type::D3D12_RASTERIZER_DESC);
    EXPECT_EQ(Type::Bool, rasterizer.FieldAt(2).type);
    // One byte is enough for TRUE and FALSE, although the native field occupies four.
    EXPECT_EQ(1u, rasterizer.FieldAt(2).elementSize);
    EXPECT_EQ(Type::Int32, rasterizer.FieldAt(3).type);
}

TEST(Registration, ComputeDescriptionWithoutRootSignatureHasAnEmptyRegion)
{
    uint8_t code[4] = {1, 2, 3, 4};
    // Zeroed, so the root signature pointer is null and the cached pipeline is empty.
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
    desc.CS = {code, sizeof code};
    const StructureInfo& info = Described(D3D12Type::D3D12_COMPUTE_PIPELINE_STATE_DESC);
    const Structure::NativeAdapter native(info, &desc);
    const Structure::BlobCopy copy = Structure::MakeBlobCopy(native);
    // Fixed part, three slot entries, then one-entry element tables for CS and CachedPSO.
    EXPECT_EQ(56u + 24 + 8 + 8, copy.Blob.Size());
    EXPECT_TRUE(copy.Adapter->Member(0).IsAbsent());
    // The absent list must also compare equal to the native one, not just be reported as absent.
    ExpectSameValue(native, *copy.Adapter, "CPSO");
}

} // namespace
