// The process-wide logger: host factory resolution, sinks, log calls from many threads, the live filter.
#include "TestSupport.h"

#include "runtime/log/CLog.h"
#include "runtime/log/Log.h"
#include "runtime/util/OsUtils.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <future>
#include <memory>
#include <set>
#include <thread>

// The test executable plays the host: it exports the singleton factory (linked with -rdynamic).
extern "C" __attribute__((visibility("default"))) void*
StaticSingletonFactory(const char* name, Qor::SingletonCreator creator, Qor::SingletonDeleter deleter)
{
    // Only forwards, so what a lookup through the exported symbol yields is decided by the
    // singletons a test has put in HostSingletons.
    return RuntimeTest::HostSingletons::Factory(name, creator, deleter);
}

// Outside the anonymous namespace, so that the qualified name is the same for every compiler.
namespace logsite
{
// Two call sites in one function, one of them inside a lambda. Both messages contain " call ",
// which the filter test searches for, so keep that word when changing the texts.
void LogTwice(int n)
{
    QOR_LOG("INFO", "first call " + std::to_string(n));
    // The compiler gives the lambda a signature of its own, such as
    // logsite::LogTwice(int)::<lambda()>; it has to be reduced to the enclosing function's name.
    auto inner = [&] { QOR_LOG("INFO", "second call " + std::to_string(n)); };
    inner();
}

// Serves as a marker. It is a separate function, so its token stays usable when another function
// is switched off, and its line in the folder shows that the writer has got past the calls before
// it.
void LogOther()
{
    QOR_LOG("INFO", "other function");
}
} // namespace logsite

namespace
{

using namespace RuntimeTest;

// True when one of the folder's files holds the text (false while the folder is missing).
bool FolderHolds(const std::string& folder, const std::string& text)
{
    // Lets a test poll with WaitUntil while the folder is removed and made again.
    if (!std::filesystem::is_directory(folder))
        return false;
    // Name is appended directly, so the folder has to end with a slash. Every file is searched,
    // the filter file as well as the logs.
    for (const auto& name : FileNames(folder))
        if (ReadFile(folder + name).find(text) != std::string::npos)
            return true;
    return false;
}

TEST(LogSites, FunctionColumnIsTheQualifiedName)
{
    // Signatures as different compilers spell them. Return types and parameter lists go, even with
    // spaces and commas inside template brackets; lambda and anonymous class suffixes fall back to
    // the enclosing function; the brackets of operator<, operator<<= and operator() belong to the
    // name and must stay.
    const struct
    {
        const char* signature;
        const char* name;
    } cases[] = {
        {"void logOne(int)", "logOne"},
        {"int vastel::FrameDataLoader::Load(const std::string&, bool)", "vastel::FrameDataLoader::Load"},
        {"Qor::CLog::CLog(Writer)", "Qor::CLog::CLog"},
        {"static Qor::CLogInterface& Qor::CLogInterface::GetInstance()", "Qor::CLogInterface::GetInstance"},
        {"const std::map<int, std::pair<int, int> >& ns::Table<T>::Rows() const [with T = int]",
         "ns::Table<T>::Rows"},
        {"void ns::F()::<lambda(int)>", "ns::F"},
        {"auto ns::F()::(anonymous class)::operator()(int) const", "ns::F"},
        {"void (anonymous namespace)::Hex(uint64_t)", "(anonymous namespace)::Hex"},
        {"void {anonymous}::Hex(uint64_t)", "{anonymous}::Hex"},
        {"bool ns::Id::operator<(const ns::Id&) const", "ns::Id::operator<"},
        {"void ns::Functor::operator()(int)", "ns::Functor::operator()"},
        {"ns::Id& ns::Id::operator<<=(int)", "ns::Id::operator<<="},
        {"int main(int, char**)", "main"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Qor::QualifiedFunctionName(c.signature), c.name) << c.signature;
}

TEST(LogSites, EveryCallOfAFunctionSharesItsNameAndToken)
{
    ScopedHostFactory host;
    RecordingSink sink;
    // The singleton is the list's head pointer, not a sink, so the address of head is registered.
    // Both head and sink have to live for as long as calls may reach them.
    Qor::IConsoleLogger* head = &sink;
    HostSingletons::Current().Put(Qor::kConsoleLoggersSingletonName, &head);
    logsite::LogTwice(1);
    // Neither Wake nor a wait is needed: a sink has the message by the time the log call returns.
    const auto entries = sink.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].function, "logsite::LogTwice");
    EXPECT_EQ(entries[1].function, "logsite::LogTwice");
    // Addresses are compared, not values: both spellings must lead to the same int, or switching
    // the function off would leave the lambda's call site on.
    EXPECT_EQ(&Qor::RegisterLogFunction("void logsite::LogTwice(int)").token,
              &Qor::RegisterLogFunction("logsite::LogTwice(int)::<lambda()>").token);
}

TEST(LogSites, FilterFileSwitchesAFunctionOffByItsName)
{
    ScratchDir dir;
    ScopedHostFactory host;
    // A cast to a reference throws std::bad_cast if the lookup gave the no-op logger, so the test
    // cannot go on without a real one.
    auto& log = dynamic_cast<Qor::CLog&>(Qor::CLogInterface::GetInstance());
    // Sections: kinds, locations, functions, components.
    WriteFile(dir.File("disabled.lgs"), "-\n-\n-\nlogsite::LogTwice\n-\n");
    log.SetFolder(dir.Folder());
    // Bound by reference, since the writer thread changes this very int; a copy would never show
    // the suppression. For the same reason it is read below through atomic_ref.
    int& token = Qor::RegisterLogFunction("void logsite::LogTwice(int)").token;
    logsite::LogTwice(1);
    log.Wake();
    // The writer meets the disabled function and suppresses it: both of its call sites at once.
    ASSERT_TRUE(WaitUntil([&] { return std::atomic_ref<int>(token).load() == log.Generation(); }));
    // The token now equals the generation, so these calls get no record at all, while the first
    // pair was dropped by the writer.
    logsite::LogTwice(2);
    logsite::LogOther();
    log.Wake();
    // The tab ties the match to the start of the message column.
    ASSERT_TRUE(WaitUntil([&] { return FolderHolds(dir.Folder(), "\tother function"); }));
    for (const auto& name : FileNames(dir.Folder()))
        EXPECT_EQ(ReadFile(dir.File(name)).find(" call "), std::string::npos) << name;
}

TEST(Logger, HostExportIsFoundInTheExecutable)
{
    EXPECT_EQ(Qor::LogSingletons::FindHostFactory(), &StaticSingletonFactory);
}

// One call site, so all workers share one token. Worker and index make each text unique, as in
// "worker 3 record 199", which lets the test tell lost from doubled records.
void LogFrom(int worker, int index)
{
    QOR_LOG("INFO", "worker " + std::to_string(worker) + " record " + std::to_string(index));
}

std::string Demangle(const char* name)
{
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer that the caller must release with free, or null on
    // failure, for which unique_ptr calls no deleter.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 ? text.get() : name;
}

TEST(Logger, SingletonKeysAreTheReadableTypeNames)
{
    // Host and logger meet through these strings alone, so renaming either type or moving it to
    // another namespace means changing its key too. The second key is that of the pointer type,
    // with the asterisk.
    EXPECT_EQ(Demangle(typeid(Qor::CLog).name()), Qor::kLoggerSingletonName);
    EXPECT_EQ(Demangle(typeid(Qor::IConsoleLogger*).name()), Qor::kConsoleLoggersSingletonName);
}

TEST(Logger, WithoutHostFactoryEveryCallIsANoOp)
{
    ScopedHostFactory noFactory(false);
    Qor::CLogInterface& first = Qor::CLogInterface::GetInstance();
    EXPECT_EQ(&first, &Qor::CLogInterface::GetInstance());
    EXPECT_EQ(dynamic_cast<Qor::CLog*>(&first), nullptr);
    int token = 0;
    // Null is the normal answer here, so whoever acquires a record has to check it before filling
    // it.
    EXPECT_EQ(first.AcquireRecord(&token), nullptr);
    EXPECT_FALSE(first.RegisterSource("Qor", "ERROR", "f", "l"));
    EXPECT_EQ(Qor::GetConsoleLoggers(), nullptr);
    QOR_LOG_ERROR("goes nowhere");
}

TEST(Logger, HostFactoryGivesSharedLoggerAndSinks)
{
    ScopedHostFactory host;
    // Declared before first, and so destroyed after it, because first points to it through m_next.
    RecordingSink second;
    RecordingSink first;
    first.m_next = &second;
    Qor::IConsoleLogger* head = &first;
    HostSingletons::Current().Put(Qor::kConsoleLoggersSingletonName, &head);

    auto* log = dynamic_cast<Qor::CLog*>(&Qor::CLogInterface::GetInstance());
    ASSERT_NE(log, nullptr);
    // Without a creator this is a plain lookup; finding the same object shows that the logger was
    // stored in the host's table under its key.
    EXPECT_EQ(HostSingletons::Factory(Qor::kLoggerSingletonName, nullptr, nullptr), log);
    QOR_LOG_ERROR("to every sink");
    for (RecordingSink* sink : {&first, &second})
    {
        const auto entries = sink->Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].component, "Qor");
        EXPECT_EQ(entries[0].kind, "ERROR");
        EXPECT_EQ(entries[0].message, "to every sink");
        // Searched as a part of the name, since GoogleTest builds the enclosing class name from
        // suite and test name.
        EXPECT_NE(entries[0].function.find("HostFactoryGivesSharedLoggerAndSinks"), std::string::npos);
        EXPECT_NE(entries[0].location.find("LoggerTest.cpp"), std::string::npos);
        EXPECT_GT(entries[0].line, 0);
    }
}

TEST(Logger, SuppressedCallStillReachesSinksButBuildsNothingWithoutThem)
{
    ScopedHostFactory host;
    auto& log = dynamic_cast<Qor::CLog&>(Qor::CLogInterface::GetInstance());
    int token = log.Generation(); // as the writer leaves it for a disabled source
    int built = 0;
    // Counts how often the macro evaluates its message argument, which it must do only when
    // someone will receive the text.
    auto message = [&]
    {
        ++built;
        return std::string("expensive");
    };
    QOR_LOG_WITH_TOKEN(token, "ERROR", message());
    EXPECT_EQ(built, 0); // no sink and a suppressed function: the message is never built
    EXPECT_EQ(log.AcquireRecord(&token), nullptr);

    RecordingSink sink;
    Qor::IConsoleLogger* head = &sink;
    HostSingletons::Current().Put(Qor::kConsoleLoggersSingletonName, &head);
    Qor::LogSingletons::ResolveFromHost(); // sinks are looked up again
    // The token is still suppressed, so this message is built for the sink alone: built goes from
    // 0 to 1.
    QOR_LOG_WITH_TOKEN(token, "ERROR", message());
    EXPECT_EQ(built, 1);
    ASSERT_EQ(sink.Entries().size(), 1u);
    EXPECT_EQ(sink.Entries()[0].message, "expensive");
}

TEST(Logger, RecordsFromSeveralThreadsReachTheFolder)
{
    ScratchDir dir;
    ScopedHostFactory host;
    auto& log = dynamic_cast<Qor::CLog&>(Qor::CLogInterface::GetInstance());
    log.SetFolder(dir.Folder());
    constexpr int kWorkers = 4, kRecords = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(
            [w]
            {
                for (int i = 0; i < kRecords; ++i)
                    LogFrom(w, i);
            });
    for (auto& t : workers)
        t.join();
    // Woken after the joins, when every record has been handed over.
    log.Wake();

    std::vector<std::string> lines;
    const bool all = WaitUntil(
        [&]
        {
            // Each poll reads all files from the start, so lines kept from the round before would
            // be counted twice.
            lines.clear();
            for (const auto& name : FileNames(dir.Folder()))
                if (Qor::CLog::IsLogFileName(name))
                    for (auto& l : Lines(ReadFile(dir.File(name))))
                        if (l.find("\tworker ") != std::string::npos)
                            lines.push_back(l);
            // 4 workers with 200 records each make 800 lines, possibly spread over several log
            // files.
            return lines.size() == kWorkers * kRecords;
        });
    ASSERT_TRUE(all) << lines.size() << " lines";
    std::set<std::string> threads, messages;
    for (const auto& l : lines)
    {
        const auto cols = [&]
        {
            // Splits at tabs: column 2 is the component, 3 the kind, 4 the thread and 6 the
            // message. getline yields no field after a trailing tab, so an empty message would
            // give six columns.
            std::vector<std::string> c;
            std::istringstream in(l);
            std::string col;
            while (std::getline(in, col, '\t'))
                c.push_back(col);
            return c;
        }();
        ASSERT_EQ(cols.size(), 7u) << l;
        EXPECT_EQ(cols[2], "Qor");
        EXPECT_EQ(cols[3], "INFO");
        threads.insert(cols[4]);
        messages.insert(cols[6]);
    }
    EXPECT_EQ(threads.size(), size_t(kWorkers));
    // The line count alone would miss one lost record made up for by a doubled one; 800 different
    // texts among 800 lines rule that out.
    EXPECT_EQ(messages.size(), size_t(kWorkers * kRecords)); // none lost, none doubled
}

TEST(Logger, WriterPicksUpFilterEditsOnItsOwn)
{
    ScratchDir dir;
    ScopedHostFactory host;
    auto& log = dynamic_cast<Qor::CLog&>(Qor::CLogInterface::GetInstance());
    log.SetFolder(dir.Folder());
    QOR_LOG("NOISE", "before");
    log.Wake();
    // The writer rewrites the filter file with every source it has seen, commented out.
    ASSERT_TRUE(
        WaitUntil([&] { return ReadFile(dir.File("disabled.lgs")).find("#NOISE\n") != std::string::npos; }));
    // Taken before the edit. Read afterwards, it might already be the new generation, and the wait
    // below would then run out.
    const int generation = log.Generation();
    WriteFile(dir.File("disabled.lgs"), "----------\nNOISE\n");
    ASSERT_TRUE(WaitUntil([&] { return log.Generation() > generation; }));
    // The token does not carry the new generation yet, so this call can still get a record; the
    // writer has to drop it by its kind.
    QOR_LOG("NOISE", "after the edit");
    // From another function: this one's calls share the token that the disabled kind has just set.
    logsite::LogOther();
    log.Wake();
    ASSERT_TRUE(WaitUntil([&] { return FolderHolds(dir.Folder(), "\tother function"); }));
    for (const auto& name : FileNames(dir.Folder()))
        EXPECT_EQ(ReadFile(dir.File(name)).find("after the edit"), std::string::npos) << name;
}

void LogTo(Qor::CLog& log, const std::string& message)
{
    int token = 0;
    // A null record drops the message silently; callers notice only when their wait for the text
    // runs out.
    if (Qor::LogRecord* r = log.AcquireRecord(&token))
        r->Fill("Qor", "INFO", "f", "l", 1, message, &token);
    log.Wake();
}

TEST(Logger, WriterThreadIsNamedAndOutlivesItsFolder)
{
    // Held by pointer so that the folder can be removed in the middle of the test; its path is
    // copied because it is needed after that.
    auto dir = std::make_unique<ScratchDir>();
    const std::string folder = dir->Folder();
    Qor::CLog log;
    // Linux shows a thread's name here, followed by a line feed. It is polled, since the new
    // thread may not have its name yet.
    const std::string comm = "/proc/self/task/" + std::to_string(log.ThreadId()) + "/comm";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(comm) == "Logger\n"; }));
    log.SetFolder(folder);
    LogTo(log, "before the removal");
    ASSERT_TRUE(WaitUntil([&] { return FolderHolds(folder, "before the removal"); }));

    // A host's "clear logs" removes the folder; the writer waits out a filter reload without it.
    dir.reset();
    // A higher count than this one proves that the writer completed a round while the folder was
    // missing.
    const uint64_t rounds = log.IdleRounds();
    ASSERT_TRUE(WaitUntil([&] { return log.IdleRounds() > rounds; }));
    EXPECT_TRUE(log.WriterRunning());
    LogTo(log, "after the removal");
    ASSERT_TRUE(WaitUntil([&] { return FolderHolds(folder, "after the removal"); }));

    // Removed again and given back by the host: still one running writer, and the lines keep coming.
    std::filesystem::remove_all(folder);
    log.SetFolder(folder);
    EXPECT_TRUE(log.WriterRunning());
    LogTo(log, "after the folder came back");
    ASSERT_TRUE(WaitUntil([&] { return FolderHolds(folder, "after the folder came back"); }));
    EXPECT_FALSE(log.WriterStopped());
    // The ScratchDir is already gone, so the test itself has to remove the folder that was made
    // again.
    std::filesystem::remove_all(folder);
}

// A host that names the folder from inside its factory (as the inspector does), with a folder that cannot
// be made at that moment: the logger logs the failure there, and that must not wait on the lookup that is
// calling the factory.
std::string g_folderThatCannotBeMade;

void* FactoryNamingTheFolder(const char* name, Qor::SingletonCreator creator, Qor::SingletonDeleter deleter)
{
    void* object = HostSingletons::Factory(name, creator, deleter);
    // Acts only on a lookup that may create the logger; lookups of the sinks or without a creator
    // pass through unchanged.
    if (object && creator && std::string(name) == Qor::kLoggerSingletonName)
        static_cast<Qor::CLogInterface*>(object)->SetFolder(g_folderThatCannotBeMade);
    return object;
}

TEST(Logger, NamingTheFolderInsideTheFactoryNeverWaitsOnTheLookup)
{
    ScratchDir dir;
    WriteFile(dir.File("file"), "x");
    // A path below a regular file cannot be made, whatever rights the process has, so the failure
    // also occurs as root.
    g_folderThatCannotBeMade = dir.File("file/logs");
    ScopedHostFactory host;
    // Comes after ScopedHostFactory so that this factory is the one in use when the lookup starts.
    Qor::LogSingletons::ResolveWith(&FactoryNamingTheFolder);
    // Runs on another thread so that a deadlock shows as a timeout. Returning from the test would
    // not help then, as the future's destructor waits for the thread too; hence _Exit.
    auto resolved = std::async(std::launch::async, [] { return &Qor::CLogInterface::GetInstance(); });
    if (resolved.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the lookup waits for ever on itself";
        std::_Exit(1); // the waiting thread cannot be stopped
    }
    auto* log = dynamic_cast<Qor::CLog*>(resolved.get());
    ASSERT_NE(log, nullptr);
    // The name is kept, with a slash added, even though the folder could not be made.
    EXPECT_EQ(log->Folder(), g_folderThatCannotBeMade + "/");
    EXPECT_EQ(&Qor::CLogInterface::GetInstance(), log); // resolved once, for every later call
}

TEST(Logger, MakeDirectoryFailureIsLoggedAsAlert)
{
    ScratchDir dir;
    ScopedHostFactory host;
    RecordingSink sink;
    Qor::IConsoleLogger* head = &sink;
    HostSingletons::Current().Put(Qor::kConsoleLoggersSingletonName, &head);
    WriteFile(dir.File("file"), "x");

    EXPECT_TRUE(OS_UTILS::MakeDirectory(dir.File("file"))); // exists, even though it is no folder
    EXPECT_TRUE(OS_UTILS::MakeDirectory(dir.File("one/two/three")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("one/two/three")));
    EXPECT_TRUE(sink.Entries().empty());

    // The parent is a regular file, so creation fails, and the failure is both returned and logged
    // once.
    EXPECT_FALSE(OS_UTILS::MakeDirectory(dir.File("file/sub")));
    const auto entries = sink.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, "ERROR");
    const std::string expected =
        "::internal::unconditional_alert(): Failed to create directory: " + (dir.File("file/sub")) +
        " Error occurred: ";
    // rfind from position 0 tests for a prefix; the system's reason that follows varies, so the
    // next check only asks that there is one.
    EXPECT_EQ(entries[0].message.rfind(expected, 0), 0u) << entries[0].message;
    EXPECT_GT(entries[0].message.size(), expected.size());
}

} // namespace
