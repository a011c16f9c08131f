// Logger: record reservation, TSV lines, the filter file, rotation, renaming and trimming of log files.
#include "TestSupport.h"

#include "runtime/log/CLog.h"
#include "runtime/log/FolderLock.h"
#include "runtime/log/SourceFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>
#include <sys/stat.h>

namespace
{

using namespace RuntimeTest;

// Each test gets its own folder. As a member of the fixture it outlives a logger declared in the
// test body, so the logger can still close and rename its file there.
class LogFolder : public testing::Test
{
protected:
    ScratchDir dir;
};
using LogFolderOfRecords = LogFolder;
using Qor::CLog;
using Qor::LogRecord;

// The assertion on a null record ends only this helper, not the calling test, which goes on with
// the failure noted.
void Fill(LogRecord* r, const char* kind, const std::string& message, int* token = nullptr, int line = 7,
          const char* location = "src/a.cpp")
{
    ASSERT_NE(r, nullptr);
    r->Fill("Qor", kind, "void ns::F()", location, line, message, token);
}

// Whether text is one or more characters of `allowed`.
bool AllOf(const std::string& text, const char* allowed)
{
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

// Splits at tabs and keeps empty fields, so column positions stay true: "a", two tabs and "b" give
// three fields.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    for (size_t start = 0;;)
    {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Keeps only names the logger recognises as its own, which includes the file still open and leaves
// out the filter file.
std::vector<std::string> LogFiles(const ScratchDir& dir)
{
    std::vector<std::string> out;
    for (const auto& n : FileNames(dir.Folder()))
        if (CLog::IsLogFileName(n))
            out.push_back(n);
    return out;
}

// Joins the files whole, so the text holds one header line for each file.
std::string AllLogText(const ScratchDir& dir)
{
    std::string text;
    for (const auto& n : LogFiles(dir))
        text += ReadFile(dir.File(n));
    return text;
}

TEST(LogRecords, HalfFullBufferWakesWriterOnceAndFullBufferDrops)
{
    // With the manual writer the test takes the writer's part itself, so nothing drains the buffer
    // in between.
    CLog log(CLog::Writer::Manual);
    int token = 0;
    for (int i = 0; i < 500; ++i)
        ASSERT_NE(log.AcquireRecord(&token), nullptr);
    // A zero wait only polls. Reaching 500 reservations is not enough for a wake; the next request
    // is what raises it.
    EXPECT_FALSE(log.WaitForWake(std::chrono::milliseconds(0)));
    ASSERT_NE(log.AcquireRecord(&token), nullptr); // finds 500 reserved: wakes the writer
    EXPECT_TRUE(log.WaitForWake(std::chrono::milliseconds(0)));
    for (int i = 501; i < 1000; ++i)
        ASSERT_NE(log.AcquireRecord(&token), nullptr);
    // The earlier wait used up the wake, and filling the rest of the buffer does not raise a
    // second one.
    EXPECT_FALSE(log.WaitForWake(std::chrono::milliseconds(0)));
    // All 1000 slots are reserved and none has been flushed, so the caller gets null and its
    // record is lost rather than made to wait.
    EXPECT_EQ(log.AcquireRecord(&token), nullptr);
}

// The record layout is shared with every module of the process: the nine fields of the contract, nothing
// more.
static_assert(sizeof(LogRecord) == 5 * sizeof(std::string) + 4 * sizeof(int64_t));

TEST_F(LogFolderOfRecords, RecordPublishedByAnotherModuleIsWritten)
{
    // Another module fills the slot field by field, the line last with release ordering, and knows no more.
    CLog log(CLog::Writer::Manual);
    log.SetFolder(dir.Folder());
    int token = 0;
    LogRecord* r = log.AcquireRecord(&token);
    ASSERT_NE(r, nullptr);
    r->location = "other/module.cpp";
    r->time = 0;
    r->thread = 1;
    r->kind = "INFO";
    r->function = "other::Module::Run";
    r->component = "Qor";
    r->message = "from another module";
    r->token = &token;
    // The writer takes a slot as complete once it sees its line set. Release ordering makes the
    // fields stored before it visible by then; storing the line earlier could expose a half-filled
    // record.
    std::atomic_ref<int32_t>(r->line).store(12, std::memory_order_release);
    // Runs on its own thread so that a flush that never returns can be noticed by the wait below.
    auto flushed = std::async(std::launch::async, [&] { log.Flush(); });
    // Simply failing would not end the test, since the future from std::async waits for its thread
    // when destroyed.
    if (flushed.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "Flush waits for ever on a published record";
        std::_Exit(1); // the flushing thread cannot be stopped
    }
    EXPECT_NE(AllLogText(dir).find("other/module.cpp(12):\tother::Module::Run\tQor\tINFO\t0x1\t"),
              std::string::npos)
        << AllLogText(dir);
}

TEST(LogRecords, ReservationsMadeWhileTheWriterDrainsAreNeitherLostNorDoubled)
{
    ScratchDir dir;
    CLog log(CLog::Writer::Manual);
    log.SetMaxFolderSize(1000); // nothing rotated away
    log.SetFolder(dir.Folder());
    // 60000 requests against a buffer of 1000 slots make drops likely, so the check is made
    // against the accepted count and not the number of attempts.
    constexpr int kCallers = 3, kRecords = 20000;
    std::atomic<int> running{kCallers};
    std::atomic<int> accepted{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back(
            [&, c]
            {
                int token = 0;
                for (int i = 0; i < kRecords; ++i)
                    if (LogRecord* r = log.AcquireRecord(&token))
                    {
                        Fill(r, "INFO", "caller " + std::to_string(c) + " record " + std::to_string(i),
                             &token);
                        // Counts the record only after it was obtained and filled; a null result
                        // is skipped and not tried again.
                        accepted.fetch_add(1);
                    }
                running.fetch_sub(1);
            });
    // This thread drains for as long as a caller is still running, so reservations and flushes
    // overlap.
    while (running.load() != 0)
        log.Flush();
    for (auto& t : callers)
        t.join();
    // Records filled after the loop's last drain are still waiting, and one flush takes at most
    // one buffer of them.
    log.Flush();
    log.Flush();
    std::set<std::string> messages;
    size_t lines = 0;
    for (const auto& l : Lines(AllLogText(dir)))
        if (const auto at = l.rfind("\tcaller "); at != std::string::npos)
        {
            // Cuts off the columns before the message, so a record written twice gives the same
            // string even if other columns differed.
            messages.insert(l.substr(at));
            ++lines;
        }
    // Equal counts mean that no accepted record was lost, and the set being just as large means
    // that none was written twice.
    EXPECT_EQ(lines, size_t(accepted.load()));
    EXPECT_EQ(messages.size(), lines);
}

TEST(LogRecords, TokenAtGenerationIsRefused)
{
    CLog log(CLog::Writer::Manual);
    // A token equal to the current generation marks a call site as suppressed, so no slot is
    // handed out; 0 is accepted.
    int token = log.Generation();
    EXPECT_EQ(log.AcquireRecord(&token), nullptr);
    token = 0;
    LogRecord* r = log.AcquireRecord(&token);
    // Fills the slot instead of leaving it reserved, because a flush waits for reserved slots.
    Fill(r, "INFO", "x", &token);
}

TEST_F(LogFolder, LinesHaveTheColumnsAndHeader)
{
    int token = 0;
    {
        CLog log(CLog::Writer::Manual);
        log.SetFolder(dir.Folder());
        Fill(log.AcquireRecord(&token), "ERROR", "first message", &token, 42);
        Fill(log.AcquireRecord(&token), "INFO", "line zero is written too", &token, 0);
        // A record without a location is not written, which is why three records give a header and
        // just two lines.
        Fill(log.AcquireRecord(&token), "INFO", "no location", &token, 3, nullptr);
        log.Flush();
        const std::string open = log.CurrentFileName();
        ASSERT_FALSE(open.empty());
        EXPECT_NE(open.find(".last.tsv"), std::string::npos);
        const auto lines = Lines(ReadFile(dir.File(open)));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "location\tfunction\tcomponent\tkind\tthread\ttimestamp\tmessage");
        // Location, function, component, kind, thread (upper-case hexadecimal), seconds with six decimals,
        // message.
        const std::vector<std::string> fields = Fields(lines[1]);
        ASSERT_EQ(fields.size(), 7u) << lines[1];
        EXPECT_EQ(fields[0], "src/a.cpp(42):");
        EXPECT_EQ(fields[1], "void ns::F()");
        EXPECT_EQ(fields[2], "Qor");
        EXPECT_EQ(fields[3], "ERROR");
        EXPECT_TRUE(fields[4].rfind("0x", 0) == 0 && AllOf(fields[4].substr(2), "0123456789ABCDEF"))
            << fields[4];
        // The point, then exactly six digits: in "12.345678" the point is at 2 and the length is
        // 9.
        const size_t point = fields[5].find('.');
        EXPECT_TRUE(point != std::string::npos && AllOf(fields[5].substr(0, point), "0123456789") &&
                    fields[5].size() == point + 7 && AllOf(fields[5].substr(point + 1), "0123456789"))
            << fields[5];
        EXPECT_EQ(fields[6], "first message");
        EXPECT_EQ(lines[2].rfind("src/a.cpp(0):", 0), 0u) << lines[2];
    }
    // Closing renames the file and leaves it read-only, and readable by its user alone (it carries paths
    // and the player's words), whatever the umask.
    const auto files = LogFiles(dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].find(".last."), std::string::npos);
    struct stat st
    {
    };
    ASSERT_EQ(::stat((dir.File(files[0])).c_str(), &st), 0);
    // The mask also covers the set-id and sticky bits, so the test fails if anything beyond
    // reading by the owner is granted.
    EXPECT_EQ(st.st_mode & 07777, 0400u);
}

TEST_F(LogFolder, NothingIsWrittenWithoutFolder)
{
    CLog log(CLog::Writer::Manual);
    int token = 0;
    Fill(log.AcquireRecord(&token), "ERROR", "dropped", &token);
    log.Flush();
    EXPECT_TRUE(log.CurrentFileName().empty());
    // Setting the folder later does not bring the dropped record back.
    log.SetFolder(dir.Folder());
    log.Flush();
    // Setting a folder does not create a log file by itself; that waits for a line to write.
    EXPECT_TRUE(LogFiles(dir).empty());
}

TEST_F(LogFolder, FolderIsNormalisedAndCreated)
{
    CLog log(CLog::Writer::Manual);
    // The backslash becomes a slash, a closing slash is added, and both missing levels are
    // created.
    const std::string given = dir.Folder() + "a\\b";
    log.SetFolder(given);
    EXPECT_EQ(log.Folder(), dir.Folder() + "a/b/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Folder() + "a/b"));
}

TEST_F(LogFolder, DisabledSourceIsSkippedAndSuppressesItsFunction)
{
    CLog log(CLog::Writer::Manual);
    log.SetFolder(dir.Folder());
    // Dash lines open the four sections in turn: kinds, locations, functions, components. A bare
    // entry is disabled, "#" comments one out, and "$" marks an entry without disabling it. Here
    // ERROR is disabled and Qor only marked.
    WriteFile(dir.File("disabled.lgs"),
              "#comment\n----------\nERROR\n----------\n----------\n----------\n$Qor");
    log.ReloadSourceFilter(); // reads the edit, then rewrites the file from the maps
    const int generation = log.Generation();
    EXPECT_EQ(generation, 2);
    // Two tokens, as each stands for a separate call site and only one of them should end up
    // suppressed.
    int errorToken = 0, infoToken = 0;
    Fill(log.AcquireRecord(&errorToken), "ERROR", "hidden", &errorToken);
    Fill(log.AcquireRecord(&infoToken), "INFO", "shown though its component is marked", &infoToken);
    log.Flush();
    const std::string text = AllLogText(dir);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("shown though"), std::string::npos);
    // Skipping the disabled record set its token to the current generation, so the next request at
    // that site is refused before it takes a slot. The marked component left the other token at 0.
    EXPECT_EQ(errorToken, generation);
    EXPECT_EQ(infoToken, 0);
    EXPECT_EQ(log.AcquireRecord(&errorToken), nullptr);

    // The rewritten file lists every source seen: the disabled kind bare, the marked component with "$".
    log.ReloadSourceFilter();
    const auto lines = Lines(ReadFile(dir.File("disabled.lgs")));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "$Qor"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "#INFO"), lines.end());

    // Commenting the kind out again raises the generation and lets the function log again.
    WriteFile(dir.File("disabled.lgs"), "----------\n#ERROR\n");
    log.ReloadSourceFilter();
    // The token still holds the old generation, so raising the number lets every suppressed site
    // through again without visiting its token.
    EXPECT_EQ(log.Generation(), generation + 1);
    Fill(log.AcquireRecord(&errorToken), "ERROR", "visible again", &errorToken);
    log.Flush();
    EXPECT_NE(AllLogText(dir).find("visible again"), std::string::npos);
}

TEST_F(LogFolder, FilesRotateAtHalfTheLimit)
{
    const std::string message(1000, 'm');
    // limit in MiB (0: keep the default of 10), and lines enough to pass half of it once
    const std::pair<uint64_t, int> cases[] = {{1, 600}, {0, 5100}};
    for (const auto& [limit, lines] : cases)
    {
        SCOPED_TRACE(limit);
        ScratchDir folder;
        // 524288 is half a MiB, so multiplying by the limit in MiB gives half the limit in bytes.
        const uint64_t threshold = (limit ? limit : 10) * 524288;
        {
            CLog log(CLog::Writer::Manual);
            if (limit)
                log.SetMaxFolderSize(limit);
            EXPECT_EQ(log.MaxFolderSize(), limit ? limit : 10);
            log.SetFolder(folder.Folder());
            int token = 0;
            for (int done = 0; done < lines;)
            {
                // One flush takes at most one buffer of records.
                for (int i = 0; i < 500 && done < lines; ++i, ++done)
                    Fill(log.AcquireRecord(&token), "INFO", message, &token);
                log.Flush();
            }
            const auto files = LogFiles(folder);
            // One file has been closed and the one after it is still open.
            ASSERT_EQ(files.size(), 2u);
            int closed = 0;
            for (const auto& f : files)
            {
                if (f.find(".last.") != std::string::npos)
                    continue;
                ++closed;
                const auto size = std::filesystem::file_size(folder.File(f));
                EXPECT_GT(size, threshold);
                // The file closes with the line that passes the threshold, so it can exceed it by
                // no more than about one line, well under 2000 bytes.
                EXPECT_LT(size, threshold + 2000u);
            }
            EXPECT_EQ(closed, 1);
        }
        // Counted after the logger has closed its last file; the extra two are the header lines of
        // the two files.
        EXPECT_EQ(Lines(AllLogText(folder)).size(), size_t(lines) + 2u);
    }
}

TEST_F(LogFolder, EmptyFolderStopsWritingAndClosesTheFile)
{
    CLog log(CLog::Writer::Manual);
    log.SetFolder(dir.Folder());
    int token = 0;
    Fill(log.AcquireRecord(&token), "INFO", "kept", &token);
    log.Flush();
    ASSERT_FALSE(log.CurrentFileName().empty());
    log.SetFolder("");
    // The file is closed by the change of folder itself, without waiting for a flush.
    EXPECT_TRUE(log.CurrentFileName().empty());
    Fill(log.AcquireRecord(&token), "INFO", "dropped", &token);
    log.Flush();
    const auto files = LogFiles(dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].find(".last."), std::string::npos);
    EXPECT_EQ(AllLogText(dir).find("dropped"), std::string::npos);
}

TEST_F(LogFolder, FolderRemovedUnderAnOpenFile)
{
    // Held by pointer so that the folder can be deleted while the logger still has its file open.
    auto folder = std::make_unique<ScratchDir>();
    {
        CLog log(CLog::Writer::Manual);
        log.SetFolder(folder->Folder());
        int token = 0;
        Fill(log.AcquireRecord(&token), "INFO", "written", &token);
        log.Flush();
        ASSERT_FALSE(log.CurrentFileName().empty());
        // Copied first, because the object that knows the path is destroyed on the next line.
        const std::string path = folder->Folder();
        folder.reset();
        // The open file is gone with its folder: the next line recreates the folder in a new file.
        Fill(log.AcquireRecord(&token), "INFO", "after the removal", &token);
        EXPECT_NO_THROW(log.Flush());
        EXPECT_NE(ReadFile(path + log.CurrentFileName()).find("after the removal"), std::string::npos);
        // Removes the recreated folder, which no ScratchDir owns any more, and makes the logger
        // close its file with the folder missing.
        std::filesystem::remove_all(path);
    } // closing can neither rename nor rewrite the filter in the vanished folder, and must not throw
}

TEST_F(LogFolder, OpenFileStaysInUseAfterFolderChange)
{
    ScratchDir other;
    {
        CLog log(CLog::Writer::Manual);
        log.SetFolder(dir.Folder());
        int token = 0;
        Fill(log.AcquireRecord(&token), "INFO", "first", &token);
        log.Flush();
        // A new folder applies to the next file opened and leaves the current one alone, unlike an
        // empty folder, which closes it.
        log.SetFolder(other.Folder());
        Fill(log.AcquireRecord(&token), "INFO", "second", &token);
        log.Flush();
    }
    // Both lines went to the file opened first, which was closed and renamed in its own folder.
    const std::string text = AllLogText(dir);
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    EXPECT_TRUE(LogFiles(other).empty());
}

TEST_F(LogFolder, FolderLockExcludesOtherHolders)
{
    // A separate open of the same folder, so the lock keeps it out even though both are in one
    // process.
    Qor::Platform::DirectoryLock probe;
    ASSERT_TRUE(probe.Open(dir.Folder()));
    {
        Qor::FolderLock lock(dir.Folder(), true);
        ASSERT_TRUE(lock.IsLocked());
        EXPECT_FALSE(probe.TryLock()); // another open of the folder, as another process would hold
        lock.Unlock();
        EXPECT_TRUE(probe.TryLock());
        // Must be released here, or the Lock call that follows would meet the probe's own lock.
        probe.Unlock();
        lock.Lock();
        EXPECT_FALSE(probe.TryLock());
    }
    EXPECT_TRUE(probe.TryLock()); // released on destruction
    // A missing folder is an error even when no lock is asked for at construction.
    EXPECT_THROW(Qor::FolderLock(dir.File("missing"), false), std::runtime_error);
}

TEST_F(LogFolder, ZeroLimitKeepsOnlyTheLatestLineAndSparesForeignFiles)
{
    // These names look close to log files but do not fit the pattern, so trimming must leave them
    // in place.
    WriteFile(dir.File("notes.tsv"), "the host's own table\n");
    WriteFile(dir.File("2020-01-01_00.00.00_1.tsv.bak"), "not a log file either\n");
    CLog log(CLog::Writer::Manual);
    // Zero is a real limit when it is set; the 0 in the rotation cases means that the setter is
    // not called.
    log.SetMaxFolderSize(0);
    log.SetFolder(dir.Folder());
    int token = 0;
    for (int i = 0; i < 3; ++i)
    {
        Fill(log.AcquireRecord(&token), "INFO", "line " + std::to_string(i), &token);
        log.Flush();
        EXPECT_TRUE(log.CurrentFileName().empty()); // every line closes its file
    }
    const auto files = LogFiles(dir);
    // Each of the three lines had a file of its own, and the earlier ones were trimmed away.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(ReadFile(dir.File(files[0])).find("line 2"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.File("notes.tsv")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("2020-01-01_00.00.00_1.tsv.bak")));
}

TEST_F(LogFolder, TrimmingRemovesOldestLogFilesUntilUnderLimit)
{
    // Two files of exactly 1 MiB bring the folder to its limit of 2 before the new line is
    // counted. Removing one drops it below, so trimming stops there.
    const std::string mib(1048576, 'x');
    WriteFile(dir.File("2020-01-01_00.00.00_1.tsv"), mib);
    WriteFile(dir.File("2020-01-01_00.00.01_2.tsv"), mib);
    CLog log(CLog::Writer::Manual);
    log.SetMaxFolderSize(2);
    log.SetFolder(dir.Folder());
    int token = 0;
    Fill(log.AcquireRecord(&token), "INFO", "new", &token);
    log.Flush();
    // 2 MiB reached the limit: the oldest file went, the next one stays.
    EXPECT_FALSE(std::filesystem::exists(dir.File("2020-01-01_00.00.00_1.tsv")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("2020-01-01_00.00.01_2.tsv")));
}

TEST_F(LogFolder, RecordBeingFilledIsWaitedForNotLost)
{
    CLog log(CLog::Writer::Manual);
    log.SetFolder(dir.Folder());
    int token = 0;
    LogRecord* reserved = log.AcquireRecord(&token);
    ASSERT_NE(reserved, nullptr);
    // Flushing on this thread would block for ever, since the slot it waits for is filled further
    // down by the same thread.
    std::thread flusher([&] { log.Flush(); });
    // The flush cannot finish while the slot is only reserved; filling it lets it through.
    std::this_thread::yield();
    // The test holds whichever thread gets ahead, as the yield only gives the flush a chance to
    // start. The line is 0 on purpose: that is a valid line number, so a reserved slot must be
    // marked by some other value.
    Fill(reserved, "INFO", "late fill", &token, 0);
    flusher.join();
    EXPECT_NE(AllLogText(dir).find("late fill"), std::string::npos);
}

TEST(LogFileNames, PatternAndRename)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 give 2024 and 03. The
    // trailing number is written without padding.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    const std::string name = CLog::MakeFileName(t, 87);
    EXPECT_EQ(name, "2024-03-05_14.07.09_87.last.tsv");
    EXPECT_TRUE(CLog::IsLogFileName(name));
    // The ".last" part is optional, so open and closed files are both recognised.
    EXPECT_TRUE(CLog::IsLogFileName("2024-03-05_14.07.09_0.tsv"));
    // The pattern must cover the whole name: a missing number, one of four digits, an extra ending
    // and an extra first character each rule a name out.
    for (const char* other : {"notes.tsv", "2024-03-05_14.07.09_.tsv", "2024-03-05_14.07.09_1234.tsv",
                              "2024-03-05_14.07.09_87.last.tsv.old", "x2024-03-05_14.07.09_87.tsv"})
        EXPECT_FALSE(CLog::IsLogFileName(other)) << other;
}

struct FilterCase
{
    const char* what;
    const char* text;
    bool valid;
    // Index of the map that should hold the entry, or -1 when the text is valid but lists nothing.
    int section;
    const char* entry;
    int32_t state;
};

TEST(SourceFilterFile, ParseRules)
{
    // Each separator moves on one section, so four of them put "$Qor" in section 3, stored without
    // its "$". A single leading dash is enough to separate. An entry before the first separator or
    // after a fifth makes the whole text invalid, not just that line.
    const FilterCase cases[] = {
        {"disabled kind", "#c\n----------\nERROR\n", true, 0, "ERROR", Qor::kSourceDisabled},
        {"marked component", "-\n-\n-\n-\n$Qor\n", true, 3, "Qor", Qor::kSourceMarked},
        {"any dash line separates", "-x\n--\nsrc/a.cpp\n", true, 1, "src/a.cpp", Qor::kSourceDisabled},
        {"last line without line feed", "----------\n----------\n----------\nvoid F()", true, 2, "void F()",
         Qor::kSourceDisabled},
        {"entry before first separator", "ERROR\n----------\n", false, 0, "", 0},
        {"entry after fourth section", "-\n-\n-\n-\n-\nQor\n", false, 0, "", 0},
        {"comments and blank lines only", "\n#x\n\n", true, -1, "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        const auto parsed = Qor::ParseSourceFilter(in);
        // Stops here on a mismatch, so the parsed result is not dereferenced when it is empty.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!c.valid || c.section < 0)
            continue;
        const auto& map = (*parsed)[c.section];
        ASSERT_EQ(map.count(c.entry), 1u);
        EXPECT_EQ(map.at(c.entry), c.state);
    }
}

TEST(SourceFilterFile, MergeRevertsUnlistedAndReportsChanges)
{
    Qor::SourceMaps maps;
    maps[0]["ERROR"] = Qor::kSourceDisabled;
    maps[0]["INFO"] = Qor::kSourceEnabled;
    Qor::SourceMaps parsed;
    // The result tells whether any state changed. Merging the same parsed maps a second time
    // therefore gives false.
    EXPECT_TRUE(Qor::MergeSourceFilter(maps, parsed)); // ERROR no longer listed: enabled again
    EXPECT_EQ(maps[0]["ERROR"], Qor::kSourceEnabled);
    EXPECT_FALSE(Qor::MergeSourceFilter(maps, parsed));
    // A source the maps have not met before is added with the state it has in the file.
    parsed[2]["void F()"] = Qor::kSourceDisabled;
    EXPECT_TRUE(Qor::MergeSourceFilter(maps, parsed));
    EXPECT_EQ(maps[2]["void F()"], Qor::kSourceDisabled);

    std::ostringstream out;
    Qor::WriteSourceFilter(out, maps);
    std::istringstream back(out.str());
    const auto reread = Qor::ParseSourceFilter(back);
    ASSERT_TRUE(reread.has_value());
    // INFO and ERROR are enabled, so they are written with "#" and the parser skips them. The
    // merge treats them as unlisted, which means enabled, so nothing changes.
    EXPECT_FALSE(Qor::MergeSourceFilter(maps, *reread)); // the written file reads back unchanged
}

} // namespace
