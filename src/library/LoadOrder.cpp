// The library's load-time initialisation, in its one stated order; nothing else may rely on the order in
// which the linker runs static initialisers.
//
// Each component builds its load-time globals in an init function (function-local statics), called here in
// order when the library loads; those statics are destroyed at unload in the reverse order of their
// construction, so unloading runs this list backwards. What needs no step is said here too:
// - the enumerator-name tables (and every other generated table: call catalogue, format rows) are constant
//   data the compiler builds, so nothing runs for them at load or unload;
// - protobuf registers the capture schema's descriptors from its own generated initialisers, and builds
//   each file's descriptors on first use;
// - the stack-trace symbol table is built on first use only: its debugging libraries do not exist here,
//   and nothing in the library reads it (src/runtime/dynlib/DynamicLibrary.h);
// - the rest of the pixel-format registry fills itself on the first lookup.
#include "framefile/LoadTimeInit.h"
#include "pixels/PixelFormatRegistry.h"
#include "reflection/D3D12TypeTable.h"
#include "reflection/VariantTreeKeys.h"

namespace
{

struct Step
{
    const char* what;
    void (*init)();
};

constexpr Step kLoadOrder[] = {
    {"frame-file call-category tables", vastel::InitFrameFileTables},
    {"describe context", vastel::InitDescribeContext},
    {"reflection registrations of the D3D12 pipeline-state types", Qor::Reflection::InitD3D12Registrations},
    {"internal pixel formats", Qor::InitInternalPixelFormats},
    {"value-tree identifiers", Qor::InitVariantTreeIdentifiers},
};

struct LoadTimeInitialisation
{
    LoadTimeInitialisation()
    {
        for (const Step& step : kLoadOrder)
            step.init();
    }
};

const LoadTimeInitialisation kLoaded;

} // namespace
