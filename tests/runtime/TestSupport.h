// Helpers of the runtime tests: temporary folders, file reading, bounded polling, a host singleton factory.
#pragma once

#include "runtime/log/LogSingletons.h"
#include "vastel/LogInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"

namespace RuntimeTest
{

using testsupport::ScratchDir;

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Polls until done() holds; false after the (generous) time limit.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The host's singleton registry as tests play it: objects by name, destroyed with their deleters.
class HostSingletons
{
public:
    static HostSingletons& Current()
    {
        static HostSingletons host;
        return host;
    }

    static void* Factory(const char* name, Qor::SingletonCreator creator, Qor::SingletonDeleter deleter)
    {
        HostSingletons& host = Current();
        std::lock_guard lock(host.m_mutex);
        auto it = host.m_objects.find(name);
        if (it != host.m_objects.end())
            return it->second.object;
        if (!creator)
            return nullptr;
        void* object = creator();
        host.m_objects[name] = {object, deleter};
        return object;
    }

    // Registers an object the host made itself (the sink-list head).
    void Put(const std::string& name, void* object)
    {
        std::lock_guard lock(m_mutex);
        m_objects[name] = {object, nullptr};
    }

    // Destroys what the factory created (the logger joins its writer thread here).
    void Clear()
    {
        std::map<std::string, Entry> objects;
        {
            std::lock_guard lock(m_mutex);
            objects.swap(m_objects);
        }
        for (auto& [name, e] : objects)
            if (e.deleter)
                e.deleter(e.object);
    }

private:
    struct Entry
    {
        void* object = nullptr;
        Qor::SingletonDeleter deleter = nullptr;
    };
    std::mutex m_mutex;
    std::map<std::string, Entry> m_objects;
};

// For the life of a test, this process's logger comes from HostSingletons, found as a host's would be:
// through the "StaticSingletonFactory" that this test executable exports (or from no factory at all).
class ScopedHostFactory
{
public:
    explicit ScopedHostFactory(bool withFactory = true)
    {
        if (withFactory)
            Qor::LogSingletons::ResolveFromHost();
        else
            Qor::LogSingletons::ResolveWith(nullptr);
    }
    ~ScopedHostFactory()
    {
        Qor::LogSingletons::ResolveWith(nullptr);
        HostSingletons::Current().Clear();
    }
};

// A host sink that keeps what it receives.
class RecordingSink : public Qor::IConsoleLogger
{
public:
    struct Entry
    {
        std::string component, kind, function, location, message;
        int line;
    };
    void Log(const char* component, const char* kind, const char* function, const char* location, int line,
             const std::string& message) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({component, kind, function, location ? location : "", message, line});
    }
    std::vector<Entry> Entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace RuntimeTest
