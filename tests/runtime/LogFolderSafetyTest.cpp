// Logger: a log folder other users can reach. What another user puts at the folder's names (links, named
// pipes, their own files), a folder they own or may write in, a lock they hold and texts that carry line
// feeds or terminal escapes lead nowhere else, never wait for ever, and never split a record.
#include "TestSupport.h"

#include "runtime/log/CLog.h"
#include "runtime/log/FolderLock.h"
#include "runtime/log/SourceFilter.h"
#include "runtime/platform/Files.h"
#include "runtime/util/OsUtils.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <future>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace RuntimeTest;
using Qor::CLog;

constexpr const char* kRefused = " is not used, since ";

void Log(CLog& log, const std::string& message, const char* location = "src/a.cpp")
{
    static int token = 0;
    Qor::LogRecord* r = log.AcquireRecord(&token);
    ASSERT_NE(r, nullptr);
    r->Fill("Qor", "INFO", "ns::F", location, 7, message, &token);
}

std::vector<std::string> LogFiles(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& n : FileNames(folder))
        if (CLog::IsLogFileName(n))
            out.push_back(n);
    return out;
}

std::string AllLogText(const std::string& folder)
{
    std::string text;
    for (const auto& n : LogFiles(folder))
        text += ReadFile(folder + n);
    return text;
}

// Another user's id, for folders and files that are not this user's; empty where this process cannot give
// a file away (it does not run as root).
std::optional<uid_t> OtherUser()
{
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

// A group this user's own group is not (the folder then is writable by its members).
gid_t OtherGroup()
{
    const passwd* user = ::getpwuid(::geteuid());
    return user && user->pw_gid == 65534 ? 65533 : 65534;
}

// Whether this user's own group has no other member (the folders made here belong to it).
bool GroupIsPrivate()
{
    const passwd* user = ::getpwuid(::geteuid());
    const group* own = user ? ::getgrgid(::getegid()) : nullptr;
    if (!own || user->pw_gid != ::getegid())
        return false;
    for (char** member = own->gr_mem; *member; ++member)
        if (std::string(*member) != user->pw_name)
            return false;
    return true;
}

// Runs step on a thread of its own; a step that does not end within a generous limit is a hang, and the
// test binary stops (the waiting thread cannot be stopped).
void WithoutHanging(const std::function<void()>& step, const char* what)
{
    auto done = std::async(std::launch::async, step);
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    {
        ADD_FAILURE() << what << " waits for ever";
        std::_Exit(1);
    }
    done.get();
}

// The log file names of the coming milliseconds, in both forms, as the logger makes them.
std::vector<std::string> ComingNames(int milliseconds)
{
    std::vector<std::string> names;
    const auto now = std::chrono::system_clock::now();
    for (int ms = 0; ms < milliseconds; ++ms)
    {
        const auto at = now + std::chrono::milliseconds(ms);
        const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
        std::tm calendar{};
        ::localtime_r(&seconds, &calendar);
        const int millisecond = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000);
        const std::string name = CLog::MakeFileName(calendar, millisecond);
        names.push_back(name);
        names.push_back(Qor::ReplaceAll(name, ".last.", "."));
    }
    return names;
}

// How the folder's group stands to its owner.
enum class Group
{
    Kept,    // as made: this user's own group, which no other user is in
    Another, // a group that is not this user's
};

struct RefusedFolderCase
{
    const char* what;
    bool otherOwner;
    Group group;
    mode_t mode;
    bool refused;
};

TEST(LogFolderOfOtherUsers, AFolderOthersMayWriteInOrOwnIsRefusedWithOneLine)
{
    const RefusedFolderCase cases[] = {
        {"this user's alone", false, Group::Kept, 0700, false},
        {"readable by all", false, Group::Kept, 0755, false},
        {"writable by this user's own group", false, Group::Kept, 0770, false},
        {"writable by another group", false, Group::Another, 0770, true},
        {"writable by everyone", false, Group::Kept, 0777, true},
        {"another user's", true, Group::Kept, 0755, true},
        {"another user's, writable by everyone", true, Group::Kept, 0777, true},
        {"sticky and writable by everyone", false, Group::Kept, 01777, false},
        {"another user's, sticky and writable by everyone", true, Group::Kept, 01777, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::optional<uid_t> other = OtherUser();
        if ((c.otherOwner || c.group == Group::Another) && !other)
            continue; // only root can give the folder away
        if (c.group == Group::Kept && (c.mode & S_IWGRP) != 0 && !c.refused && !GroupIsPrivate())
            continue; // this system shares the user's group with others
        ScratchDir dir;
        const std::string folder = dir.File("logs") + "/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.otherOwner || c.group == Group::Another)
        {
            ASSERT_EQ(::chown(folder.c_str(), c.otherOwner ? *other : static_cast<uid_t>(-1),
                              c.group == Group::Another ? OtherGroup() : static_cast<gid_t>(-1)),
                      0);
        }
        testing::internal::CaptureStderr();
        {
            CLog log(CLog::Writer::Manual);
            log.SetFolder(folder);
            for (int i = 0; i < 3; ++i)
            {
                Log(log, "line " + std::to_string(i));
                log.Flush();
            }
            log.ReloadSourceFilter();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.refused)
        {
            EXPECT_TRUE(FileNames(folder).empty()) << FileNames(folder).front();
            EXPECT_EQ(Lines(said).size(), 1u) << said;
            EXPECT_NE(said.find(kRefused), std::string::npos) << said;
            EXPECT_NE(said.find(folder), std::string::npos) << said;
        }
        else
        {
            EXPECT_EQ(said, "");
            EXPECT_NE(AllLogText(folder).find("line 2"), std::string::npos);
        }
    }
}

// A filter file in a sticky shared folder that another user made is theirs: it is neither read nor
// rewritten.
TEST(LogFolderOfOtherUsers, AnotherUsersFilterFileIsLeftAlone)
{
    const std::optional<uid_t> other = OtherUser();
    if (!other)
        GTEST_SKIP() << "only root can give a file away";
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.Folder().c_str(), 01777), 0);
    const std::string filter = dir.File(Qor::kSourceFilterFileName);
    const std::string planted = "----------\nINFO\n";
    WriteFile(filter, planted);
    ASSERT_EQ(::chown(filter.c_str(), *other, static_cast<gid_t>(-1)), 0);
    CLog log(CLog::Writer::Manual);
    log.SetFolder(dir.Folder());
    log.ReloadSourceFilter();
    EXPECT_EQ(log.Generation(), 1); // nothing was read
    Log(log, "written all the same");
    log.Flush();
    EXPECT_NE(AllLogText(dir.Folder()).find("written all the same"), std::string::npos);
    log.ReloadSourceFilter();
    EXPECT_EQ(ReadFile(filter), planted);
}

struct PlantedFilterCase
{
    const char* what;
    std::function<void(const std::string& at, const std::string& victim)> plant;
};

// What stands at the filter file's name other than a file of this user's is never followed, waited on, read
// whole or replaced.
TEST(LogFolderNames, TheFilterFileIsOnlyEverAFileOfThisUsersOwn)
{
    const PlantedFilterCase cases[] = {
        {"a link to a private file", [](const std::string& at, const std::string& victim)
         { ASSERT_EQ(::symlink(victim.c_str(), at.c_str()), 0); }},
        {"a dangling link", [](const std::string& at, const std::string& victim)
         { ASSERT_EQ(::symlink((victim + ".new").c_str(), at.c_str()), 0); }},
        {"a named pipe",
         [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
        {"a link to an endless device",
         [](const std::string& at, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", at.c_str()), 0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchDir dir, elsewhere;
        const std::string victim = elsewhere.File("private");
        WriteFile(victim, "the user's own words\n");
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        const std::string at = dir.File(Qor::kSourceFilterFileName);
        c.plant(at, victim);
        struct stat before
        {
        };
        ASSERT_EQ(::lstat(at.c_str(), &before), 0);
        WithoutHanging(
            [&]
            {
                CLog log(CLog::Writer::Manual);
                log.SetFolder(dir.Folder());
                Log(log, "a line");
                log.Flush();
                log.ReloadSourceFilter();
                EXPECT_EQ(log.Generation(), 1);
            },
            "the logger");
        EXPECT_EQ(ReadFile(victim), "the user's own words\n");
        EXPECT_FALSE(std::filesystem::exists(victim + ".new"));
        struct stat after
        {
        };
        ASSERT_EQ(::lstat(at.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino); // still what was planted
        EXPECT_NE(AllLogText(dir.Folder()).find("a line"), std::string::npos);
    }
}

// A filter file larger than any the logger needs is not read (nor held in memory whole).
TEST(LogFolderNames, AFilterFileBeyondItsLimitIsNotRead)
{
    ScratchDir dir;
    WriteFile(dir.File(Qor::kSourceFilterFileName),
              "----------\nINFO\n#" + std::string(CLog::kMaxSourceFilterBytes, 'x') + "\n");
    CLog log(CLog::Writer::Manual);
    log.SetFolder(dir.Folder());
    EXPECT_EQ(log.Generation(), 1);
    Log(log, "not filtered");
    log.Flush();
    EXPECT_NE(AllLogText(dir.Folder()).find("not filtered"), std::string::npos);
}

// Links (to a file of the user's, or dangling into a private folder) and named pipes at the names the next
// log files would take: each taken name is skipped, and the lines land in a file the logger made itself.
TEST(LogFolderNames, TakenLogFileNamesAreSkipped)
{
    ScratchDir dir, elsewhere;
    const std::string victim = elsewhere.File("startup");
    WriteFile(victim, "the user's own words\n");
    int planted = 0;
    // About a second and a half of names: more than the logger waits for a free name before it writes.
    for (const std::string& name : ComingNames(1500))
    {
        const std::string at = dir.File(name);
        if (std::filesystem::exists(std::filesystem::symlink_status(at)))
            continue;
        switch (planted++ % 3)
        {
        case 0:
            ASSERT_EQ(::symlink(victim.c_str(), at.c_str()), 0);
            break;
        case 1:
            ASSERT_EQ(::symlink(elsewhere.File("made-" + std::to_string(planted)).c_str(), at.c_str()), 0);
            break;
        default:
            ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
        }
    }
    const auto plantedNames = FileNames(dir.Folder());
    WithoutHanging(
        [&]
        {
            CLog log(CLog::Writer::Manual);
            log.SetFolder(dir.Folder());
            Log(log, "a line of the user's");
            log.Flush();
        },
        "opening a log file");
    EXPECT_EQ(ReadFile(victim), "the user's own words\n");
    EXPECT_EQ(FileNames(elsewhere.Folder()), std::vector<std::string>{"startup"});
    // The one file made is a regular file the planted names did not name.
    std::vector<std::string> made;
    for (const auto& name : LogFiles(dir.Folder()))
        if (!std::binary_search(plantedNames.begin(), plantedNames.end(), name))
            made.push_back(name);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File(made[0]))));
    EXPECT_NE(ReadFile(dir.File(made[0])).find("a line of the user's"), std::string::npos);
}

// Someone who may only open the folder holds its lock for good: the logger waits within its limit, says
// once that it does not use the folder, and every log call goes on.
TEST(LogFolderNames, ALockHeldForGoodIsWaitedForWithinALimit)
{
    ScratchDir dir;
    Qor::Platform::DirectoryLock holder;
    ASSERT_TRUE(holder.Open(dir.Folder()));
    ASSERT_TRUE(holder.TryLock());
    testing::internal::CaptureStderr();
    WithoutHanging(
        [&]
        {
            CLog log(CLog::Writer::Manual);
            log.SetFolder(dir.Folder());
            for (int i = 0; i < 3; ++i)
            {
                Log(log, "line " + std::to_string(i));
                log.Flush();
                log.ReloadSourceFilter();
            }
        },
        "the folder lock");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(said).size(), 1u) << said;
    EXPECT_NE(said.find(kRefused + std::string("its lock was held")), std::string::npos) << said;
    EXPECT_TRUE(FileNames(dir.Folder()).empty());
}

// Lines that cannot be written (the disk is full: here no file may grow at all) are said once on standard
// error, with the reason, and counted; no empty log file stays behind.
TEST(LogLines, LinesThatCannotBeWrittenAreSaidOnce)
{
    ScratchDir dir;
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The limit and the redirection stay in this child.
        ::dup2(said[1], STDERR_FILENO);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        const uint64_t before = CLog::LinesNotWritten();
        {
            CLog log(CLog::Writer::Manual);
            log.SetFolder(dir.Folder());
            for (int i = 0; i < 3; ++i)
            {
                Log(log, "line " + std::to_string(i));
                log.Flush();
            }
        }
        std::_Exit(CLog::LinesNotWritten() - before == 3 ? 0 : 1);
    }
    ::close(said[1]);
    std::string text;
    char block[4096];
    for (ssize_t n; (n = ::read(said[0], block, sizeof block)) > 0;)
        text.append(block, static_cast<size_t>(n));
    ::close(said[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not every line was counted";
    EXPECT_EQ(text, "vastel: log lines could not be written in the log folder " + dir.Folder() + ": " +
                        std::strerror(EFBIG) + "\n");
    EXPECT_TRUE(LogFiles(dir.Folder()).empty()) << "an empty log file stayed";
}

// Texts of a record (a capture's path, names from the capture, the player's words) cannot split it, forge a
// second record or act on a terminal: one record is one line of seven columns, with no raw control byte.
TEST(LogLines, EveryTextOfARecordIsEscaped)
{
    ScratchDir dir;
    CLog log(CLog::Writer::Manual);
    log.SetFolder(dir.Folder());
    Log(log,
        "opened x.capture\nsrc/b.cpp(1):\tns::G\tQor\tERROR\t0x1\t0.000000\tforged\x1b]0;title\x07\xC2\x9B\xFF",
        "src/a\nb.cpp");
    log.Flush();
    const auto lines = Lines(ReadFile(dir.File(log.CurrentFileName())));
    ASSERT_EQ(lines.size(), 2u); // the header and the one record
    EXPECT_EQ(lines[1].substr(0, lines[1].find('\t')), "src/a\\nb.cpp(7):");
    EXPECT_EQ(
        lines[1].substr(lines[1].rfind('\t') + 1),
        "opened x.capture\\nsrc/b.cpp(1):\\tns::G\\tQor\\tERROR\\t0x1\\t0.000000\\tforged\\u001b]0;title"
        "\\u0007\\u009b\\xff");
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '\t'), 6);
}

} // namespace
