// A small library the runtime tests load: one plain export and one the test shim replaces.
#define VTEST_EXPORT extern "C" __attribute__((visibility("default")))

VTEST_EXPORT int VastelTestAnswer() { return 42; }
VTEST_EXPORT int VastelTestShimmed() { return 1; }
