// The tracing-notification API: table, cells, initialising stubs, built-ins, collector loading.
#include "runtime/tracing/Tracing.h"

#include "runtime/dynlib/DynamicLibrary.h"
#include "runtime/platform/Library.h"
#include "runtime/platform/Paths.h"
#include "runtime/platform/Threads.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace Qor::Qtr
{
namespace
{

// The result of a stub that has nothing to forward to: a null pointer, 0, or nothing at all for
// void. The compile-time test lets one stub macro serve every return type.
template <typename R> R Zero()
{
    if constexpr (!std::is_void_v<R>)
        return R{};
}

const char* s_collectorPath = nullptr;

} // namespace

// Stubs and built-ins, then the cells (each starts at its stub or built-in), then the table.
#define QTR_STUB(groups, ret, name, exportName, params, args) ret name##_init params;
#define QTR_BUILTIN(groups, ret, name, params) ret name##_builtin params;
// The same list is expanded several times in this code with different meanings of QTR_STUB and
// QTR_BUILTIN. The functions must be declared first, because the cells and the table take their
// addresses.
QTR_ALL_APIS
#undef QTR_STUB
#undef QTR_BUILTIN

#define QTR_STUB(groups, ret, name, exportName, params, args)                                                \
    std::atomic<name##_fn> name##_cell{&name##_init};
#define QTR_BUILTIN(groups, ret, name, params) std::atomic<name##_fn> name##_cell{&name##_builtin};
QTR_ALL_APIS
#undef QTR_STUB
#undef QTR_BUILTIN

// The table hands each cell to the collector as a pointer's storage.
static_assert(sizeof(std::atomic<void (*)()>) == sizeof(void*) &&
              std::atomic<void (*)()>::is_always_lock_free);

namespace
{

// The last pointer is the entry's fallback. A stub falls back to null, so callers must test its
// cell before calling, while a built-in falls back to itself and goes on working without a
// collector.
#define QTR_STUB(groups, ret, name, exportName, params, args)                                                \
    {"__qtr_" exportName, reinterpret_cast<void**>(&name##_cell), reinterpret_cast<void*>(&name##_init),     \
     nullptr, groups},
#define QTR_BUILTIN(groups, ret, name, params)                                                               \
    {"__qtr_" #name, reinterpret_cast<void**>(&name##_cell), reinterpret_cast<void*>(&name##_builtin),       \
     reinterpret_cast<void*>(&name##_builtin), groups},
// The entry with a null name ends the table; the loops over it stop there instead of using a
// count.
qtr_api_entry s_apiTable[] = {QTR_ALL_APIS{nullptr, nullptr, nullptr, nullptr, 0}};
#undef QTR_STUB
#undef QTR_BUILTIN

// Each table entry's cell read and written atomically, by the entry's position.
struct CellAccess
{
    // The cells are atomics of different function types, so no single pointer type can reach them
    // all. Each pair of functions casts to and from void* for its own cell.
    void (*store)(void* value);
    void* (*load)();
};
#define QTR_CELL_ACCESS(name)                                                                                \
    {[](void* value) { name##_cell.store(reinterpret_cast<name##_fn>(value)); },                             \
     [] { return reinterpret_cast<void*>(name##_cell.load()); }},
#define QTR_STUB(groups, ret, name, exportName, params, args) QTR_CELL_ACCESS(name)
#define QTR_BUILTIN(groups, ret, name, params) QTR_CELL_ACCESS(name)
// Built from the same list as s_apiTable, so position n in both means the same entry. SetCell and
// Cell depend on that.
constexpr CellAccess s_cellAccess[] = {QTR_ALL_APIS};
#undef QTR_STUB
#undef QTR_BUILTIN
#undef QTR_CELL_ACCESS
// The one extra element is the table's terminator, which has no cell.
static_assert(std::size(s_cellAccess) + 1 == std::size(s_apiTable));

// The values are given by position and must follow the order of the fields in qtr_global. The
// mutex storage starts as zeros and becomes a real mutex only at the first Lock.
qtr_global s_global = {{0xED, 0xAB, 0xAB, 0xEC, 0x0D, 0xEE, 0xDA, 0x30},
                       3,
                       0,
                       20151119,
                       0,
                       0,
                       0,
                       {},
                       nullptr,
                       nullptr,
                       &s_collectorPath,
                       s_apiTable,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       0,
                       0,
                       nullptr};

// A collector is handed this record by address and reads it by its own idea of the layout. These
// checks stop the build when a field moves, for example through a changed type or an inserted
// member.
static_assert(offsetof(qtr_global, versionMajor) == 8 && offsetof(qtr_global, initialised) == 20);
static_assert(offsetof(qtr_global, mutex) == 32 && offsetof(qtr_global, library) == 72);
static_assert(offsetof(qtr_global, errorHandler) == 80 && offsetof(qtr_global, collectorPath) == 88);
static_assert(offsetof(qtr_global, apiList) == 96 && offsetof(qtr_global, next) == 104);
static_assert(offsetof(qtr_global, threads) == 112 && offsetof(qtr_global, domains) == 120);
static_assert(offsetof(qtr_global, stringHandles) == 128 && offsetof(qtr_global, collectionState) == 136);
static_assert(offsetof(qtr_global, counters) == 144 && sizeof(qtr_global) == 152);

// Zero means that nobody is at it. Both are set and cleared under the mutex, so a thread that
// holds the mutex and finds a value here is the very thread that set it, calling in again.
std::atomic<uint32_t> s_initialisingThread{0};
std::atomic<uint32_t> s_finalisingThread{0};

Platform::RawRecursiveMutex& Mutex()
{
    return *reinterpret_cast<Platform::RawRecursiveMutex*>(s_global.mutex);
}

void Lock()
{
    // The fields of the shared record are plain integers to keep its layout, so atomic access goes
    // through atomic_ref.
    std::atomic_ref<int32_t> initialised(s_global.mutexInitialised);
    if (!initialised.load())
    {
        // The counter picks one thread to create the mutex: of two arriving together, one gets 0 +
        // 1 = 1 and initialises, the other gets 2 and waits for the flag.
        if (std::atomic_ref<int32_t>(s_global.mutexCounter).fetch_add(1) + 1 == 1)
        {
            Platform::InitRawRecursiveMutex(Mutex());
            // Set only after the mutex is complete, since a thread that sees the flag locks it at
            // once.
            initialised.store(1);
        }
        else
        {
            while (!initialised.load())
                Platform::YieldProcessor();
        }
    }
    Platform::LockRawMutex(Mutex());
}

void Unlock()
{
    Platform::UnlockRawMutex(Mutex());
}

// The mutex is recursive, so a guard may be taken by a thread that already holds one, as when a
// collector calls back during its initialisation.
struct Guard
{
    Guard() { Lock(); }
    ~Guard() { Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

bool IsInitialised()
{
    return std::atomic_ref<int32_t>(s_global.initialised).load() != 0;
}

void ReportError(int code, ...)
{
    // The handler is read once into a local, so a change by another thread between the test and
    // the call cannot leave a null to be called. Which arguments follow depends on the code, and
    // the handler must read them accordingly.
    ErrorHandler handler = std::atomic_ref<ErrorHandler>(s_global.errorHandler).load();
    if (!handler)
        return;
    va_list args;
    va_start(args, code);
    handler(code, args);
    va_end(args);
}

void SetCell(const qtr_api_entry& e, void* value)
{
    // The position is the distance from the start of the table, so the argument must be a
    // reference into s_apiTable itself; a copied entry would give a meaningless index.
    s_cellAccess[&e - s_apiTable].store(value);
}
void* Cell(const qtr_api_entry& e)
{
    return s_cellAccess[&e - s_apiTable].load();
}

// Afterwards the stub cells are null and the built-in cells hold their built-ins again, so nothing
// points into a collector any more.
void SetAllNull()
{
    for (const qtr_api_entry* e = s_apiTable; e->name; ++e)
        SetCell(*e, e->nullImpl);
}

// Values of all environment reads share one buffer, as a fixed-size reader would.
char s_envBuffer[4086];
// Values are placed one after another and stay put, so a returned pointer remains usable while
// later variables are read. Only RestoreInitialCells sets this back.
size_t s_envUsed = 0;

const char* EnvValue(const char* variable)
{
    const std::optional<std::string> value = Platform::GetEnvironmentVariable(variable);
    if (!value)
        return nullptr;
    const size_t room = sizeof s_envBuffer - s_envUsed;
    // The terminating zero needs room as well: an empty buffer of 4086 bytes takes a value of at
    // most 4085 characters. A value that does not fit is reported and then treated as if the
    // variable were not set.
    if (value->size() + 1 > room)
    {
        ReportError(kErrorEnvTooLong, variable, value->size(), room ? room - 1 : size_t(0));
        return nullptr;
    }
    char* out = s_envBuffer + s_envUsed;
    std::memcpy(out, value->c_str(), value->size() + 1);
    s_envUsed += value->size() + 1;
    return out;
}

struct GroupName
{
    const char* name;
    uint32_t value;
};
constexpr GroupName kGroupNames[] = {{"all", kGroupAll},
                                     {"control", kGroupControl},
                                     {"thread", kGroupThread},
                                     {"mark", kGroupMark},
                                     {"sync", kGroupSync},
                                     {"fsync", kGroupFsync},
                                     {"jit", kGroupJit},
                                     {"model", kGroupModel},
                                     {"counter", kGroupCounter},
                                     {"frame", kGroupFrame},
                                     {"stitch", kGroupStitch},
                                     {"heap", kGroupHeap},
                                     {"structure", kGroupStructure},
                                     {"suppress", kGroupSuppress},
                                     {"arrays", kGroupArrays}};
constexpr size_t kMaxGroupToken = 253;

template <typename Fn> void TakeOver(std::atomic<Fn>& target, const std::atomic<Fn>& source)
{
    target.store(source.load());
}

void BindFromLibrary(Platform::LibraryHandle library, const char* libraryName, uint32_t enabled,
                     uint32_t groups)
{
    for (const qtr_api_entry* e = s_apiTable; e->name; ++e)
    {
        // The two masks are tested separately, not against each other: an entry in both the
        // control and thread groups is bound when only control is enabled and only thread is
        // requested.
        if ((e->groups & enabled) && (e->groups & groups))
        {
            if (void* entry = Platform::FindSymbol(library, e->name))
            {
                SetCell(*e, entry);
            }
            else
            {
                // A missing export costs only this entry, which gets its fallback; the rest of the
                // table is still bound.
                SetCell(*e, e->nullImpl);
                ReportError(kErrorExportMissing, libraryName, e->name);
            }
        }
        else
        {
            SetCell(*e, e->nullImpl);
        }
    }
    // Has to come after the loop, which sets every cell and would overwrite what is taken over
    // here.
    if (enabled & kGroupLegacy)
    {
        TakeOver(thread_ignore_cell, thr_ignore_cell);
        TakeOver(sync_createA_cell, sync_set_nameA_cell);
        TakeOver(sync_createW_cell, sync_set_nameW_cell);
        TakeOver(sync_prepare_cell, notify_sync_prepare_cell);
        TakeOver(sync_cancel_cell, notify_sync_cancel_cell);
        TakeOver(sync_acquired_cell, notify_sync_acquired_cell);
        TakeOver(sync_releasing_cell, notify_sync_releasing_cell);
    }
}

Platform::LibraryHandle LoadCollector(const char* name)
{
    try
    {
        const std::string path = DynamicLibrary::ResolvePath(name, 0, nullptr);
        return path.empty() ? nullptr : Platform::LoadLibraryAbsolute(path);
    }
    catch (const std::exception&)
    {
        return nullptr; // a name that is no valid UTF-8 loads nothing
    }
}

void InitialiseLocked(const char* libraryName, uint32_t groups)
{
    // A name given by the caller wins over the environment, which is then not asked for one.
    const char* name = libraryName ? libraryName : EnvValue(kLibraryVariable);
    uint32_t enabled = GroupsFromEnvironment();
    // Neither groups nor a library were asked for, so nothing is loaded and the stubs are switched
    // off. With groups but no name, the default library is tried below.
    if (!enabled && !name)
    {
        SetAllNull();
        return;
    }
    Platform::LibraryHandle library = LoadCollector(name ? name : kDefaultLibrary);
    if (!library)
    {
        SetAllNull();
        ReportError(kErrorLibraryNotLoaded, name, errno);
        return;
    }
    // Kept so that qtr_fini_library can look up the collector's closing function in it.
    s_global.library = library;
    using InitFn = void (*)(qtr_global*, uint32_t);
    // A collector with this export takes over the binding: it gets the whole record, and with it
    // the table and the lists made so far. The groups from the environment are not passed to it
    // and do not filter anything here.
    if (auto init = reinterpret_cast<InitFn>(Platform::FindSymbol(library, "__qtr_api_init")))
    {
        init(&s_global, groups); // the collector fills the cells itself
        return;
    }
    if (!Platform::FindSymbol(library, "__qtr_api_version"))
        enabled = kGroupLegacy; // the oldest collectors know only the legacy entries
    BindFromLibrary(library, name ? name : kDefaultLibrary, enabled, groups);
}

bool AnyBound(uint32_t groups)
{
    // A cell counts as bound when it differs from its fallback. One that still holds its
    // initialising stub therefore counts too.
    for (const qtr_api_entry* e = s_apiTable; e->name; ++e)
        if ((e->groups & groups) && Cell(*e) != e->nullImpl)
            return true;
    return false;
}

template <typename Record, typename Match, typename Make>
Record* FindOrAppend(Record*& head, Match match, Make make)
{
    // Points at the link to fill, at first the head itself, so an empty list needs no case of its
    // own. The search and the append must happen under one hold of the mutex, or two threads could
    // add the same name twice.
    Record** tail = &head;
    for (Record* r = head; r; r = r->next)
    {
        if (match(*r))
            return r;
        tail = &r->next;
    }
    // Zeroed memory leaves the fields that make does not set null, including the link that ends
    // the list. Null is returned when memory runs out.
    Record* r = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    if (!r)
        return nullptr;
    // The record is filled before it is linked, so the list never leads to one without its name.
    make(*r);
    *tail = r;
    return r;
}

bool SameA(const char* a, const char* b)
{
    // Null equals nothing, not even null. A record made by the wide variant has no narrow name and
    // is passed over by a narrow search.
    return a && b && std::strcmp(a, b) == 0;
}
bool SameW(const wchar_t* a, const wchar_t* b)
{
    return a && b && std::wcscmp(a, b) == 0;
}
bool SameOptionalA(const char* a, const char* b)
{
    // For the optional domain of a counter: two absent domains are the same, an absent and a given
    // one are not.
    return (!a && !b) || SameA(a, b);
}
bool SameOptionalW(const wchar_t* a, const wchar_t* b)
{
    return (!a && !b) || SameW(a, b);
}
char* CopyA(const char* s)
{
    // Records own copies of their strings, so the caller's buffer may go away after the call.
    return s ? ::strdup(s) : nullptr;
}
wchar_t* CopyW(const wchar_t* s)
{
    return s ? ::wcsdup(s) : nullptr;
}

// Built-ins that the initialisation may replace: the collector's own version when it supplied one.
template <typename Fn, typename Builtin> Fn Supplied(const std::atomic<Fn>& cell, Builtin builtin)
{
    const Fn bound = cell.load();
    // A cell that holds the built-in itself counts as nothing supplied; without this test the
    // built-in would call itself without end.
    return bound && bound != builtin ? bound : nullptr;
}

void InitialiseForControl()
{
    if (!IsInitialised() && s_global.threads == nullptr)
        qtr_init_library(nullptr, kGroupAll);
}

} // namespace

// Initialising stubs: initialise, then forward when something other than this stub is bound.
#define QTR_STUB(groups, ret, name, exportName, params, args)                                                \
    ret name##_init params                                                                                   \
    {                                                                                                        \
        qtr_init_library(nullptr, kGroupAll);                                                                \
        const name##_fn bound = name##_cell.load();                                                          \
        if (bound != nullptr && bound != &name##_init)                                                       \
            return bound args;                                                                               \
        return Zero<ret>();                                                                                  \
    }
// Empty because the built-ins are written out by hand below; this pass defines only the stubs.
#define QTR_BUILTIN(groups, ret, name, params)
// The test against the stub itself matters when a collector calls an entry while it is being
// initialised: the nested initialisation does nothing, the cell still holds the stub, and the call
// returns zero instead of recursing.
QTR_ALL_APIS
#undef QTR_STUB
#undef QTR_BUILTIN

namespace
{
// Under the mutex: the collector's own version when it supplied one, else the record of that name, appended
// when there is none yet.
template <typename Record, typename Fn, typename Match, typename Make, typename... Args>
Record* CreateShared(const std::atomic<Fn>& cell, Fn builtin, Record*& head, const Match& match,
                     const Make& make, Args... args)
{
    Lock();
    // Until initialisation is complete the cells may be only partly set, so they are not
    // consulted. A collector that creates a name from within its own start-up gets a record from
    // the shared list.
    if (auto own = IsInitialised() ? Supplied(cell, builtin) : nullptr)
    {
        Unlock(); // the collector's version runs without the mutex
        return own(args...);
    }
    Record* record = FindOrAppend(head, match, make);
    Unlock();
    return record;
}
} // namespace

// Does not start the initialisation, so domains can be created before a collector is loaded; they
// wait in s_global.domains. The flags of 1 let ScopedTask report tasks in the domain, which it
// skips at 0.
qtr_domain* domain_createA_builtin(const char* name)
{
    if (!name)
        return nullptr;
    return CreateShared(
        domain_createA_cell, &domain_createA_builtin, s_global.domains,
        [&](const qtr_domain& r) { return SameA(r.nameA, name); },
        [&](qtr_domain& r) { r.flags = 1, r.nameA = CopyA(name); }, name);
}

// Searches the wide names only: creating "a" here and through the narrow variant gives two
// separate records.
qtr_domain* domain_createW_builtin(const wchar_t* name)
{
    if (!name)
        return nullptr;
    return CreateShared(
        domain_createW_cell, &domain_createW_builtin, s_global.domains,
        [&](const qtr_domain& r) { return SameW(r.nameW, name); },
        [&](qtr_domain& r) { r.flags = 1, r.nameW = CopyW(name); }, name);
}

// Asking again for the same text returns the same record, so the handle's address can stand for
// the name.
qtr_string_handle* string_handle_createA_builtin(const char* name)
{
    if (!name)
        return nullptr;
    return CreateShared(
        string_handle_createA_cell, &string_handle_createA_builtin, s_global.stringHandles,
        [&](const qtr_string_handle& r) { return SameA(r.strA, name); },
        [&](qtr_string_handle& r) { r.strA = CopyA(name); }, name);
}

qtr_string_handle* string_handle_createW_builtin(const wchar_t* name)
{
    if (!name)
        return nullptr;
    return CreateShared(
        string_handle_createW_cell, &string_handle_createW_builtin, s_global.stringHandles,
        [&](const qtr_string_handle& r) { return SameW(r.strW, name); },
        [&](qtr_string_handle& r) { r.strW = CopyW(name); }, name);
}

// Name, type and domain together identify a counter: "a" with no domain and "a" in domain "d" are
// two counters, as are two types of one name.
qtr_counter* counter_create_typedA_builtin(const char* name, const char* domain, int type)
{
    if (!name)
        return nullptr;
    return CreateShared(
        counter_create_typedA_cell, &counter_create_typedA_builtin, s_global.counters,
        [&](const qtr_counter& r)
        { return SameA(r.nameA, name) && r.type == type && SameOptionalA(r.domainA, domain); },
        [&](qtr_counter& r) { r.nameA = CopyA(name), r.domainA = CopyA(domain), r.type = type; }, name,
        domain, type);
}

qtr_counter* counter_create_typedW_builtin(const wchar_t* name, const wchar_t* domain, int type)
{
    if (!name)
        return nullptr;
    return CreateShared(
        counter_create_typedW_cell, &counter_create_typedW_builtin, s_global.counters,
        [&](const qtr_counter& r)
        { return SameW(r.nameW, name) && r.type == type && SameOptionalW(r.domainW, domain); },
        [&](qtr_counter& r) { r.nameW = CopyW(name), r.domainW = CopyW(domain), r.type = type; }, name,
        domain, type);
}

qtr_counter* counter_createA_builtin(const char* name, const char* domain)
{
    if (IsInitialised())
        if (auto own = Supplied(counter_createA_cell, &counter_createA_builtin))
            return own(name, domain);
    // Calls the typed built-in directly with type 1. That one still gives way to a collector which
    // supplied only the typed variant.
    return counter_create_typedA_builtin(name, domain, 1);
}

qtr_counter* counter_createW_builtin(const wchar_t* name, const wchar_t* domain)
{
    if (IsInitialised())
        if (auto own = Supplied(counter_createW_cell, &counter_createW_builtin))
            return own(name, domain);
    return counter_create_typedW_builtin(name, domain, 1);
}

void pause_builtin()
{
    // Comes first so that a collector's own version, if there is one, is in the cell by the time
    // it is looked up.
    InitialiseForControl();
    if (auto own = Supplied(pause_cell, &pause_builtin))
        return own();
    // Reached only without a collector's version; the shared record then keeps the state, 1 for
    // paused and 0 after resume_builtin.
    std::atomic_ref<int32_t>(s_global.collectionState).store(1);
}

void resume_builtin()
{
    InitialiseForControl();
    if (auto own = Supplied(resume_cell, &resume_builtin))
        return own();
    std::atomic_ref<int32_t>(s_global.collectionState).store(0);
}

void thread_set_nameA_builtin(const char* name)
{
    // Without a collector's version the name goes nowhere; the thread itself is not renamed.
    InitialiseForControl();
    if (auto own = Supplied(thread_set_nameA_cell, &thread_set_nameA_builtin))
        own(name);
}

void thread_set_nameW_builtin(const wchar_t* name)
{
    InitialiseForControl();
    if (auto own = Supplied(thread_set_nameW_cell, &thread_set_nameW_builtin))
        own(name);
}

void thread_ignore_builtin()
{
    InitialiseForControl();
    if (auto own = Supplied(thread_ignore_cell, &thread_ignore_builtin))
        own();
}

int thr_name_setA_builtin(const char* name, int)
{
    // The older entry forwards to the newer one's cell. It starts no initialisation, ignores its
    // second argument and reports 0 whether or not anything was called.
    if (auto own = Supplied(thread_set_nameA_cell, &thread_set_nameA_builtin))
        own(name);
    return 0;
}

int thr_name_setW_builtin(const wchar_t* name, int)
{
    if (auto own = Supplied(thread_set_nameW_cell, &thread_set_nameW_builtin))
        own(name);
    return 0;
}

void thr_ignore_builtin()
{
    if (const auto ignore = thread_ignore_cell.load())
        ignore();
}

void enable_attach_builtin() {}

qtr_global& GlobalState()
{
    return s_global;
}

uint32_t GroupsFromEnvironment()
{
    if (const char* value = EnvValue(kGroupsVariable))
    {
        uint32_t groups = 0;
        const std::string_view text(value);
        size_t pos = 0;
        while (pos < text.size())
        {
            pos = text.find_first_not_of(",; ", pos);
            if (pos == std::string_view::npos)
                break;
            // A last token has no separator after it, and the search then gives npos, which the
            // minimum turns into the text's length. In "jit, heap" the tokens run from 0 to 3 and
            // from 5 to 9.
            const size_t end = std::min(text.find_first_of(",; ", pos), text.size());
            const std::string_view token = text.substr(pos, end - pos);
            pos = end;
            if (token.size() > kMaxGroupToken)
                continue; // longer than any name: matches nothing
            for (const GroupName& g : kGroupNames)
                if (token == g.name)
                    groups |= g.value;
        }
        // These four are added whatever the list says, so a set variable with only unknown names
        // still enables groups and leads to an attempt to load a collector.
        return groups | kGroupCounter | kGroupFrame | kGroupStitch | kGroupHeap;
    }
    // Only whether the variable can be read counts here; its text is not examined. It is asked
    // only when the group list is absent.
    if (EnvValue(kLegacyVariable))
        return kGroupControl | kGroupThread | kGroupMark | kGroupSync;
    if (EnvValue(kLegacyFullVariable))
        return kGroupControl | kGroupThread | kGroupMark | kGroupSync | kGroupFsync | kGroupSuppress;
    return kGroupNone;
}

int qtr_init_library(const char* libraryName, uint32_t groups)
{
    // Tested again under the mutex, since another thread may have finished in between. Once
    // initialised, a call only answers whether one of its groups is bound, and a different library
    // name has no effect.
    if (!IsInitialised())
    {
        Guard guard;
        if (!IsInitialised() && s_initialisingThread.load() == 0)
        {
            s_initialisingThread.store(Platform::CurrentThreadId());
            InitialiseLocked(libraryName, groups);
            // Set after all cells have their final values, because other threads skip the mutex as
            // soon as they see it.
            std::atomic_ref<int32_t>(s_global.initialised).store(1);
            s_initialisingThread.store(0);
        }
    }
    return AnyBound(groups) ? 1 : 0;
}

void qtr_fini_library()
{
    if (!IsInitialised())
        return;
    Guard guard;
    // The mutex is recursive and does not stop the collector's closing function from calling in
    // again; this does.
    if (s_finalisingThread.load() != 0)
        return;
    s_finalisingThread.store(Platform::CurrentThreadId());
    if (s_global.library)
    {
        using FiniFn = void (*)(qtr_global*);
        if (auto fini = reinterpret_cast<FiniFn>(Platform::FindSymbol(s_global.library, "__qtr_api_fini")))
            fini(&s_global);
    }
    // Comes after the collector's closing function, which can still use the cells. The stubs are
    // not put back, so calls through those entries do not load a collector again.
    SetAllNull();
    std::atomic_ref<int32_t>(s_global.initialised).store(0);
    s_finalisingThread.store(0);
}

ErrorHandler qtr_set_error_handler(ErrorHandler handler)
{
    // Swaps in one step, so the caller gets exactly the handler it replaced and can restore it
    // later.
    return std::atomic_ref<ErrorHandler>(s_global.errorHandler).exchange(handler);
}

// Makes the next call of a stub initialise afresh. The lists of domains, names and counters stay,
// and so does a loaded library.
void RestoreInitialCells()
{
    Guard guard;
    for (const qtr_api_entry* e = s_apiTable; e->name; ++e)
        SetCell(*e, e->initStub);
    std::atomic_ref<int32_t>(s_global.initialised).store(0);
    // The next environment read writes over the earlier values, so no pointer from EnvValue may be
    // kept across this call.
    s_envUsed = 0;
}

ScopedTask::ScopedTask(TaskSite& site)
{
    // The domain and name are created once for each site, however many threads and tasks pass
    // through it, and later tasks use the stored pointers.
    std::call_once(site.once,
                   [&]
                   {
                       if (const auto createDomain = domain_createA_cell.load())
                           site.domain = createDomain(site.domainName);
                       if (const auto createName = string_handle_createA_cell.load())
                           site.name = createName(site.taskName);
                   });
    if (!site.domain || !site.name || site.domain->flags == 0)
        return;
    if (const auto begin = task_begin_cell.load())
    {
        begin(site.domain, kNullId, kNullId, site.name);
        // Remembered only after a begin call was made, so the destructor never ends a task that
        // was not begun.
        m_domain = site.domain;
    }
}

ScopedTask::~ScopedTask()
{
    // The flags are read again: a domain switched off while the task ran gets no end call.
    if (!m_domain || m_domain->flags == 0)
        return;
    if (const auto end = task_end_cell.load())
        end(m_domain);
}

} // namespace Qor::Qtr
