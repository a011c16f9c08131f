// Message counts of the compiled schema per folder and in total, read from the generated descriptor pool.
#include "SchemaTestSupport.h"

#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

using google::protobuf::FileDescriptor;

// Tally of one folder's top-level schema messages by kind. The braces in the expected table, such
// as {1, 7, 9}, fill the first three members in this order and leave the other three at 0, so
// reordering members would silently change what each row means.
struct FolderCounts
{
    int wrappers = 0;
    int structures = 0;
    int calls = 0;
    int enumerations = 0;
    int auxiliary = 0;
    int frame_records = 0;
};

// Compares just the three kinds that the expected table lists. That table leaves enumerations at 0
// although d3d12 must have 127, so comparing them here would fail; the tests check the remaining
// members separately.
bool operator==(const FolderCounts& a, const FolderCounts& b)
{
    return a.wrappers == b.wrappers && a.structures == b.structures && a.calls == b.calls;
}

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// FolderCounts.
void PrintTo(const FolderCounts& c, std::ostream* os)
{
    *os << c.wrappers << " / " << c.structures << " / " << c.calls;
}

// The two auxiliary messages of the hand-written call files.
const std::set<std::string> kAuxiliary = {"serializer.proto.D3D12.ID3D12Device5.ShaderIdentifier",
                                          "serializer.proto.D3D12.ID3D12GraphicsCommandList4.UAV"};

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The size check must come first, because the unsigned subtraction would wrap around for a
    // text shorter than the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class SchemaCounts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_files = schema_test::CommittedSchemaFiles();
        for (const auto& name : s_files)
        {
            const FileDescriptor* file =
                google::protobuf::DescriptorPool::generated_pool()->FindFileByName(name);
            if (file == nullptr)
            {
                // The generated pool knows a file only if its generated code is linked in.
                // Recording the name instead of asserting lets the count go on;
                // EveryCommittedFileIsCompiledIn reports the gap.
                s_missing.push_back(name);
                continue;
            }
            // "d3d12/d3d12_structs_manual.proto" gives folder "d3d12" and base
            // "d3d12_structs_manual.proto". "common.proto" has no slash, so its folder is empty
            // and its base is the whole name.
            const auto slash = name.find('/');
            const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
            const std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
            FolderCounts& counts = s_counts[folder];
            counts.enumerations += file->enum_type_count();
            for (int i = 0; i < file->message_type_count(); ++i)
            {
                const std::string full = file->message_type(i)->full_name();
                // The order decides the kind. Root files count as frame records whatever their
                // name, "_structs" may stand anywhere so that "_structs_manual1.proto" matches
                // too, and whatever is left after the auxiliary names is a call.
                if (folder.empty())
                    ++counts.frame_records;
                else if (EndsWith(base, "_enums.proto"))
                    ++counts.wrappers;
                else if (base.find("_structs") != std::string::npos)
                    ++counts.structures;
                else if (kAuxiliary.count(full) != 0)
                    ++counts.auxiliary;
                else
                    ++counts.calls;
            }
        }
    }

    static inline std::vector<std::string> s_files;
    static inline std::vector<std::string> s_missing;
    static inline std::map<std::string, FolderCounts> s_counts;
};

TEST_F(SchemaCounts, EveryCommittedFileIsCompiledIn)
{
    EXPECT_EQ(s_files.size(), 239u);
    EXPECT_TRUE(s_missing.empty()) << "first missing: " << (s_missing.empty() ? "" : s_missing.front());
}

TEST_F(SchemaCounts, MessagesPerFolder)
{
    const std::map<std::string, FolderCounts> expected = {
        {"windows", {1, 7, 9}},      {"d3dcommon", {22, 1, 4}},   {"dxgiformat", {1, 0, 0}},
        {"dxgicommon", {1, 2, 0}},   {"dxgitype", {3, 8, 0}},     {"dxgi", {4, 10, 58}},
        {"dxgi1_2", {6, 10, 43}},    {"dxgi1_3", {3, 3, 27}},     {"dxgi1_4", {3, 1, 13}},
        {"dxgi1_5", {5, 0, 5}},      {"dxgi1_6", {3, 2, 7}},      {"dxgidebug", {3, 3, 43}},
        {"d3d11", {71, 132, 277}},   {"d3d11_1", {6, 11, 51}},    {"d3d11_2", {0, 5, 14}},
        {"d3d11_3", {4, 13, 26}},    {"d3d11_4", {4, 3, 16}},     {"d3d11on12", {0, 1, 5}},
        {"d3d11shader", {0, 9, 43}}, {"d3d12", {127, 189, 202}},  {"d3d12sdklayers", {10, 6, 65}},
        {"d3d12shader", {0, 9, 21}}, {"d3dcompiler", {2, 1, 24}}, {"vrx12ext", {9, 21, 21}},
        {"plb", {1, 0, 1}},
    };
    for (const auto& [folder, want] : expected)
    {
        const auto it = s_counts.find(folder);
        // Stops before the iterator is dereferenced below.
        ASSERT_NE(it, s_counts.end()) << folder;
        EXPECT_EQ(it->second, want) << folder << " (enumeration wrappers / structures / calls)";
        EXPECT_EQ(it->second.enumerations, want.wrappers) << folder << ": one enumeration per wrapper";
    }
    // The 25 rows plus the empty folder name of the root make 26. This catches a new folder that
    // has no row, which the loop above can't see.
    EXPECT_EQ(s_counts.size(), expected.size() + 1) << "the folders and the root";
}

TEST_F(SchemaCounts, Totals)
{
    FolderCounts total;
    for (const auto& [folder, c] : s_counts)
    {
        total.wrappers += c.wrappers;
        total.structures += c.structures;
        total.calls += c.calls;
        total.enumerations += c.enumerations;
        total.auxiliary += c.auxiliary;
        total.frame_records += c.frame_records;
    }
    EXPECT_EQ(total.calls, 975);
    EXPECT_EQ(total.structures, 447);
    EXPECT_EQ(total.wrappers, 289);
    EXPECT_EQ(total.enumerations, 289);
    EXPECT_EQ(total.auxiliary, 2);
    EXPECT_EQ(total.frame_records, 8);
    // Enumerations are left out because they are not messages: 975 + 447 + 289 + 2 + 8 = 1721.
    EXPECT_EQ(total.calls + total.structures + total.wrappers + total.auxiliary + total.frame_records, 1721);
}

// File options: every file opts into arenas except the frame records; no file declares services or
// extensions.
TEST_F(SchemaCounts, FileOptions)
{
    for (const auto& name : s_files)
    {
        const FileDescriptor* file = google::protobuf::DescriptorPool::generated_pool()->FindFileByName(name);
        if (file == nullptr)
            continue;
        const bool is_common = name == "common.proto";
        // Tests whether the option is written in the file at all, which its value can't tell,
        // since an unset option reads as its default.
        EXPECT_EQ(file->options().has_cc_enable_arenas(), !is_common) << name;
        if (!is_common)
        {
            EXPECT_TRUE(file->options().cc_enable_arenas()) << name;
        }
        EXPECT_EQ(file->service_count(), 0) << name;
        EXPECT_EQ(file->extension_count(), 0) << name;
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2) << name;
    }
}

} // namespace
