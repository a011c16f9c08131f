// Cost of a log call: suppressed (one comparison), enabled (record reserved and filled), without a logger.
#include "runtime/log/CLog.h"
#include "runtime/log/Log.h"
#include "runtime/log/LogSingletons.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

// The host's factory as the benchmark plays it: one logger without writer thread, flushed by the loop.
Qor::CLog* g_log = nullptr;

void* Factory(const char* name, Qor::SingletonCreator, Qor::SingletonDeleter)
{
    return std::string(name) == Qor::kLoggerSingletonName ? static_cast<Qor::CLogInterface*>(g_log) : nullptr;
}

struct HostLogger
{
    explicit HostLogger(bool withLogger)
    {
        if (withLogger)
            m_log = std::make_unique<Qor::CLog>(Qor::CLog::Writer::Manual);
        g_log = m_log.get();
        Qor::LogSingletons::ResolveWith(withLogger ? &Factory : nullptr);
    }
    ~HostLogger()
    {
        Qor::LogSingletons::ResolveWith(nullptr);
        g_log = nullptr;
    }
    std::unique_ptr<Qor::CLog> m_log;
};

const std::string kMessage = "resource 42 has no description";

void BM_WriteLogSuppressed(benchmark::State& state)
{
    HostLogger host(true);
    int token = host.m_log->Generation(); // as the writer leaves it for a disabled source
    for (auto _ : state)
        Qor::WriteLog("Qor", "ERROR", "void bench::Suppressed()", __FILE__, __LINE__, kMessage, &token);
}
BENCHMARK(BM_WriteLogSuppressed);

// The call-site macro skips building the message of a suppressed function.
void BM_QorLogSuppressedWithMessage(benchmark::State& state)
{
    HostLogger host(true);
    QOR_LOG_FUNCTION_TOKEN();
    qor_log_token_ = host.m_log->Generation();
    int id = 0;
    for (auto _ : state)
        QOR_LOG_WITH_TOKEN(qor_log_token_, "ERROR",
                           "resource " + std::to_string(++id) + " has no description");
    benchmark::DoNotOptimize(id);
}
BENCHMARK(BM_QorLogSuppressedWithMessage);

void BM_WriteLogEnabled(benchmark::State& state)
{
    HostLogger host(true);
    int token = 0;
    int64_t sinceFlush = 0;
    for (auto _ : state)
    {
        Qor::WriteLog("Qor", "ERROR", "void bench::Enabled()", __FILE__, __LINE__, kMessage, &token);
        if (++sinceFlush == 900)
        {
            // Without a folder the writer drops the records; keep the buffer from filling up.
            state.PauseTiming();
            host.m_log->Flush();
            sinceFlush = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_WriteLogEnabled);

void BM_WriteLogWithoutLogger(benchmark::State& state)
{
    HostLogger host(false);
    int token = 0;
    for (auto _ : state)
        Qor::WriteLog("Qor", "ERROR", "void bench::NoLogger()", __FILE__, __LINE__, kMessage, &token);
}
BENCHMARK(BM_WriteLogWithoutLogger);

} // namespace

BENCHMARK_MAIN();
