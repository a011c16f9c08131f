// Executable and module folders, environment variables.
#pragma once

#include <optional>
#include <string>

namespace Qor::Platform
{

// Full path of the running executable (from /proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

// Full path of the loaded module (executable or shared library) that contains address; empty when unknown.
std::string ModulePathOf(const void* address);

// The folder part of a path up to and including its last "/"; empty when the path has none.
std::string FolderOf(const std::string& path);

// The value of an environment variable; nothing when it is not set (a set but empty variable gives "").
std::optional<std::string> GetEnvironmentVariable(const char* name);

} // namespace Qor::Platform
