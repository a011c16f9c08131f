// The enumerator-name tables: entry counts, order, pinned names and values.
#include "reflection/names/EnumNameTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using Qor::Names::EnumNameTable;

const EnumNameTable& Table(const std::string& enumeration)
{
    for (const auto& t : Qor::Names::kAllTables)
        if (enumeration == t.enumeration)
            return *t.table;
    ADD_FAILURE() << "no table for " << enumeration;
    return *Qor::Names::kAllTables[0].table;
}

std::vector<uint32_t> Values(const EnumNameTable& table)
{
    std::vector<uint32_t> out;
    for (const auto& e : table)
        out.push_back(static_cast<uint32_t>(e.value));
    return out;
}

const char* NameOf(const EnumNameTable& table, int32_t value)
{
    for (const auto& e : table)
        if (e.value == value)
            return e.name;
    return nullptr;
}

TEST(EnumNameTables, EveryListedEnumerationHasItsEntries)
{
    const std::map<std::string, size_t> expected = {
        {"D3D12_AUTO_BREADCRUMB_OP", 42},
        {"D3D12_BACKGROUND_PROCESSING_MODE", 4},
        {"D3D12_BLEND", 17},
        {"D3D12_BLEND_OP", 5},
        {"D3D12_BUFFER_SRV_FLAGS", 2},
        {"D3D12_BUFFER_UAV_FLAGS", 2},
        {"D3D12_CLEAR_FLAGS", 2},
        {"D3D12_COMMAND_LIST_FLAGS", 1},
        {"D3D12_COMMAND_LIST_TYPE", 7},
        {"D3D12_COMMAND_QUEUE_FLAGS", 2},
        {"D3D12_COMPARISON_FUNC", 8},
        {"D3D12_CONSERVATIVE_RASTERIZATION_MODE", 2},
        {"D3D12_CPU_PAGE_PROPERTY", 4},
        {"D3D12_CULL_MODE", 3},
        {"D3D12_DEPTH_WRITE_MASK", 2},
        {"D3D12_DESCRIPTOR_HEAP_FLAGS", 2},
        {"D3D12_DESCRIPTOR_HEAP_TYPE", 5},
        {"D3D12_DESCRIPTOR_RANGE_FLAGS", 6},
        {"D3D12_DESCRIPTOR_RANGE_TYPE", 4},
        {"D3D12_DRED_ALLOCATION_TYPE", 27},
        {"D3D12_DRED_ENABLEMENT", 3},
        {"D3D12_DRIVER_MATCHING_IDENTIFIER_STATUS", 5},
        {"D3D12_DSV_DIMENSION", 7},
        {"D3D12_DSV_FLAGS", 3},
        {"D3D12_ELEMENTS_LAYOUT", 2},
        {"D3D12_FEATURE", 23},
        {"D3D12_FENCE_FLAGS", 4},
        {"D3D12_FILL_MODE", 2},
        {"D3D12_FILTER", 36},
        {"D3D12_GRAPHICS_STATES", 18},
        {"D3D12_HEAP_FLAGS", 13},
        {"D3D12_HEAP_TYPE", 4},
        {"D3D12_INDEX_BUFFER_STRIP_CUT_VALUE", 3},
        {"D3D12_INDIRECT_ARGUMENT_TYPE", 9},
        {"D3D12_INPUT_CLASSIFICATION", 2},
        {"D3D12_LIFETIME_STATE", 2},
        {"D3D12_LOGIC_OP", 16},
        {"D3D12_MEASUREMENTS_ACTION", 4},
        {"D3D12_MEMORY_POOL", 3},
        {"D3D12_META_COMMAND_PARAMETER_FLAGS", 2},
        {"D3D12_META_COMMAND_PARAMETER_STAGE", 3},
        {"D3D12_META_COMMAND_PARAMETER_TYPE", 5},
        {"D3D12_MULTIPLE_FENCE_WAIT_FLAGS", 2},
        {"D3D12_PIPELINE_STATE_FLAGS", 2},
        {"D3D12_PREDICATION_OP", 2},
        {"D3D12_PRIMITIVE_TOPOLOGY_TYPE", 5},
        {"D3D12_PROTECTED_RESOURCE_SESSION_FLAGS", 1},
        {"D3D12_PROTECTED_SESSION_STATUS", 2},
        {"D3D12_QUERY_HEAP_TYPE", 6},
        {"D3D12_QUERY_TYPE", 9},
        {"D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS", 7},
        {"D3D12_RAYTRACING_ACCELERATION_STRUCTURE_COPY_MODE", 5},
        {"D3D12_RAYTRACING_ACCELERATION_STRUCTURE_POSTBUILD_INFO_TYPE", 4},
        {"D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE", 2},
        {"D3D12_RAYTRACING_GEOMETRY_FLAGS", 3},
        {"D3D12_RAYTRACING_GEOMETRY_TYPE", 2},
        {"D3D12_RENDER_PASS_BEGINNING_ACCESS_TYPE", 4},
        {"D3D12_RENDER_PASS_ENDING_ACCESS_TYPE", 4},
        {"D3D12_RENDER_PASS_FLAGS", 4},
        {"D3D12_RESIDENCY_FLAGS", 2},
        {"D3D12_RESIDENCY_PRIORITY", 5},
        {"D3D12_RESOLVE_MODE", 4},
        {"D3D12_RESOURCE_BARRIER_FLAGS", 3},
        {"D3D12_RESOURCE_BARRIER_TYPE", 3},
        {"D3D12_RESOURCE_DIMENSION", 5},
        {"D3D12_RESOURCE_FLAGS", 8},
        {"D3D12_RESOURCE_STATES", 24},
        {"D3D12_ROOT_DESCRIPTOR_FLAGS", 4},
        {"D3D12_ROOT_PARAMETER_TYPE", 5},
        {"D3D12_ROOT_SIGNATURE_FLAGS", 9},
        {"D3D12_RTV_DIMENSION", 9},
        {"D3D12_SERIALIZED_DATA_TYPE", 1},
        {"D3D12_SHADER_VISIBILITY", 6},
        {"D3D12_SHADING_RATE", 7},
        {"D3D12_SHADING_RATE_COMBINER", 5},
        {"D3D12_SRV_DIMENSION", 12},
        {"D3D12_STATE_OBJECT_TYPE", 2},
        {"D3D12_STATE_SUBOBJECT_TYPE", 12},
        {"D3D12_STATIC_BORDER_COLOR", 3},
        {"D3D12_STENCIL_OP", 8},
        {"D3D12_TEXTURE_ADDRESS_MODE", 5},
        {"D3D12_TEXTURE_COPY_TYPE", 2},
        {"D3D12_TEXTURE_LAYOUT", 4},
        {"D3D12_TILE_COPY_FLAGS", 4},
        {"D3D12_TILE_MAPPING_FLAGS", 2},
        {"D3D12_TILE_RANGE_FLAGS", 4},
        {"D3D12_UAV_DIMENSION", 7},
        {"D3D12_WRITEBUFFERIMMEDIATE_MODE", 3},
        {"D3D_ROOT_SIGNATURE_VERSION", 2},
        {"D3D_FEATURE_LEVEL", 10},
        {"D3D_PRIMITIVE_TOPOLOGY", 42},
        {"DXGI_FORMAT", 120},
        {"D3D12_DEBUG_COMMAND_LIST_PARAMETER_TYPE", 1},
        {"D3D12_DEBUG_DEVICE_PARAMETER_TYPE", 3},
        {"D3D12_DEBUG_FEATURE", 5},
        {"D3D12_GPU_BASED_VALIDATION_FLAGS", 2},
        {"D3D12_RLDO_FLAGS", 4}};
    ASSERT_EQ(Qor::Names::kTableCount, expected.size());
    for (const auto& t : Qor::Names::kAllTables)
    {
        const auto it = expected.find(t.enumeration);
        ASSERT_NE(it, expected.end()) << t.enumeration;
        EXPECT_EQ(t.table->size(), it->second) << t.enumeration;
    }
}

TEST(EnumNameTables, NoValueTwiceAndAscendingOrderWhereTheHeaderIsAscending)
{
    for (const auto& t : Qor::Names::kAllTables)
    {
        const auto values = Values(*t.table);
        EXPECT_EQ(std::set<uint32_t>(values.begin(), values.end()).size(), values.size()) << t.enumeration;
        const std::string name = t.enumeration;
        const bool declarationOrder = name == "D3D12_HEAP_FLAGS" || name == "D3D12_RESOURCE_STATES";
        EXPECT_TRUE(declarationOrder || std::is_sorted(values.begin(), values.end())) << t.enumeration;
        for (const auto& e : *t.table)
            EXPECT_NE(e.name[0], '\0') << t.enumeration;
    }
}

TEST(EnumNameTables, CombinedMasksFollowTheirSingleBits)
{
    EXPECT_EQ(
        Values(Table("D3D12_HEAP_FLAGS")),
        (std::vector<uint32_t>{0x0, 0x1, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0xC0, 0x44, 0x84}));
    EXPECT_EQ(
        Values(Table("D3D12_RESOURCE_STATES")),
        (std::vector<uint32_t>{0x0,       0x1,   0x2,     0x4,     0x8,     0x10,    0x20,     0x40,
                               0x80,      0x100, 0x200,   0x400,   0x800,   0x1000,  0x2000,   0x400000,
                               0x1000000, 0xAC3, 0x10000, 0x20000, 0x40000, 0x80000, 0x200000, 0x800000}));
    EXPECT_STREQ(Table("D3D12_RESOURCE_STATES").entries[17].name, "D3D12_RESOURCE_STATE_GENERIC_READ");
}

TEST(EnumNameTables, PinnedNamesAndValues)
{
    struct Case
    {
        const char* enumeration;
        int32_t value;
        const char* name;
    };
    const Case cases[] = {
        {"D3D12_HEAP_FLAGS", 0, "D3D12_HEAP_FLAG_NONE"},
        {"D3D12_HEAP_FLAGS", 0xC0, "D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS"},
        {"D3D12_RESOURCE_STATES", 0, "D3D12_RESOURCE_STATE_COMMON"},
        {"D3D12_RESOURCE_STATES", 0x200, "D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT"},
        {"D3D12_STATE_SUBOBJECT_TYPE", 13, "D3D12_STATE_SUBOBJECT_TYPE_MAX_VALID"},
        {"D3D12_STATE_SUBOBJECT_TYPE", 12, nullptr},
        {"D3D12_STATE_SUBOBJECT_TYPE", 4, nullptr},
        {"D3D12_DESCRIPTOR_HEAP_TYPE", 4, "D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES"},
        {"D3D12_INDEX_BUFFER_STRIP_CUT_VALUE", 1, "D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF"},
        {"D3D12_SERIALIZED_DATA_TYPE", 0, "D3D12_SERIALIZED_DATA_RAYTRACING_ACCELERATION_STRUCTURE"},
        {"D3D12_DEBUG_COMMAND_LIST_PARAMETER_TYPE", 0,
         "D3D12_DEBUG_COMMAND_LIST_PARAMETER_GPU_BASED_VALIDATION_SETTINGS"},
        {"D3D12_COMMAND_LIST_FLAGS", 0, "D3D12_COMMAND_LIST_FLAG_NONE"},
        {"D3D12_PROTECTED_RESOURCE_SESSION_FLAGS", 0, "D3D12_PROTECTED_RESOURCE_SESSION_FLAG_NONE"},
        {"D3D12_DRED_ALLOCATION_TYPE", -1, "D3D12_DRED_ALLOCATION_TYPE_INVALID"},
        {"D3D12_DRED_ALLOCATION_TYPE", 26, nullptr},
        {"D3D12_RESIDENCY_PRIORITY", static_cast<int32_t>(0xA0010000u), "D3D12_RESIDENCY_PRIORITY_HIGH"},
        {"D3D12_RESIDENCY_PRIORITY", static_cast<int32_t>(0xC8000000u), "D3D12_RESIDENCY_PRIORITY_MAXIMUM"},
        {"D3D_PRIMITIVE_TOPOLOGY", 4, "D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST"},
        {"D3D_PRIMITIVE_TOPOLOGY", 64, "D3D_PRIMITIVE_TOPOLOGY_32_CONTROL_POINT_PATCHLIST"},
        {"D3D_PRIMITIVE_TOPOLOGY", 6, nullptr},
        {"D3D_FEATURE_LEVEL", 0x1000, "D3D_FEATURE_LEVEL_1_0_CORE"},
        {"DXGI_FORMAT", 28, "DXGI_FORMAT_R8G8B8A8_UNORM"},
        {"DXGI_FORMAT", 132, "DXGI_FORMAT_V408"},
        {"DXGI_FORMAT", -1, "DXGI_FORMAT_FORCE_UINT"},
        {"DXGI_FORMAT", 116, nullptr},
        {"D3D12_RLDO_FLAGS", 4, "D3D12_RLDO_IGNORE_INTERNAL"},
    };
    for (const auto& c : cases)
    {
        const char* name = NameOf(Table(c.enumeration), c.value);
        if (c.name == nullptr)
        {
            EXPECT_EQ(name, nullptr) << c.enumeration << " " << c.value;
        }
        else
        {
            EXPECT_STREQ(name, c.name) << c.enumeration << " " << c.value;
        }
    }
    EXPECT_EQ(Table("D3D12_DRED_ALLOCATION_TYPE").entries[0].value, 19);
    EXPECT_EQ(Table("DXGI_FORMAT").entries[Table("DXGI_FORMAT").size() - 1].value, -1);
    // Negative values stay negative when widened, so they compare equal to a sign-extended value.
    EXPECT_EQ(static_cast<int64_t>(Table("D3D12_RESIDENCY_PRIORITY").entries[4].value),
              static_cast<int64_t>(static_cast<int32_t>(0xC8000000u)));
}

} // namespace
