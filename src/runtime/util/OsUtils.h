// Directory, path, string and socket helpers shared by the logger, the library loader and the player channel.
#pragma once

#include "runtime/platform/Socket.h"

#include <sstream>
#include <string>
#include <string_view>

namespace OS_UTILS
{

// Creates the folder and its missing parents. True when the path already exists (folder or not) or was
// created; a failure is logged as an alert and gives false, never an exception.
bool MakeDirectory(const std::u16string& path);
bool MakeDirectory(std::string path); // UTF-8

// Folder of the running executable, ending with "/"; empty when unknown.
std::string GetExecutableFolder();
// Folder of the module that contains this library's code, ending with "/"; empty when unknown.
std::string GetModuleFolder();

} // namespace OS_UTILS

namespace Qor
{

// Every occurrence of pattern replaced, scanning left to right after each inserted text; an empty pattern
// changes nothing.
std::string ReplaceAll(std::string text, std::string_view pattern, std::string_view replacement);
// Folder (already ending in a separator) followed by name.
std::string JoinPath(std::string_view folder, std::string_view name);
// Every "/" turned into a backslash, and back.
std::string ToBackslashes(std::string path);
std::string ToForwardSlashes(std::string path);
// After leading blanks and tabs, at least two characters remain and the second is ':' ("C:\dir").
bool HasDrivePrefix(std::u16string_view path);

// A value written through a string stream (log messages are built from it).
template <typename T> std::string FormatLogValue(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Socket helpers of the player channel's transport.
// Non-zero on success.
int DisableHandleInheritance(Platform::SocketHandle handle);
int CloseSocketHandle(Platform::SocketHandle socket);
int LastSocketError();

} // namespace Qor
