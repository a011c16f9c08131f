// The host side of the library's logger: a registry of the process-wide objects the library asks for by
// name, served through the exported "StaticSingletonFactory".
#include "LogHost.h"

#include "vastel/LogInterface.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace
{

struct Singleton
{
    std::string name;
    void* object = nullptr;
    Qor::SingletonDeleter deleter = nullptr;
};

struct Registry
{
    std::mutex mutex;
    bool serving = false;
    std::string folder;
    std::vector<Singleton> objects; // in the order they were made
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Empty when a file can be made in the folder, else why not. Permission bits alone do not say it (root
// passes them; a read-only mount or a pseudo file system refuses anyway), so a file is made and removed.
std::string WhyNotWritable(const std::string& folder)
{
    std::string probe = folder + "/.vastel-inspect-XXXXXX";
    const int file = mkstemp(probe.data());
    if (file < 0)
        return std::string("no file can be made in it (") + std::strerror(errno) + ")";
    close(file);
    unlink(probe.c_str());
    return {};
}

} // namespace

// Only this symbol is exported from the program (see CMakeLists.txt), so the library finds it and binds
// nothing else of the program.
extern "C" __attribute__((visibility("default"))) void*
StaticSingletonFactory(const char* typeName, Qor::SingletonCreator creator, Qor::SingletonDeleter deleter)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (!registry.serving || !typeName)
        return nullptr;
    for (const Singleton& s : registry.objects)
        if (s.name == typeName)
            return s.object;
    // The inspector registers no log sinks of its own: a request without a creator finds nothing.
    if (!creator)
        return nullptr;
    void* object = creator();
    if (!object)
        return nullptr;
    registry.objects.push_back({typeName, object, deleter});
    // Named at once, before the library's first record can be written. The folder exists already, so
    // naming it logs nothing: a log call from here would wait on the library's own resolution.
    if (std::strcmp(typeName, Qor::kLoggerSingletonName) == 0)
        static_cast<Qor::CLogInterface*>(object)->SetFolder(registry.folder);
    return object;
}

namespace inspector
{

LogHost::LogHost(const std::string& folder)
{
    if (folder.empty())
        return;
    std::error_code error;
    // A folder made here is the user's alone (whatever the umask), as the library wants its log folder.
    if (std::filesystem::create_directories(folder, error))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    if (error || !std::filesystem::is_directory(folder, error))
    {
        m_error = error ? error.message() : "it is not a folder";
        return;
    }
    if (const std::string why = WhyNotWritable(folder); !why.empty())
    {
        m_error = why;
        return;
    }
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.folder = folder;
    registry.serving = true;
}

LogHost::~LogHost()
{
    Close();
}

void LogHost::Close()
{
    Registry& registry = TheRegistry();
    std::vector<Singleton> objects;
    {
        std::lock_guard lock(registry.mutex);
        registry.serving = false;
        objects.swap(registry.objects);
    }
    // Newest first, outside the lock (a deleter runs the library's code).
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (it->deleter)
            it->deleter(it->object);
}

} // namespace inspector
