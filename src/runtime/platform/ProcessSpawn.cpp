// Starting a child process with posix_spawn: absolute path only, optional working folder and standard input.
#include "runtime/platform/Process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace Qor::Platform
{

namespace
{

// Owns the file actions of one spawn.
class FileActions
{
public:
    FileActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    ~FileActions()
    {
        if (m_ok)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // Adds the actions for the options: the first failure's error number, 0 when all were added.
    int Add(const SpawnOptions& options)
    {
        if (!m_ok)
            return ENOMEM;
        if (options.inputFromNull)
        {
            if (const int r = ::posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0))
                return r;
        }
        if (options.onlyStandardStreams)
        {
            if (const int r = ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3))
                return r;
        }
        if (!options.workingFolder.empty())
        {
            if (const int r =
                    ::posix_spawn_file_actions_addchdir_np(&m_actions, options.workingFolder.c_str()))
                return r;
        }
        return 0;
    }

    const posix_spawn_file_actions_t* Get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

} // namespace

bool Process::Start(const std::string& path, const std::vector<std::string>& args,
                    const SpawnOptions& options, std::string* error, int* errorCode)
{
    const auto fail = [&](const std::string& text, int code)
    {
        if (error)
            *error = text;
        if (errorCode)
            *errorCode = code;
        return false;
    };
    if (m_pid > 0 && !m_exitCode)
        return fail("A process is already running", EBUSY);
    m_pid = -1;
    m_exitCode.reset();
    if (path.empty() || path.front() != '/')
        return fail("Refusing to start a program by relative path: " + path, EINVAL);
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(path);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    FileActions actions;
    if (const int r = actions.Add(options))
        return fail("Cannot prepare the start of '" + path + "': " + std::strerror(r), r);
    pid_t pid = -1;
    const int r = ::posix_spawn(&pid, path.c_str(), actions.Get(), nullptr, argv.data(), environ);
    if (r != 0)
        return fail("Cannot start '" + path + "': " + std::strerror(r), r);
    m_pid = pid;
    return true;
}

} // namespace Qor::Platform
