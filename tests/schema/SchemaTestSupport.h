// Shared helpers of the schema tests: the committed schema files and descriptor lookups.
#pragma once

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <filesystem>
#include <string>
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

} // namespace schema_test
