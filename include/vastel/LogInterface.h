// The logger contract shared by every module of a process: records, the logger interface, host sinks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace Qor
{

// The line a record without one is published with (a line of 0 would mean: still being filled).
inline constexpr int32_t kLogRecordNoLine = -1;

// One reserved slot of a record buffer; the calling module fills what the process's logger handed out, so
// this layout is shared by every module of the process and must not change.
struct LogRecord
{
    std::string location; // source file path; empty when the call gave none
    int32_t line = 0;     // stored last (release): a non-zero line publishes the record
    std::string function;
    std::string kind;      // for example "ERROR"
    std::string component; // "Qor" throughout this library
    uint32_t thread = 0;   // the calling thread's id
    int64_t time = 0;      // monotonic clock at the call, nanoseconds
    std::string message;
    int* token = nullptr; // the call's suppression token

    // Stores every field and then the line with release ordering, which publishes the record: the writer
    // reads the line with acquire ordering and touches nothing else of the record before it is non-zero.
    void Fill(const char* component, const char* kind, const char* function, const char* location, int line,
              const std::string& message, int* token);
};

// State of a log source in the filter: written, written but marked, or switched off.
enum SourceState : int32_t
{
    kSourceEnabled = 0,
    kSourceMarked = 1,
    kSourceDisabled = 2
};

// The process-wide logger. Every module of the process shares one through the host's singleton factory.
class CLogInterface
{
public:
    using SourceMap = std::map<std::string, int32_t, std::less<>>;
    // Order of the four source maps (also the section order of the filter file).
    enum SourceSection
    {
        kKinds = 0,
        kLocations = 1,
        kFunctions = 2,
        kComponents = 3,
        kSectionCount = 4
    };

    virtual ~CLogInterface() = default;
    // Sets the log folder; records are dropped until a folder is set.
    virtual CLogInterface& SetFolder(const std::string& folder) = 0;
    // Limit of the log folder in MiB; the oldest log files go when it is passed.
    virtual CLogInterface& SetMaxFolderSize(uint64_t mebibytes) = 0;
    // Reserves a record for a call, or null when the call's function is suppressed or the buffer is full.
    virtual LogRecord* AcquireRecord(int* token) = 0;
    // Enters the source into the four maps; true when it is enabled in all of them.
    virtual bool RegisterSource(const char* component, const char* kind, const char* function,
                                const char* location) = 0;

    // The process-wide logger: the host's shared one, or a logger that does nothing.
    static CLogInterface& GetInstance();

    // The filter generation: a function whose token holds it is suppressed until the filter changes.
    int32_t Generation() const { return m_generation.load(std::memory_order_relaxed); }
    // The one comparison a suppressed call costs before any record work.
    bool IsSuppressed(int* token) const
    {
        return token && std::atomic_ref<int>(*token).load(std::memory_order_relaxed) == Generation();
    }

protected:
    std::array<SourceMap, kSectionCount> m_sources;
    std::atomic<int32_t> m_generation{1};
};

// An extra log sink of the host. The library logs on any thread, its own worker threads included, so a sink
// (like the logger the singleton factory hands out) is called from several threads at once. Sinks form a
// singly linked list whose head the host shares.
class IConsoleLogger
{
public:
    virtual ~IConsoleLogger() = default;
    virtual void Log(const char* component, const char* kind, const char* function, const char* location,
                     int line, const std::string& message) = 0;

    IConsoleLogger* m_next = nullptr;
};

// The head of the process-wide sink list (null when the host registered none).
IConsoleLogger* GetConsoleLoggers();

// The host executable's export "StaticSingletonFactory" (declared extern "C" and exported with -rdynamic):
// returns the process-wide object registered under typeName, creating it with creator when there is none
// and a creator is given; null when there is none. deleter destroys the object when the host shuts down.
using SingletonCreator = void* (*)();
using SingletonDeleter = void (*)(void*);
using StaticSingletonFactoryFn = void* (*)(const char* typeName, SingletonCreator creator,
                                           SingletonDeleter deleter);
inline constexpr const char* kStaticSingletonFactoryExport = "StaticSingletonFactory";

// Keys under which the logger and the sink-list head are shared (readable runtime type names).
inline constexpr const char* kLoggerSingletonName = "Qor::CLog";
inline constexpr const char* kConsoleLoggersSingletonName = "Qor::IConsoleLogger*";

} // namespace Qor
