// The tracing-notification API: entry-point cells that cost one pointer test without a collector and
// forward to a collector library when the environment asks for one.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Qor::Qtr
{

// Identifier of a task or region: three 64-bit words, passed by value.
struct qtr_id
{
    uint64_t d1, d2, d3;
};
inline constexpr qtr_id kNullId = {0, 0, 0};

struct qtr_domain
{
    int32_t flags; // non-zero: enabled (1 when created by the built-in)
    const char* nameA;
    const wchar_t* nameW;
    int32_t extra1; // reserved for the collector
    void* extra2;
    qtr_domain* next;
};

struct qtr_string_handle
{
    const char* strA;
    const wchar_t* strW;
    int32_t extra1;
    void* extra2;
    qtr_string_handle* next;
};

struct qtr_counter
{
    const char* nameA;
    const wchar_t* nameW;
    const char* domainA;
    const wchar_t* domainW;
    int32_t type;
    int32_t index;
    int32_t extra1;
    void* extra2;
    qtr_counter* next;
};

// One entry of the API table handed to the collector; the table ends with an entry whose name is null.
struct qtr_api_entry
{
    const char* name; // export name: "__qtr_" followed by the API name
    void** cell;      // the API's pointer cell
    void* initStub;   // the API's initialising stub
    void* nullImpl;   // what the cell holds when nothing is bound (null, or the built-in)
    uint32_t groups;  // bound when it shares a bit with the enabled groups
};

using ErrorHandler = void (*)(int code, va_list args);

// Error codes passed to the error handler, with their arguments.
enum ErrorCode
{
    kErrorLibraryNotLoaded = 1, // (const char* library name or null, int system error)
    kErrorExportMissing = 2,    // (const char* library name, const char* export name)
    kErrorCannotReadEnv = 4,    // (const char* variable, int system error)
    kErrorEnvTooLong = 5        // (const char* variable, size_t value length, size_t room)
};

// Groups of entries.
enum Groups : uint32_t
{
    kGroupNone = 0,
    kGroupLegacy = 0x1,
    kGroupControl = 0x2,
    kGroupThread = 0x4,
    kGroupMark = 0x8,
    kGroupSync = 0x10,
    kGroupFsync = 0x20,
    kGroupJit = 0x40,
    kGroupModel = 0x80,
    kGroupCounter = 0x100,
    kGroupFrame = 0x200,
    kGroupStitch = 0x400,
    kGroupHeap = 0x800,
    kGroupStructure = 0x1000,
    kGroupSuppress = 0x2000,
    kGroupArrays = 0x4000,
    kGroupAll = 0xFFFFFFFF
};

// The global state record, shared with the collector (which receives its address).
struct qtr_global
{
    uint8_t identification[8];
    int32_t versionMajor;
    int32_t versionMinor;
    int32_t versionBuild;
    int32_t initialised;
    int32_t mutexInitialised;
    int32_t mutexCounter;
    unsigned char mutex[40]; // recursive; initialised at first use
    void* library;
    ErrorHandler errorHandler;
    const char** collectorPath;
    qtr_api_entry* apiList;
    qtr_global* next;
    void* threads;
    qtr_domain* domains;
    qtr_string_handle* stringHandles;
    int32_t collectionState; // 0 normal, 1 paused
    int32_t padding;
    qtr_counter* counters;
};

// Environment variables: the collector library, and the groups to enable.
inline constexpr const char* kLibraryVariable = "VAROK_LIBQTRNOTIFY64";
inline constexpr const char* kGroupsVariable = "VAROK_QTRNOTIFY_GROUPS";
// Two older switches: the first enables control, thread, mark and sync; the second adds fsync and suppress.
inline constexpr const char* kLegacyVariable = "VAROK_QTRNOTIFY_LEGACY";
inline constexpr const char* kLegacyFullVariable = "VAROK_QTRNOTIFY_LEGACY_FULL";
// Loaded from the executable's folder when groups are enabled but no library is named.
inline constexpr const char* kDefaultLibrary = "libqtrnotify.dll";

// Declarations of every entry's function type and cell: <name>_fn, <name>_cell. A cell is read on every
// traced call while the first call on another thread may be initialising the API and rebinding every cell, so
// each cell is atomic; it has the layout of a plain pointer, which the table hands to a collector to fill.
#define QTR_STUB(groups, ret, name, exportName, params, args)                                                \
    using name##_fn = ret(*) params;                                                                         \
    extern std::atomic<name##_fn> name##_cell;
#define QTR_BUILTIN(groups, ret, name, params)                                                               \
    using name##_fn = ret(*) params;                                                                         \
    extern std::atomic<name##_fn> name##_cell;
#include "runtime/tracing/TracingApis.h"
QTR_ALL_APIS
#undef QTR_STUB
#undef QTR_BUILTIN

qtr_global& GlobalState();

// Initialises the API (once, until finalised): library name (null: from the environment), groups to bind.
// 1 when some entry of those groups now has an implementation other than its null implementation.
int qtr_init_library(const char* libraryName, uint32_t groups);
// Calls the collector's finalisation, resets every cell to its null implementation; the library stays loaded.
void qtr_fini_library();
ErrorHandler qtr_set_error_handler(ErrorHandler handler);

// The enabled groups as the environment gives them (reporting read errors).
uint32_t GroupsFromEnvironment();

// Every cell back to its state at load (stubs and built-ins), the API not initialised, the built-ins' lists
// kept. Lets tests start over in one process.
void RestoreInitialCells();

// A task around a scope, in a domain and under a name created once per site.
struct TaskSite
{
    const char* domainName;
    const char* taskName;
    std::once_flag once{};
    qtr_domain* domain = nullptr;
    qtr_string_handle* name = nullptr;
};

class ScopedTask
{
public:
    explicit ScopedTask(TaskSite& site);
    ~ScopedTask();
    ScopedTask(const ScopedTask&) = delete;
    ScopedTask& operator=(const ScopedTask&) = delete;

private:
    qtr_domain* m_domain = nullptr;
};

} // namespace Qor::Qtr
