// Shared helpers of the shader-tool tests: fixture paths and a loader that hands out chosen modules.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "FixtureSupport.h"
#include "shadertools/ShaderTools.h"

namespace shadertools_test
{

inline std::string DataPath(const std::string& name)
{
    return std::string(SHADERTOOLS_DATA_DIR) + "/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Loads a module only for the names it was given (by absolute path) and records every name asked for.
struct FakeLoader
{
    std::map<std::string, std::string> modules; // name asked for -> absolute path
    std::vector<std::pair<std::string, uint64_t>> attempts;

    vastel::shadertools::ModuleLoadFn Fn()
    {
        return [this](Qor::DynamicLibrary& library, const std::string& name, uint64_t options)
        {
            attempts.emplace_back(name, options);
            const auto it = modules.find(name);
            return it != modules.end() && library.Load(it->second, 0);
        };
    }
};

} // namespace shadertools_test
