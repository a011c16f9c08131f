// Tracing API: lazy initialisation from the environment, binding a collector, built-ins, error reports.
#include "runtime/platform/Library.h"
#include "runtime/tracing/Tracing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace Qor::Qtr;

// Drives the tracing API through its process-wide function cells, with the collector chosen by
// environment variables. The fixture restores variables, cells and error handler around each test,
// because all of that state outlives a single test. A test sets its variables first, then
// initialises through qtr_init_library or a cell's stub, and checks the cells, the state record
// and the errors collected in g_errors. Export reaches into a loaded collector to read what it was
// given.
struct Reported
{
    int code;
    std::string first;  // first text argument (library or variable name), "<null>" for null
    std::string second; // export name for code 2
};
// RecordError appends and Reset empties, so a test sees only the reports made since the last
// Reset.
std::vector<Reported> g_errors;

// The arguments arrive untyped, so the reads must follow the order and types that go with each
// code. Only kErrorExportMissing has a second string read; reading an argument that was not passed
// is undefined behaviour.
void RecordError(int code, va_list args)
{
    Reported r{code, "", ""};
    const char* first = va_arg(args, const char*);
    // std::string cannot be built from null, and the default-collector test needs to tell a null
    // name from an empty one.
    r.first = first ? first : "<null>";
    if (code == kErrorExportMissing)
        r.second = va_arg(args, const char*);
    g_errors.push_back(r);
}

class Tracing : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        // Finalises while the cells and state left by the test are still in place; Reset then
        // prepares them for the next one.
        qtr_fini_library();
        Reset();
    }
    // Runs before a test as well as after it, so tracing variables inherited from the calling
    // shell cannot change a result.
    static void Reset()
    {
        for (const char* v : {kLibraryVariable, kGroupsVariable, kLegacyVariable, kLegacyFullVariable})
            ::unsetenv(v);
        // Puts the stubs back, so the next call through a cell can initialise again from the
        // environment.
        RestoreInitialCells();
        qtr_set_error_handler(&RecordError);
        // Cleared last, so nothing reported during the steps above counts against the test.
        g_errors.clear();
    }
    // Call it only after initialisation has loaded the collector: the handle is given back before
    // returning, so the pointer is good only while something else keeps the library loaded.
    // Callers assert that the result is not null before using it.
    template <typename Fn> static Fn Export(const char* library, const char* name)
    {
        Qor::Platform::LibraryHandle h = Qor::Platform::LoadLibraryAbsolute(library);
        Fn fn = reinterpret_cast<Fn>(Qor::Platform::FindSymbol(h, name));
        Qor::Platform::FreeLibrary(h); // the collector keeps its own reference
        return fn;
    }
};

TEST_F(Tracing, WithoutVariablesStubsLeaveCellsNullAndBuiltinsWork)
{
    task_begin_cell.load()(nullptr, kNullId, kNullId, nullptr); // the stub initialises
    EXPECT_EQ(task_begin_cell.load(), nullptr);
    EXPECT_EQ(task_end_cell.load(), nullptr);
    EXPECT_EQ(get_timestamp_cell.load(), nullptr);
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(qtr_init_library(nullptr, kGroupAll), 0);

    // Names are interned: an equal name gives the same record, different letter case gives
    // another, and a null name gives null.
    qtr_domain* d = domain_createA_cell.load()("qor.internal.low-level");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->flags, 1);
    EXPECT_STREQ(d->nameA, "qor.internal.low-level");
    EXPECT_EQ(d->nameW, nullptr);
    EXPECT_EQ(domain_createA_cell.load()("qor.internal.low-level"), d);
    EXPECT_NE(domain_createA_cell.load()("Qor.Internal.Low-Level"), d);
    EXPECT_EQ(domain_createA_cell.load()(nullptr), nullptr);
    qtr_domain* w = domain_createW_cell.load()(L"wide");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(domain_createW_cell.load()(L"wide"), w);

    qtr_string_handle* h = string_handle_createA_cell.load()("vastel::DX12APICall::DX12APICall");
    EXPECT_EQ(string_handle_createA_cell.load()("vastel::DX12APICall::DX12APICall"), h);

    // A counter is identified by name, domain and type together. The plain call makes type 1, so
    // the typed call with 1 finds the same record, while type 2 or a domain gives a different one.
    qtr_counter* c = counter_createA_cell.load()("draws", nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, 1);
    EXPECT_EQ(counter_create_typedA_cell.load()("draws", nullptr, 1), c);
    EXPECT_NE(counter_create_typedA_cell.load()("draws", nullptr, 2), c);
    EXPECT_NE(counter_createA_cell.load()("draws", "domain"), c);
    EXPECT_EQ(counter_createA_cell.load()("draws", "domain"), counter_createA_cell.load()("draws", "domain"));

    pause_cell.load()();
    EXPECT_EQ(GlobalState().collectionState, 1);
    resume_cell.load()();
    EXPECT_EQ(GlobalState().collectionState, 0);
}

TEST_F(Tracing, StateRecordIdentifiesItself)
{
    const qtr_global& g = GlobalState();
    const uint8_t id[8] = {0xED, 0xAB, 0xAB, 0xEC, 0x0D, 0xEE, 0xDA, 0x30};
    EXPECT_EQ(std::memcmp(g.identification, id, 8), 0);
    EXPECT_EQ(g.versionMajor, 3);
    EXPECT_EQ(g.versionBuild, 20151119);
    ASSERT_NE(g.apiList, nullptr);
    size_t entries = 0;
    // The list ends at the entry with a null name. The count is exact, so adding or removing an
    // entry means changing the number below.
    for (const qtr_api_entry* e = g.apiList; e->name; ++e)
        ++entries;
    EXPECT_EQ(entries, 166u);
}

TEST_F(Tracing, GroupsVariableBindsTheCollectorsExports)
{
    ::setenv(kLibraryVariable, VTEST_COLLECTOR_MIN_PATH, 1);
    ::setenv(kGroupsVariable, "structure", 1);
    EXPECT_EQ(qtr_init_library(nullptr, kGroupAll), 1);
    ASSERT_NE(task_begin_cell.load(), nullptr);
    EXPECT_NE(api_version_cell.load(), nullptr); // the collector's version export is an entry too
    // An entry the collector does not export ends up null rather than keeping its stub, so code
    // calling through a cell must test it first.
    EXPECT_EQ(task_end_cell.load(), nullptr);
    EXPECT_EQ(frame_begin_cell.load(), nullptr);

    // Every other entry of structure, counter, frame, stitch and heap (and of the all-groups entries) is
    // reported missing; the built-ins stay in place.
    EXPECT_EQ(g_errors.size(), 79u);
    for (const auto& e : g_errors)
    {
        EXPECT_EQ(e.code, kErrorExportMissing);
        EXPECT_EQ(e.first, VTEST_COLLECTOR_MIN_PATH);
    }
    EXPECT_NE(domain_createA_cell.load(), nullptr);

    auto begins = Export<int (*)()>(VTEST_COLLECTOR_MIN_PATH, "CollectorTaskBegins");
    ASSERT_NE(begins, nullptr);
    // The count lives in the collector library and may already be above zero, so only the
    // difference is checked.
    const int before = begins();
    static TaskSite site{"qor.internal.low-level", "vastel::DX12APICall::DX12APICall"};
    {
        ScopedTask task(site); // task_end stays unbound: nothing to call at the end
    }
    EXPECT_EQ(begins(), before + 1);
}

struct GroupsCase
{
    const char* groups;     // null: unset
    const char* legacy;     // value of the first legacy switch, null: unset
    const char* legacyFull; // value of the second legacy switch, null: unset
    uint32_t expected;
};

TEST_F(Tracing, GroupsFromEnvironment)
{
    // Declared outside the table because the case keeps only its c_str() pointer.
    const std::string longToken(300, 'a');
    // An unset variable gives 0, but any accepted value, even an empty one, brings 0xF00.
    // Separators may repeat: " ;;sync,, mark ;" adds 0x18 and gives 0xF18. Names are
    // case-sensitive, so "Sync" adds nothing. The groups variable wins over the legacy switches,
    // and the first switch wins over the second: "1" in both gives 0x1E, not 0x203E. An empty
    // second switch still counts as set.
    const GroupsCase cases[] = {
        {nullptr, nullptr, nullptr, 0},
        {"", nullptr, nullptr, 0xF00},
        {" ;;sync,, mark ;", nullptr, nullptr, 0x18 | 0xF00},
        {"Sync", nullptr, nullptr, 0xF00},
        {"all", nullptr, nullptr, 0xFFFFFFFF},
        {longToken.c_str(), nullptr, nullptr, 0xF00},
        {"heap", "1", nullptr, 0xF00},
        {nullptr, "1", "1", 0x1E},
        {nullptr, nullptr, "", 0x203E},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.groups ? c.groups : "<unset>");
        // Null values in a case are simply not set, so variables from the previous case have to be
        // removed here.
        Reset();
        const std::pair<const char*, const char*> vars[] = {
            {kGroupsVariable, c.groups}, {kLegacyVariable, c.legacy}, {kLegacyFullVariable, c.legacyFull}};
        for (const auto& [name, value] : vars)
            if (value)
                ::setenv(name, value, 1);
        EXPECT_EQ(GroupsFromEnvironment(), c.expected);
        EXPECT_TRUE(g_errors.empty());
    }
}

TEST_F(Tracing, LibraryWithoutGroupsBindsNothing)
{
    ::setenv(kLibraryVariable, VTEST_COLLECTOR_MIN_PATH, 1);
    // Naming a library is not enough: with no groups chosen nothing is bound, and the skipped
    // library is not an error.
    EXPECT_EQ(qtr_init_library(nullptr, kGroupAll), 0);
    EXPECT_EQ(task_begin_cell.load(), nullptr);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(Tracing, CollectorWithInitTakesOverAndIsFinalised)
{
    ::setenv(kLibraryVariable, VTEST_COLLECTOR_INIT_PATH, 1);
    ::setenv(kGroupsVariable, "mark", 1);
    // The variable asks for mark only, yet the collector must receive both groups of this
    // argument.
    qtr_init_library(nullptr, kGroupMark | kGroupSync);
    auto state = Export<void* (*)()>(VTEST_COLLECTOR_INIT_PATH, "CollectorState");
    auto groups = Export<uint32_t (*)()>(VTEST_COLLECTOR_INIT_PATH, "CollectorGroups");
    auto finis = Export<int (*)()>(VTEST_COLLECTOR_INIT_PATH, "CollectorFinis");
    ASSERT_TRUE(state && groups && finis);
    // The collector gets the address of the live record, not a copy.
    EXPECT_EQ(state(), &GlobalState());
    EXPECT_EQ(groups(), kGroupMark | kGroupSync);
    const int before = finis();
    // TearDown finalises again, so a second call has to be allowed.
    qtr_fini_library();
    EXPECT_EQ(finis(), before + 1);
    EXPECT_EQ(GlobalState().initialised, 0);
    EXPECT_EQ(task_begin_cell.load(), nullptr); // back to null implementations
}

TEST_F(Tracing, UnloadableCollectorIsReported)
{
    ::setenv(kLibraryVariable, "/nonexistent/folder/collector.so", 1);
    EXPECT_EQ(qtr_init_library(nullptr, kGroupAll), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, kErrorLibraryNotLoaded);
    EXPECT_EQ(g_errors[0].first, "/nonexistent/folder/collector.so");
    // A failed load costs only the collector; the built-in functions go on working.
    EXPECT_EQ(domain_createA_cell.load()("still works")->flags, 1);
}

// The default collector name is looked for next to the executable only, never on the search path.
TEST_F(Tracing, DefaultCollectorComesFromExecutableFolder)
{
    ::setenv(kGroupsVariable, "sync", 1);
    EXPECT_EQ(qtr_init_library(nullptr, kGroupAll), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, kErrorLibraryNotLoaded);
    // No library variable is set, so the report carries a null name.
    EXPECT_EQ(g_errors[0].first, "<null>");
}

TEST_F(Tracing, TooLongValueCountsAsUnset)
{
    ::setenv(kGroupsVariable, std::string(5000, 'x').c_str(), 1);
    // The result is 0, not the 0xF00 that an accepted value brings. A 300-character value is still
    // accepted in the test above; 5000 characters are not.
    EXPECT_EQ(GroupsFromEnvironment(), 0u);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, kErrorEnvTooLong);
    EXPECT_EQ(g_errors[0].first, kGroupsVariable);
}

} // namespace
