// The real logger: two lock-free record buffers, the "Logger" writer thread, TSV log files in the host's
// folder.
#pragma once

#include "runtime/platform/Files.h"
#include "runtime/platform/Threads.h"
#include "runtime/sync/CriticalSection.h"
#include "runtime/sync/ThreadObject.h"
#include "vastel/LogInterface.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace Qor
{

class FolderLock;

inline constexpr size_t kLogBufferRecords = 1000;

struct LogBuffer
{
    LogRecord records[kLogBufferRecords];
    LogRecord* const first = records;
    std::atomic<LogRecord*> cursor{records}; // the next free record
};

class CLog : public CLogInterface, public CThreadObject
{
public:
    enum class Writer
    {
        Start, // the writer thread starts at construction
        Manual // no thread; the owner calls Flush (deterministic tests)
    };

    explicit CLog(Writer writer = Writer::Start);
    ~CLog() override;

    CLog& SetFolder(const std::string& folder) override;
    CLog& SetMaxFolderSize(uint64_t mebibytes) override;
    LogRecord* AcquireRecord(int* token) override;
    bool RegisterSource(const char* component, const char* kind, const char* function,
                        const char* location) override;

    // Moves every published record of the buffer that callers filled so far to the log file.
    void Flush();
    // Wakes the writer thread at once (as a half-full buffer does).
    void Wake() { m_wake.Set(); }
    // Reads the filter file and rewrites it from the source maps (under the folder lock).
    void ReloadSourceFilter();

    // Observers for the host and tests.
    std::string Folder();
    uint64_t MaxFolderSize() const { return m_maxFolderMiB.load(); }
    std::string CurrentFileName(); // empty when no file is open
    bool WaitForWake(std::chrono::milliseconds timeout) { return m_wake.Wait(timeout); }
    bool WriterStopped() const { return m_stop.load() != 0; }
    bool WriterRunning() { return IsRunning(); }
    // Idle rounds the writer has finished (each one tried a filter reload), so a test can wait for one.
    uint64_t IdleRounds() const { return m_idleRounds.load(); }

    // Name of a log file opened at that local time with ".last." (while open), and the check that a file name
    // follows that pattern (open or closed); only such files are ever trimmed.
    static std::string MakeFileName(const std::tm& calendar, int millisecond);
    static bool IsLogFileName(std::string_view name);

    // The most the filter file may hold to be read: far more than every source the library logs from.
    static constexpr size_t kMaxSourceFilterBytes = 4 * 1048576;
    // Records that were not written in any folder since the process started (a full disk, a folder refused).
    static uint64_t LinesNotWritten();

private:
    void Run() override;
    bool WriteLine(const std::string& text);
    bool OpenFile(Platform::FolderHandle& folder);
    void CloseFile();
    void TrimFolder(const Platform::FolderHandle& folder, uint64_t limitBytes);
    // The members below take m_lock first (the callers hold it).
    bool OpenFolder(Platform::FolderHandle& folder);
    bool LockFolder(const FolderLock& lock);
    void ReadSourceFilter(const Platform::FolderHandle& folder);
    bool FolderPresent() const;
    void Refuse(const std::string& why);
    void SayLinesLost();
    void DropVanishedFile();
    bool IsSourceDisabled(const LogRecord& record);
    std::string FormatLine(const LogRecord& record) const;

    LogBuffer m_buffers[2];
    std::atomic<uint32_t> m_current{0};
    Platform::Event m_wake{Platform::Event::Kind::AutoReset};
    Platform::AppendFile m_file;
    std::string m_folder;
    std::atomic<uint64_t> m_maxFolderMiB{10};
    uint64_t m_bytesWritten = 0;
    std::string m_fileName;
    Platform::FolderHandle m_fileFolder; // folder of the open file (the folder may change while it is open)
    std::string m_refusal;               // why the folder set is not used (said once); empty while it is
    std::string m_failure;               // why the last line could not be written
    bool m_lossSaid = false;             // the folder's one line on standard error was written
    CCriticalSection m_lock;
    std::atomic<int32_t> m_stop{0};
    std::atomic<uint64_t> m_idleRounds{0};
    const bool m_startsWriter;
    const int64_t m_startTime;
};

} // namespace Qor
