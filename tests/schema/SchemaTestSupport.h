// Shared helpers of the schema tests: the committed schema files, descriptor lookups and case names.
#pragma once

#include "CaseName.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace schema_test
{

inline std::filesystem::path SourceDir()
{
    return VASTEL_SOURCE_DIR;
}

// Descriptor names of every committed schema file ("d3d12/d3d12_structs.proto"), sorted.
inline std::vector<std::string> CommittedSchemaFiles()
{
    std::vector<std::string> names;
    const auto root = SourceDir() / "src" / "schema";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (entry.is_regular_file() && entry.path().extension() == ".proto")
            names.push_back(std::filesystem::relative(entry.path(), root).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline const google::protobuf::Descriptor* FindMessage(const std::string& full_name)
{
    return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(full_name);
}

// The name generator of a suite whose cases each carry a schema type's full name in one member: the name
// without the package prefix every type shares.
template <auto Member> struct NameByType
{
    template <typename Info> std::string operator()(const Info& info) const
    {
        constexpr std::string_view kPackage = "serializer.proto.";
        std::string_view name = info.param.*Member;
        if (name.starts_with(kPackage))
            name.remove_prefix(kPackage.size());
        return testsupport::CaseName(name);
    }
};

} // namespace schema_test
