// The log call and the resolution of the process-wide logger through the host's singleton factory.
#include "runtime/log/CLog.h"
#include "runtime/log/DummyLog.h"
#include "runtime/log/Log.h"
#include "runtime/log/LogSingletons.h"
#include "runtime/platform/Clock.h"
#include "runtime/platform/Library.h"
#include "runtime/platform/Threads.h"

#include <mutex>
#include <string_view>

namespace Qor
{
namespace
{

struct Resolution
{
    std::mutex mutex;
    std::atomic<CLogInterface*> logger{nullptr};
    std::atomic<IConsoleLogger**> sinks{nullptr};
    bool overridden = false;
    StaticSingletonFactoryFn override = nullptr;
};

// Constant-initialised with a trivial destructor: usable from any static constructor or destructor, and
// read on every log call without a guard.
constinit Resolution s_resolution;
Resolution& State()
{
    return s_resolution;
}

CLogInterface& Dummy()
{
    static CDummyLog* const dummy = new CDummyLog;
    return *dummy;
}

IConsoleLogger** LocalSinkCell()
{
    static IConsoleLogger** const cell = new IConsoleLogger*(nullptr);
    return cell;
}

StaticSingletonFactoryFn Factory(Resolution& s)
{
    return s.overridden ? s.override : LogSingletons::FindHostFactory();
}

// Set while this thread runs the host's factory under the resolution's lock: whatever the factory does
// there (naming the folder, which may log) must not ask for that lock again. Such a call is served by the
// logger that does nothing and by no sinks, so it goes nowhere instead of waiting for ever.
thread_local bool t_inFactory = false;

void* CallFactory(StaticSingletonFactoryFn factory, const char* typeName, SingletonCreator creator,
                  SingletonDeleter deleter)
{
    t_inFactory = true;
    void* object = nullptr;
    try
    {
        object = factory(typeName, creator, deleter);
    }
    catch (...)
    {
        t_inFactory = false;
        throw;
    }
    t_inFactory = false;
    return object;
}

// A text that cannot be copied (memory ran out) is left empty: the record is published all the same, since
// the writer waits for every record it was handed.
void CopyField(std::string& field, std::string_view text) noexcept
{
    try
    {
        field.assign(text);
    }
    catch (...)
    {
        field.clear();
    }
}

} // namespace

void LogRecord::Fill(const char* component_, const char* kind_, const char* function_, const char* location_,
                     int line_, const std::string& message_, int* token_)
{
    CopyField(location, location_ ? location_ : "");
    time = Platform::MonotonicNanoseconds();
    thread = Platform::CurrentThreadId();
    CopyField(kind, kind_ ? kind_ : "");
    CopyField(function, function_ ? function_ : "");
    CopyField(component, component_ ? component_ : "");
    CopyField(message, message_);
    token = token_;
    // Line 0 would leave the record looking unfinished for ever: it is published as -1, printed as 0.
    std::atomic_ref<int32_t>(line).store(line_ != 0 ? line_ : kLogRecordNoLine, std::memory_order_release);
}

CLogInterface& CLogInterface::GetInstance()
{
    Resolution& s = State();
    if (CLogInterface* logger = s.logger.load(std::memory_order_acquire))
        return *logger;
    if (t_inFactory)
        return Dummy();
    std::lock_guard lock(s.mutex);
    if (CLogInterface* logger = s.logger.load(std::memory_order_acquire))
        return *logger;
    CLogInterface* logger = nullptr;
    if (StaticSingletonFactoryFn factory = Factory(s))
        logger = static_cast<CLogInterface*>(CallFactory(
            factory, kLoggerSingletonName, &LogSingletons::CreateLogger, &LogSingletons::DeleteLogger));
    if (!logger)
        logger = &Dummy();
    s.logger.store(logger, std::memory_order_release);
    return *logger;
}

IConsoleLogger* GetConsoleLoggers()
{
    Resolution& s = State();
    IConsoleLogger** cell = s.sinks.load(std::memory_order_acquire);
    if (!cell && t_inFactory)
        return nullptr;
    if (!cell)
    {
        std::lock_guard lock(s.mutex);
        cell = s.sinks.load(std::memory_order_acquire);
        if (!cell)
        {
            if (StaticSingletonFactoryFn factory = Factory(s))
                cell = static_cast<IConsoleLogger**>(
                    CallFactory(factory, kConsoleLoggersSingletonName, nullptr, nullptr));
            if (!cell)
                cell = LocalSinkCell();
            s.sinks.store(cell, std::memory_order_release);
        }
    }
    return *cell;
}

bool LogCallNeeded(int* token)
{
    IConsoleLogger** sinks = s_resolution.sinks.load(std::memory_order_acquire);
    if (sinks ? *sinks != nullptr : GetConsoleLoggers() != nullptr)
        return true;
    CLogInterface* resolved = s_resolution.logger.load(std::memory_order_acquire);
    return !(resolved ? *resolved : CLogInterface::GetInstance()).IsSuppressed(token);
}

void WriteLog(const char* component, const char* kind, const char* function, const char* location, int line,
              const std::string& message, int* token)
{
    IConsoleLogger** sinks = s_resolution.sinks.load(std::memory_order_acquire);
    for (IConsoleLogger* sink = sinks ? *sinks : GetConsoleLoggers(); sink; sink = sink->m_next)
        sink->Log(component, kind, function, location, line, message);
    CLogInterface* resolved = s_resolution.logger.load(std::memory_order_acquire);
    CLogInterface& logger = resolved ? *resolved : CLogInterface::GetInstance();
    // A refused call (suppressed function, full buffer, no logger) stops here: its source is already known
    // to the filter, and the writer registers every source it writes.
    if (logger.IsSuppressed(token))
        return;
    if (LogRecord* record = logger.AcquireRecord(token))
    {
        record->Fill(component, kind, function, location, line, message, token);
        logger.RegisterSource(component, kind, function, location);
    }
}

namespace LogSingletons
{

StaticSingletonFactoryFn FindHostFactory()
{
    return reinterpret_cast<StaticSingletonFactoryFn>(
        Platform::FindSymbol(Platform::MainProgram(), kStaticSingletonFactoryExport));
}

namespace
{
void Forget(bool overridden, StaticSingletonFactoryFn factory)
{
    Resolution& s = State();
    std::lock_guard lock(s.mutex);
    s.overridden = overridden;
    s.override = factory;
    s.logger.store(nullptr);
    s.sinks.store(nullptr);
}
} // namespace

void ResolveWith(StaticSingletonFactoryFn factory)
{
    Forget(true, factory);
}

void ResolveFromHost()
{
    Forget(false, nullptr);
}

void* CreateLogger()
{
    return static_cast<CLogInterface*>(new CLog());
}

void DeleteLogger(void* logger)
{
    delete static_cast<CLogInterface*>(logger);
}

} // namespace LogSingletons

} // namespace Qor
