// Dynamic libraries over dlopen/dlsym.
#include "runtime/platform/Library.h"

#include <cctype>
#include <dlfcn.h>

namespace Qor::Platform
{

std::string MapLibraryName(std::string_view name)
{
    const auto endsWithDll = [](std::string_view n)
    {
        if (n.size() < 4)
            return false;
        const std::string_view ext = n.substr(n.size() - 4);
        return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'd' &&
               std::tolower(static_cast<unsigned char>(ext[2])) == 'l' &&
               std::tolower(static_cast<unsigned char>(ext[3])) == 'l';
    };
    if (!endsWithDll(name))
        return std::string(name);
    const size_t slash = name.find_last_of("/\\");
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    base.remove_suffix(4);
    std::string out(folder);
    if (base.substr(0, 3) != "lib")
        out += "lib";
    out += base;
    out += ".so";
    return out;
}

bool IsAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

LibraryHandle LoadLibraryAbsolute(const std::string& path, std::string* error)
{
    if (!IsAbsolutePath(path))
    {
        if (error)
            *error = "Refusing to load a library by relative path: " + path;
        return nullptr;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error)
    {
        const char* msg = ::dlerror();
        *error = msg ? msg : "dlopen failed";
    }
    return handle;
}

bool FreeLibrary(LibraryHandle handle)
{
    return handle && ::dlclose(handle) == 0;
}

void* FindSymbol(LibraryHandle handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    return ::dlsym(handle, name);
}

LibraryHandle FindLoadedLibrary(const std::string& fileName)
{
    // RTLD_NOLOAD only looks at what is loaded; it never searches the file system.
    return ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

LibraryHandle MainProgram()
{
    static void* const handle = ::dlopen(nullptr, RTLD_NOW);
    return handle;
}

} // namespace Qor::Platform
