// The enumerator-name tables: against the header, order, pinned names and values.
#include "reflection/names/EnumNameTables.h"

#include "reflection/names/EnumHeaderConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using Qor::Names::EnumNameTable;

// A missing table is recorded as a failure without stopping the test, and the first table is
// returned so that callers still get a valid reference. Follow-on mismatches after such a message
// are therefore expected.
const EnumNameTable& Table(const std::string& enumeration)
{
    for (const auto& t : Qor::Names::kAllTables)
        if (enumeration == t.enumeration)
            return *t.table;
    ADD_FAILURE() << "no table for " << enumeration;
    return *Qor::Names::kAllTables[0].table;
}

// Values are taken as unsigned, so -1 becomes 0xFFFFFFFF and sorts last. The order and uniqueness
// checks rely on this reading.
std::vector<uint32_t> Values(const EnumNameTable& table)
{
    std::vector<uint32_t> out;
    for (const auto& e : table)
        out.push_back(static_cast<uint32_t>(e.value));
    return out;
}

// A linear search with a signed comparison; null means that the table names no such value.
const char* NameOf(const EnumNameTable& table, int32_t value)
{
    for (const auto& e : table)
        if (e.value == value)
            return e.name;
    return nullptr;
}

// Every entry is the header's constant of its name, and every enumerator the header gives a listed
// enumeration is named, or left out on purpose: a table names each value once (the header's other names for a
// value stay out), and keeps only the names with its prefix.
TEST(EnumNameTables, EveryEntryIsTheHeadersConstantAndEveryEnumeratorIsNamedOrLeftOut)
{
    using Qor::Names::HeaderConstants::kEnumerations;
    // Both arrays are walked with one index, so they must have equal length and the same order. A
    // fatal assertion is needed, since the loop would otherwise read past the shorter one.
    ASSERT_EQ(std::size(kEnumerations), std::size(Qor::Names::kAllTables));
    for (size_t i = 0; i < std::size(kEnumerations); ++i)
    {
        const auto& header = kEnumerations[i];
        const auto& named = Qor::Names::kAllTables[i];
        ASSERT_STREQ(header.enumeration, named.enumeration);
        // Kept by name, because one value may have several names in the header.
        std::map<std::string, int64_t> constants;
        for (size_t k = 0; k < header.count; ++k)
            constants.emplace(header.constants[k].name, header.constants[k].value);
        std::set<uint32_t> values;
        std::set<std::string> names;
        for (const auto& e : *named.table)
        {
            const auto constant = constants.find(e.name);
            // Must be fatal: the next line dereferences the iterator.
            ASSERT_NE(constant, constants.end()) << e.name << " is no enumerator of " << named.enumeration;
            // Only the low 32 bits are compared, so a header constant held as 4294967295 matches a
            // table entry of -1.
            EXPECT_EQ(static_cast<uint32_t>(e.value), static_cast<uint32_t>(constant->second)) << e.name;
            values.insert(static_cast<uint32_t>(e.value));
            names.insert(e.name);
        }
        const std::string prefix = header.prefix;
        // The other direction, from header to table. D3D12_RESOURCE_STATE_PRESENT, for example, is
        // 0 like D3D12_RESOURCE_STATE_COMMON, so it passes as an alias once COMMON is in the
        // table.
        for (const auto& [name, value] : constants)
        {
            const bool aliased = values.count(static_cast<uint32_t>(value)) != 0;
            // True when the name does not begin with the prefix, including when it is shorter than
            // it.
            const bool otherPrefix = name.compare(0, prefix.size(), prefix) != 0;
            EXPECT_TRUE(names.count(name) != 0 || aliased || otherPrefix)
                << name << " = " << value << " of " << named.enumeration << " is neither named nor left out";
        }
    }
}

TEST(EnumNameTables, NoValueTwiceAndAscendingOrderWhereTheHeaderIsAscending)
{
    for (const auto& t : Qor::Names::kAllTables)
    {
        const auto values = Values(*t.table);
        // A set drops duplicates, so equal sizes mean that no value is repeated.
        EXPECT_EQ(std::set<uint32_t>(values.begin(), values.end()).size(), values.size()) << t.enumeration;
        const std::string name = t.enumeration;
        // These two tables are exempt from sorting because they list combined masks between or
        // after larger single bits; the next test pins their exact order.
        const bool declarationOrder = name == "D3D12_HEAP_FLAGS" || name == "D3D12_RESOURCE_STATES";
        EXPECT_TRUE(declarationOrder || std::is_sorted(values.begin(), values.end())) << t.enumeration;
        for (const auto& e : *t.table)
            EXPECT_NE(e.name[0], '\0') << t.enumeration;
    }
}

TEST(EnumNameTables, CombinedMasksFollowTheirSingleBits)
{
    // The last three are combinations: 0xC0 is 0x40 | 0x80, 0x44 is 0x40 | 0x4 and 0x84 is 0x80 |
    // 0x4. They follow 0x400 although they are smaller.
    EXPECT_EQ(
        Values(Table("D3D12_HEAP_FLAGS")),
        (std::vector<uint32_t>{0x0, 0x1, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0xC0, 0x44, 0x84}));
    EXPECT_EQ(
        Values(Table("D3D12_RESOURCE_STATES")),
        (std::vector<uint32_t>{0x0,       0x1,   0x2,     0x4,     0x8,     0x10,    0x20,     0x40,
                               0x80,      0x100, 0x200,   0x400,   0x800,   0x1000,  0x2000,   0x400000,
                               0x1000000, 0xAC3, 0x10000, 0x20000, 0x40000, 0x80000, 0x200000, 0x800000}));
    // Entry 17 is 0xAC3, that is 0x800 | 0x200 | 0x80 | 0x40 | 0x2 | 0x1. It comes after 0x1000000
    // and before 0x10000.
    EXPECT_STREQ(Table("D3D12_RESOURCE_STATES").entries[17].name, "D3D12_RESOURCE_STATE_GENERIC_READ");
}

TEST(EnumNameTables, PinnedNamesAndValues)
{
    struct Case
    {
        const char* enumeration;
        int32_t value;
        // Null means that the table must have no entry for the value.
        const char* name;
    };
    // The rows cover zero values, gaps, negative values, values with the top bit set, and names
    // that do not simply extend the enumeration's name. A gap such as DXGI_FORMAT 116 guards
    // against treating a table as dense.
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
    // The first entry is 19, so an entry's index is not its value.
    EXPECT_EQ(Table("D3D12_DRED_ALLOCATION_TYPE").entries[0].value, 19);
    // The -1 comes last because the order is that of the unsigned values.
    EXPECT_EQ(Table("DXGI_FORMAT").entries[Table("DXGI_FORMAT").size() - 1].value, -1);
    // Negative values stay negative when widened, so they compare equal to a sign-extended value.
    EXPECT_EQ(static_cast<int64_t>(Table("D3D12_RESIDENCY_PRIORITY").entries[4].value),
              static_cast<int64_t>(static_cast<int32_t>(0xC8000000u)));
}

} // namespace
