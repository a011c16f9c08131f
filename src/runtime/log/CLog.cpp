// The real logger: record buffers, writer thread, TSV files with rotation, trimming and the filter file.
#include "runtime/log/CLog.h"

#include "runtime/log/FolderLock.h"
#include "runtime/log/SourceFilter.h"
#include "runtime/platform/Clock.h"
#include "runtime/util/OsUtils.h"
#include "runtime/util/TextEscape.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Qor
{
namespace
{

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kMaxFileBytes = 104857600;
constexpr const char* kHeader = "location\tfunction\tcomponent\tkind\tthread\ttimestamp\tmessage\n";
// A log file carries paths and the player's words: only its user may read it, and nobody writes it once
// it is closed.
constexpr unsigned kLogFileMode = 0400;

std::atomic<uint64_t> s_linesNotWritten{0};

// One line on standard error about the folder, since the log itself cannot carry it.
void SayOnStandardError(const std::string& line)
{
    std::fputs(("vastel: " + line + "\n").c_str(), stderr);
}

// A reserved record is published by its line, the field every filler stores last (release).
bool IsPublished(LogRecord& r)
{
    return std::atomic_ref<int32_t>(r.line).load(std::memory_order_acquire) != 0;
}

} // namespace

CLog::CLog(Writer writer)
    : m_startsWriter(writer == Writer::Start), m_startTime(Platform::MonotonicNanoseconds())
{
    if (writer == Writer::Start)
        Start();
}

CLog::~CLog()
{
    m_stop.store(1);
    if (IsRunning())
    {
        m_wake.Set();
        Join();
    }
    CScopedLock lock(m_lock);
    try
    {
        CloseFile();
    }
    catch (const std::exception&)
    {
        // The folder went away with the file in it; nothing is left to rename or rewrite.
    }
}

CLog& CLog::SetFolder(const std::string& folder)
{
    CScopedLock lock(m_lock);
    std::string text = ReplaceAll(folder, "\\", "/");
    if (text.empty())
    {
        // No folder: stop writing; the open file is closed under its old folder.
        try
        {
            CloseFile();
        }
        catch (const std::runtime_error&)
        {
        }
        m_folder.clear();
        return *this;
    }
    if (text.back() != '/')
        text += '/';
    m_folder = text;
    m_refusal.clear();
    m_failure.clear();
    m_lossSaid = false;
    // Whatever ended an earlier writer, a folder that is set always has one.
    if (m_startsWriter && m_stop.load() == 0 && !IsRunning())
        Start();
    try
    {
        OS_UTILS::MakeDirectory(m_folder);
        Platform::FolderHandle folder;
        if (OpenFolder(folder))
        {
            FolderLock folderLock(folder);
            if (LockFolder(folderLock))
                ReadSourceFilter(folder);
        }
    }
    catch (const std::runtime_error&)
    {
        // The folder stays set; the writer retries when it opens a file.
    }
    return *this;
}

CLog& CLog::SetMaxFolderSize(uint64_t mebibytes)
{
    m_maxFolderMiB.store(mebibytes);
    return *this;
}

LogRecord* CLog::AcquireRecord(int* token)
{
    if (IsSuppressed(token))
        return nullptr;
    for (;;)
    {
        LogBuffer& buffer = m_buffers[m_current.load(std::memory_order_acquire)];
        LogRecord* cursor = buffer.cursor.load(std::memory_order_acquire);
        const size_t count = static_cast<size_t>(cursor - buffer.first);
        if (count >= kLogBufferRecords)
            return nullptr;
        if (count == kLogBufferRecords / 2)
            m_wake.Set();
        // Every slot below the cursor is reserved; the writer drains exactly those before it rewinds the
        // cursor, so a slot is never handed out twice.
        if (buffer.cursor.compare_exchange_weak(cursor, cursor + 1, std::memory_order_acq_rel))
            return cursor;
    }
}

bool CLog::RegisterSource(const char* component, const char* kind, const char* function, const char* location)
{
    CScopedLock lock(m_lock);
    const char* texts[kSectionCount] = {kind, location, function, component};
    bool enabled = true;
    for (int s = 0; s < kSectionCount; ++s)
    {
        const std::string_view text = texts[s] ? texts[s] : "";
        auto it = m_sources[s].find(text);
        if (it == m_sources[s].end())
            it = m_sources[s].emplace(std::string(text), kSourceEnabled).first;
        enabled &= it->second == kSourceEnabled;
    }
    return enabled;
}

bool CLog::IsSourceDisabled(const LogRecord& record)
{
    CScopedLock lock(m_lock);
    const std::string* texts[kSectionCount] = {&record.kind, &record.location, &record.function,
                                               &record.component};
    bool disabled = false;
    for (int s = 0; s < kSectionCount; ++s)
    {
        auto it = m_sources[s].find(*texts[s]);
        if (it == m_sources[s].end())
            it = m_sources[s].emplace(*texts[s], kSourceEnabled).first;
        disabled |= it->second == kSourceDisabled;
    }
    return disabled;
}

void CLog::Run()
{
    Platform::SetCurrentThreadName("Logger");
    while (m_stop.load() == 0)
    {
        // A failure (a folder removed at the wrong moment, a full disk) costs this round's lines at most; the
        // writer goes on, so the records of later rounds are written once the folder can be used again.
        bool idle = false;
        try
        {
            idle = !m_wake.Wait(std::chrono::milliseconds(500));
            if (idle)
                ReloadSourceFilter();
            Flush();
        }
        catch (const std::exception&)
        {
        }
        if (idle)
            m_idleRounds.fetch_add(1);
    }
    for (int round = 0; round < 2; ++round)
    {
        try
        {
            Flush();
        }
        catch (const std::exception&)
        {
        }
    }
}

std::string CLog::FormatLine(const LogRecord& record) const
{
    const int64_t micros = (record.time - m_startTime) / 1000;
    const double seconds = static_cast<double>(micros) / 1e6;
    char middle[1024];
    const int printed_line = record.line > 0 ? record.line : 0;
    // Every text is escaped (a capture's path or name may hold a line feed, a tab or a terminal's escape),
    // so that one record is one line of seven columns.
    std::snprintf(middle, sizeof middle, "(%d):\t%s\t%s\t%s\t0x%X\t%f\t", printed_line,
                  EscapeText(record.function).c_str(), EscapeText(record.component).c_str(),
                  EscapeText(record.kind).c_str(), record.thread, seconds);
    std::string line;
    line.reserve(record.location.size() + std::char_traits<char>::length(middle) + record.message.size() + 1);
    AppendEscaped(line, record.location);
    line += middle;
    AppendEscaped(line, record.message);
    line += '\n';
    return line;
}

void CLog::Flush()
{
    const uint32_t retired = m_current.load();
    m_current.store(retired ^ 1u);
    LogBuffer& buffer = m_buffers[retired];
    DropVanishedFile();
    size_t written = 0;
    size_t drained = 0;
    for (;;)
    {
        // Callers that read the buffer index before the switch may still reserve here: the cursor says how
        // many slots are taken, and the buffer is only rewound when no reservation came in meanwhile.
        LogRecord* const end = buffer.cursor.load(std::memory_order_acquire);
        const size_t reserved = std::min(static_cast<size_t>(end - buffer.first), kLogBufferRecords);
        for (; drained < reserved; ++drained)
        {
            LogRecord& record = buffer.records[drained];
            while (!IsPublished(record))
                Platform::YieldProcessor(); // its caller is still filling it
            // A record without a location is never written.
            if (!record.location.empty())
            {
                if (IsSourceDisabled(record))
                {
                    if (record.token)
                        std::atomic_ref<int>(*record.token)
                            .store(m_generation.load(), std::memory_order_relaxed);
                }
                else if (WriteLine(FormatLine(record)))
                {
                    ++written;
                }
                else
                {
                    s_linesNotWritten.fetch_add(1);
                    SayLinesLost();
                }
            }
            record.location.clear();
            record.message.clear();
            record.token = nullptr;
            std::atomic_ref<int32_t>(record.line).store(0, std::memory_order_relaxed);
        }
        LogRecord* expected = end;
        if (buffer.cursor.compare_exchange_strong(expected, buffer.first, std::memory_order_acq_rel))
            break;
    }
    if (written == 0)
    {
        CScopedLock lock(m_lock);
        Platform::FolderHandle folder;
        if (FolderPresent() && OpenFolder(folder))
        {
            FolderLock folderLock(folder);
            if (LockFolder(folderLock))
                ReadSourceFilter(folder);
        }
    }
}

uint64_t CLog::LinesNotWritten()
{
    return s_linesNotWritten.load();
}

bool CLog::FolderPresent() const
{
    return !m_folder.empty() && m_refusal.empty() && Platform::IsDirectory(m_folder);
}

bool CLog::OpenFolder(Platform::FolderHandle& folder)
{
    CScopedLock lock(m_lock);
    if (m_folder.empty() || !m_refusal.empty())
        return false;
    std::string error;
    if (!folder.Open(m_folder, error))
    {
        m_failure = "it cannot be opened (" + error + ")";
        return false;
    }
    // Another user could put links, named pipes or files of their own at the names the logger uses.
    if (const std::string why = folder.WhyShared(); !why.empty())
    {
        Refuse(why);
        return false;
    }
    return true;
}

bool CLog::LockFolder(const FolderLock& lock)
{
    if (lock.IsLocked())
        return true;
    // Whoever holds it may hold it for ever; waiting again at every line would hold every log call.
    Refuse("its lock was held by another process for longer than " +
           std::to_string(FolderLock::kWaitLimit.count() / 1000) + " seconds");
    return false;
}

void CLog::Refuse(const std::string& why)
{
    CScopedLock lock(m_lock);
    if (!m_refusal.empty())
        return;
    m_refusal = why;
    m_lossSaid = true;
    SayOnStandardError("the log folder " + EscapeText(m_folder) + " is not used, since " + why +
                       "; no log line is written there");
}

void CLog::SayLinesLost()
{
    CScopedLock lock(m_lock);
    if (m_lossSaid || m_folder.empty())
        return;
    m_lossSaid = true;
    SayOnStandardError("log lines could not be written in the log folder " + EscapeText(m_folder) + ": " +
                       (m_failure.empty() ? std::string("a write failed") : m_failure));
}

void CLog::DropVanishedFile()
{
    CScopedLock lock(m_lock);
    // The folder was cleared (or the file deleted or replaced) under an open file: lines would go into a
    // file nobody can see. Let it go; the next line recreates the folder and opens a new file.
    if (m_file.IsOpen() && !m_fileFolder.Holds(m_fileName, m_file))
    {
        m_file.Close();
        m_fileFolder.Close();
        m_fileName.clear();
        m_bytesWritten = 0;
    }
}

bool CLog::WriteLine(const std::string& text)
{
    CScopedLock lock(m_lock);
    if (m_folder.empty())
        return true; // no folder: dropped
    if (!m_refusal.empty())
        return false;
    std::string out;
    if (!m_file.IsOpen())
    {
        // The host (or a person) may have removed the folder since it was set.
        if (!Platform::IsDirectory(m_folder) && !OS_UTILS::MakeDirectory(m_folder))
        {
            m_failure = "the folder cannot be made";
            return false;
        }
        Platform::FolderHandle folder;
        if (!OpenFolder(folder))
            return false;
        FolderLock folderLock(folder);
        if (!LockFolder(folderLock))
            return false;
        TrimFolder(folder, m_maxFolderMiB.load() * kMiB);
        ReadSourceFilter(folder);
        if (!OpenFile(folder))
            return false;
        out = kHeader;
    }
    const bool fresh = !out.empty();
    out += text;
    int error = 0;
    if (!m_file.Write(out, error))
    {
        m_failure = std::strerror(error);
        // A file that could not take even its header (a full disk) would stay behind empty: it goes.
        if (fresh)
        {
            m_file.Close();
            m_fileFolder.Remove(m_fileName);
            m_fileFolder.Close();
            m_fileName.clear();
        }
        return false;
    }
    m_bytesWritten += out.size();
    if (m_bytesWritten > m_maxFolderMiB.load() * (kMiB / 2) || m_bytesWritten > kMaxFileBytes)
        CloseFile();
    return true;
}

std::string CLog::MakeFileName(const std::tm& calendar, int millisecond)
{
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H.%M.%S_", &calendar);
    return std::string(stamp) + std::to_string(millisecond) + ".last.tsv";
}

bool CLog::IsLogFileName(std::string_view name)
{
    // YYYY-MM-DD_HH.MM.SS_<1 to 3 digits>[.last].tsv
    static constexpr std::string_view shape = "dddd-dd-dd_dd.dd.dd_";
    if (name.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
    {
        const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        if (shape[i] == 'd' ? !digit : name[i] != shape[i])
            return false;
    }
    name.remove_prefix(shape.size());
    size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits])))
        ++digits;
    if (digits < 1 || digits > 3)
        return false;
    name.remove_prefix(digits);
    return name == ".tsv" || name == ".last.tsv";
}

bool CLog::OpenFile(Platform::FolderHandle& folder)
{
    // Two files opened within one millisecond would share a name, and closing the second would replace the
    // first: a name taken in either form (by anything, a link or a named pipe too) is skipped, and the next
    // millisecond gives the next one. Only a file made here is ever written.
    constexpr int kAttempts = 2000;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        const Platform::LocalTime now = Platform::LocalTimeNow();
        const std::string name = MakeFileName(now.calendar, now.millisecond);
        if (!folder.Contains(name) && !folder.Contains(ReplaceAll(name, ".last.", ".")))
        {
            int error = 0;
            if (m_file.Create(folder, name, kLogFileMode, error))
            {
                m_fileName = name;
                m_fileFolder = std::move(folder);
                m_bytesWritten = 0;
                return true;
            }
            if (error != EEXIST)
            {
                m_failure = std::strerror(error);
                return false;
            }
        }
        Platform::SleepMilliseconds(1);
    }
    m_failure = "no free file name was found";
    return false;
}

void CLog::CloseFile()
{
    if (!m_file.IsOpen())
        return;
    m_file.Close();
    m_fileFolder.RenameNoReplace(m_fileName, ReplaceAll(m_fileName, ".last.", "."));
    m_fileFolder.Close();
    m_fileName.clear();
    m_bytesWritten = 0;
    ReloadSourceFilter();
}

void CLog::TrimFolder(const Platform::FolderHandle& folder, uint64_t limitBytes)
{
    std::vector<Platform::DirectoryEntry> files = folder.ListFiles();
    // Only the logger's own files: the host may keep other ".tsv" files in the same folder, and in a shared
    // one other users' files are none of this logger's to count or remove.
    std::erase_if(files, [](const Platform::DirectoryEntry& e) { return !e.own || !IsLogFileName(e.name); });
    // Oldest first; equal times (coarse file-system clocks) fall back to the name, which holds the opening
    // time.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b)
              { return a.createdNs != b.createdNs ? a.createdNs < b.createdNs : a.name < b.name; });
    uint64_t total = 0;
    for (const auto& f : files)
        total += f.size;
    for (const auto& f : files)
    {
        if (total < limitBytes)
            break;
        // A file another logger is writing stays (as an open file cannot be deleted elsewhere).
        if (folder.IsFileHeldByWriter(f.name))
            continue;
        if (folder.Remove(f.name))
            total -= f.size;
    }
}

void CLog::ReadSourceFilter(const Platform::FolderHandle& folder)
{
    const std::optional<std::string> text = folder.ReadOwnFile(kSourceFilterFileName, kMaxSourceFilterBytes);
    if (!text)
        return;
    std::istringstream in(*text);
    const std::optional<SourceMaps> parsed = ParseSourceFilter(in);
    if (!parsed)
        return;
    if (MergeSourceFilter(m_sources, *parsed))
        m_generation.fetch_add(1);
}

void CLog::ReloadSourceFilter()
{
    CScopedLock lock(m_lock);
    // A folder that is gone is not recreated just for the filter: the next line written recreates it.
    Platform::FolderHandle folder;
    if (!FolderPresent() || !OpenFolder(folder))
        return;
    FolderLock folderLock(folder);
    if (!LockFolder(folderLock))
        return;
    ReadSourceFilter(folder);
    std::ostringstream text;
    WriteSourceFilter(text, m_sources);
    folder.WriteOwnFile(kSourceFilterFileName, text.str());
}

std::string CLog::Folder()
{
    CScopedLock lock(m_lock);
    return m_folder;
}

std::string CLog::CurrentFileName()
{
    CScopedLock lock(m_lock);
    return m_file.IsOpen() ? m_fileName : std::string();
}

} // namespace Qor
