// Dynamic libraries: load by absolute path only, symbol lookup, the "already loaded" query.
#pragma once

#include <string>
#include <string_view>

namespace Qor::Platform
{

using LibraryHandle = void*;

// The Linux file name for a Windows library name: "dir/name.dll" becomes "dir/libname.so" (the extension
// is matched without regard to case, "lib" is not doubled); any other name is returned unchanged.
std::string MapLibraryName(std::string_view name);

bool IsAbsolutePath(std::string_view path);

// Loads the library at an absolute path; a relative path is refused (null) so that the search path never
// decides which file is loaded. error (when given) receives the loader's message on failure.
LibraryHandle LoadLibraryAbsolute(const std::string& path, std::string* error = nullptr);

// Unloads a handle from LoadLibraryAbsolute or FindLoadedLibrary; false when the loader refuses.
bool FreeLibrary(LibraryHandle handle);

void* FindSymbol(LibraryHandle handle, const char* name);

// The handle of a library already in the process (matched by its file name, as the loader records it),
// without loading anything; null when absent. A non-null result holds a reference: free it.
LibraryHandle FindLoadedLibrary(const std::string& fileName);

// The handle of the main executable (for symbols it exports with -rdynamic); never freed.
LibraryHandle MainProgram();

} // namespace Qor::Platform
