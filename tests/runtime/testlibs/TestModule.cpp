// A small library the runtime tests load: plain exports, one the test shim replaces, and a variant whose
// holder this module builds (as values built by another module reach the library).
#include "vastel/Variant.h"

#define VTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace VariantTypes
{
struct ComputeState
{
    int id = 7;
};
} // namespace VariantTypes

VTEST_EXPORT int VastelTestAnswer()
{
    return 42;
}
VTEST_EXPORT int VastelTestShimmed()
{
    return 1;
}

VTEST_EXPORT void VastelTestMakeVariant(Qor::CVariantSimpleFlavor* out)
{
    out->Set(std::make_shared<VariantTypes::ComputeState>());
}
