// The library's load-time initialisation, in its one stated order; nothing else may rely on the order in
// which the linker runs static initialisers.
//
// Each component builds its load-time globals in an init function (function-local statics), called here in
// order when the library loads; those statics are destroyed at unload in the reverse order of their
// construction, so unloading runs this list backwards. A component that is not built yet has an empty entry
// that it replaces with its own init function.
#include "framefile/LoadTimeInit.h"
#include "reflection/D3D12TypeTable.h"
#include "reflection/VariantTreeKeys.h"

namespace
{

void NotYetBuilt() {}

struct Step
{
    const char* what;
    void (*init)();
};

constexpr Step kLoadOrder[] = {
    {"frame-file call-category tables", vastel::InitFrameFileTables},
    {"describe context", vastel::InitDescribeContext},
    {"reflection registrations of the D3D12 pipeline-state types", Qor::Reflection::InitD3D12Registrations},
    // The pixel component still registers these from a static initialiser of its own.
    {"internal pixel formats", NotYetBuilt},
    {"value-tree identifiers", Qor::InitVariantTreeIdentifiers},
    {"enumerator-name tables", NotYetBuilt},
    {"capture schema descriptors", NotYetBuilt},
    // Built on first use only (see src/runtime/dynlib/DynamicLibrary.h).
    {"stack-trace symbol loader", NotYetBuilt},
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
