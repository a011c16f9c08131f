// Enumerator sets of the capture schema's vintage: enumerators that newer platform headers added stay out,
// so a value the captured API could not name travels in the wrapper's cast.
#include "SchemaTestSupport.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

namespace
{

// One row of kVintage. A row pins an enumeration from both sides: count and last fix what it
// holds, later names something it must lack.
struct VintageCase
{
    const char* enumeration;          // full name of PROTO_<E>_ENUM
    // Protobuf counts each declared name, so two names sharing one number count twice. The count
    // cannot be derived from the highest number either: the blend row has 17 enumerators but ends
    // at 19.
    int count;                        // enumerators it holds
    std::pair<const char*, int> last; // its highest enumerator
    // Short enumerator name without package or enumeration, as FindValueByName expects. Spell it
    // exactly as the newer header does, because any name the enumeration lacks satisfies the
    // check.
    const char* later;                // an enumerator only newer headers declare
};

// Empty because TEST_P only needs a class derived from TestWithParam to supply GetParam. The
// instantiation prefix puts the table's cases in a suite of their own,
// NewerEnumeratorsLeftOut/EnumerationVintage, apart from the plain TEST below that uses the bare
// name without this fixture.
class EnumerationVintage : public ::testing::TestWithParam<VintageCase>
{
};

TEST_P(EnumerationVintage, HoldsOnlyTheEnumeratorsOfItsHeaders)
{
    const VintageCase& c = GetParam();
    // The generated pool knows the types whose generated code is linked into the test binary. A
    // null result therefore means a different name or a schema file that is not linked in, and the
    // ASSERT stops before the pointer is used.
    const auto* e = google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(c.enumeration);
    ASSERT_NE(e, nullptr) << c.enumeration;
    // The count catches additions that the single name in later would miss. EXPECT rather than
    // ASSERT lets one run report the count, the unwanted name and the last enumerator together.
    EXPECT_EQ(e->value_count(), c.count) << c.enumeration;
    EXPECT_EQ(e->FindValueByName(c.later), nullptr) << c.enumeration << " holds " << c.later;
    // Guards the index below, which would be -1 for an empty enumeration.
    ASSERT_GT(e->value_count(), 0);
    // The index follows declaration order, not numeric order, so the highest enumerator must also
    // be declared last. For the blend row this reads index 16 and expects
    // D3D12_BLEND_INV_SRC1_ALPHA with number 19.
    const auto* last = e->value(e->value_count() - 1);
    EXPECT_EQ(last->name(), c.last.first) << c.enumeration;
    EXPECT_EQ(last->number(), c.last.second) << c.enumeration;
}

// When an enumeration in the schema gains or loses an enumerator, its row has to change with it.
// Keep one row per enumeration: the case name comes from that member alone, and GoogleTest rejects
// duplicate parameter names.
const VintageCase kVintage[] = {
    {"serializer.proto.D3D12.PROTO_D3D12_AUTO_BREADCRUMB_OP_ENUM",
     42,
     {"D3D12_AUTO_BREADCRUMB_OP_EXECUTEEXTENSIONCOMMAND", 41},
     "D3D12_AUTO_BREADCRUMB_OP_DISPATCHMESH"},
    {"serializer.proto.D3D12.PROTO_D3D12_BLEND_ENUM",
     17,
     {"D3D12_BLEND_INV_SRC1_ALPHA", 19},
     "D3D12_BLEND_ALPHA_FACTOR"},
    {"serializer.proto.D3D12.PROTO_D3D12_COMMAND_LIST_TYPE_ENUM",
     7,
     {"D3D12_COMMAND_LIST_TYPE_VIDEO_ENCODE", 6},
     "D3D12_COMMAND_LIST_TYPE_NONE"},
    {"serializer.proto.D3D12.PROTO_D3D12_COMPARISON_FUNC_ENUM",
     8,
     {"D3D12_COMPARISON_FUNC_ALWAYS", 8},
     "D3D12_COMPARISON_FUNC_NONE"},
    {"serializer.proto.D3D12.PROTO_D3D12_DRED_ALLOCATION_TYPE_ENUM",
     27,
     {"D3D12_DRED_ALLOCATION_TYPE_VIDEO_EXTENSION_COMMAND", 47},
     "D3D12_DRED_ALLOCATION_TYPE_VIDEO_ENCODER"},
    {"serializer.proto.D3D12.PROTO_D3D12_FEATURE_ENUM",
     23,
     {"D3D12_FEATURE_QUERY_META_COMMAND", 31},
     "D3D12_FEATURE_D3D12_OPTIONS10"},
    {"serializer.proto.D3D12.PROTO_D3D12_HEAP_FLAGS_ENUM",
     13,
     {"D3D12_HEAP_FLAG_ALLOW_SHADER_ATOMICS", 1024},
     "D3D12_HEAP_FLAG_CREATE_NOT_RESIDENT"},
    {"serializer.proto.D3D12.PROTO_D3D12_INDIRECT_ARGUMENT_TYPE_ENUM",
     9,
     {"D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW", 8},
     "D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH_MESH"},
    {"serializer.proto.D3D12.PROTO_D3D12_QUERY_HEAP_TYPE_ENUM",
     6,
     {"D3D12_QUERY_HEAP_TYPE_COPY_QUEUE_TIMESTAMP", 5},
     "D3D12_QUERY_HEAP_TYPE_PIPELINE_STATISTICS1"},
    {"serializer.proto.D3D12.PROTO_D3D12_QUERY_TYPE_ENUM",
     9,
     {"D3D12_QUERY_TYPE_VIDEO_DECODE_STATISTICS", 8},
     "D3D12_QUERY_TYPE_PIPELINE_STATISTICS1"},
    {"serializer.proto.D3D12.PROTO_D3D12_RESOLVE_MODE_ENUM",
     4,
     {"D3D12_RESOLVE_MODE_AVERAGE", 3},
     "D3D12_RESOLVE_MODE_DECODE_SAMPLER_FEEDBACK"},
    {"serializer.proto.D3D12.PROTO_D3D12_RESOURCE_FLAGS_ENUM",
     8,
     {"D3D12_RESOURCE_FLAG_VIDEO_DECODE_REFERENCE_ONLY", 64},
     "D3D12_RESOURCE_FLAG_RAYTRACING_ACCELERATION_STRUCTURE"},
    {"serializer.proto.D3D12.PROTO_D3D12_RESOURCE_STATES_ENUM",
     24,
     {"D3D12_RESOURCE_STATE_SHADING_RATE_SOURCE", 16777216},
     "D3D12_RESOURCE_STATE_ALL_SHADER_RESOURCE"},
    {"serializer.proto.D3D12.PROTO_D3D12_ROOT_SIGNATURE_FLAGS_ENUM",
     9,
     {"D3D12_ROOT_SIGNATURE_FLAG_LOCAL_ROOT_SIGNATURE", 128},
     "D3D12_ROOT_SIGNATURE_FLAG_CBV_SRV_UAV_HEAP_DIRECTLY_INDEXED"},
    {"serializer.proto.D3D12.PROTO_D3D12_SHADER_VISIBILITY_ENUM",
     6,
     {"D3D12_SHADER_VISIBILITY_PIXEL", 5},
     "D3D12_SHADER_VISIBILITY_AMPLIFICATION"},
    {"serializer.proto.D3D12.PROTO_D3D12_STATE_SUBOBJECT_TYPE_ENUM",
     12,
     {"D3D12_STATE_SUBOBJECT_TYPE_MAX_VALID", 12},
     "D3D12_STATE_SUBOBJECT_TYPE_RAYTRACING_PIPELINE_CONFIG1"},
    {"serializer.proto.D3D12.PROTO_D3D12_STATIC_BORDER_COLOR_ENUM",
     3,
     {"D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE", 2},
     "D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK_UINT"},
    {"serializer.proto.D3D12.PROTO_D3D12_UAV_DIMENSION_ENUM",
     7,
     {"D3D12_UAV_DIMENSION_TEXTURE3D", 8},
     "D3D12_UAV_DIMENSION_TEXTURE2DMS"},
    {"serializer.proto.D3DCommon.PROTO_D3D_FEATURE_LEVEL_ENUM",
     10,
     {"D3D_FEATURE_LEVEL_12_1", 49408},
     "D3D_FEATURE_LEVEL_12_2"},
    {"serializer.proto.D3DCommon.PROTO_D3D_PRIMITIVE_TOPOLOGY_ENUM",
     42,
     {"D3D_PRIMITIVE_TOPOLOGY_32_CONTROL_POINT_PATCHLIST", 64},
     "D3D_PRIMITIVE_TOPOLOGY_TRIANGLEFAN"},
    {"serializer.proto.DXGIFormat.PROTO_DXGI_FORMAT_ENUM",
     120,
     {"DXGI_FORMAT_V408", 132},
     "DXGI_FORMAT_SAMPLER_FEEDBACK_MIN_MIP_OPAQUE"},
};
// NameByType reads the enumeration member through the member pointer and drops
// "serializer.proto.", so the blend row hands "D3D12.PROTO_D3D12_BLEND_ENUM" to CaseName.
INSTANTIATE_TEST_SUITE_P(NewerEnumeratorsLeftOut, EnumerationVintage, ::testing::ValuesIn(kVintage),
                         schema_test::NameByType<&VintageCase::enumeration>{});

// The subobject-type count closes the types the schema knows: HIT_GROUP (11) is the last type, so MAX_VALID
// is 12.
TEST(EnumerationVintage, SubobjectTypeCountFollowsTheLastKnownType)
{
    const auto* e = google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(
        "serializer.proto.D3D12.PROTO_D3D12_STATE_SUBOBJECT_TYPE_ENUM");
    ASSERT_NE(e, nullptr);
    const auto* hit_group = e->FindValueByName("D3D12_STATE_SUBOBJECT_TYPE_HIT_GROUP");
    const auto* max_valid = e->FindValueByName("D3D12_STATE_SUBOBJECT_TYPE_MAX_VALID");
    // Both pointers are checked together before either number is read.
    ASSERT_TRUE(hit_group && max_valid);
    EXPECT_EQ(hit_group->number(), 11);
    EXPECT_EQ(max_valid->number(), 12);
    // Number 4 is a gap in the sequence. The thirteen numbers from 0 to 12 without it leave
    // twelve, which agrees with the count of 12 in this enumeration's kVintage row.
    EXPECT_EQ(e->FindValueByNumber(4), nullptr);
    // Looking up by number finds an enumerator whatever its name, so a type added past the count
    // is noticed here too.
    EXPECT_EQ(e->FindValueByNumber(13), nullptr);
}

} // namespace
