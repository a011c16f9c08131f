// Directory, path, string and socket helpers.
#include "runtime/util/OsUtils.h"

#include "runtime/log/Log.h"
#include "runtime/platform/Files.h"
#include "runtime/platform/Paths.h"
#include "runtime/platform/Utf.h"

namespace OS_UTILS
{

bool MakeDirectory(const std::u16string& path)
{
    const std::string narrow = Qor::Platform::Utf16ToUtf8(path);
    std::string error;
    if (Qor::Platform::CreateDirectories(narrow, error))
        return true;
    if (!error.empty())
        QOR_LOG("ERROR", std::string(Qor::kUnconditionalAlert) + "Failed to create directory: " + narrow +
                             " Error occurred: " + error);
    return false;
}

bool MakeDirectory(std::string path)
{
    return MakeDirectory(Qor::Platform::Utf8ToUtf16(path));
}

std::string GetExecutableFolder()
{
    return Qor::Platform::FolderOf(Qor::Platform::ExecutablePath());
}

std::string GetModuleFolder()
{
    return Qor::Platform::FolderOf(
        Qor::Platform::ModulePathOf(reinterpret_cast<const void*>(&GetModuleFolder)));
}

} // namespace OS_UTILS

namespace Qor
{

std::string ReplaceAll(std::string text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty())
        return text;
    size_t pos = 0;
    while ((pos = text.find(pattern, pos)) != std::string::npos)
    {
        text.replace(pos, pattern.size(), replacement);
        pos += replacement.size();
    }
    return text;
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    out += name;
    return out;
}

std::string ToBackslashes(std::string path)
{
    return ReplaceAll(std::move(path), "/", "\\");
}
std::string ToForwardSlashes(std::string path)
{
    return ReplaceAll(std::move(path), "\\", "/");
}

bool HasDrivePrefix(std::u16string_view path)
{
    size_t i = 0;
    while (i < path.size() && (path[i] == u' ' || path[i] == u'\t'))
        ++i;
    return path.size() - i >= 2 && path[i + 1] == u':';
}

int DisableHandleInheritance(Platform::SocketHandle handle)
{
    return Platform::DisableInheritance(handle) ? 1 : 0;
}
int CloseSocketHandle(Platform::SocketHandle socket)
{
    return Platform::CloseSocket(socket);
}
int LastSocketError()
{
    return Platform::LastSocketError();
}

} // namespace Qor
