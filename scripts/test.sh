#!/usr/bin/env bash
# Sets up, builds the sanitizer preset (library, tools, tests, benchmarks and fuzz targets) and runs the
# whole test suite (benchmarks for one short iteration, fuzz targets over their kept inputs), then builds the
# ThreadSanitizer preset and runs its tests (the labels the preset selects), then builds the fuzz preset whole
# with clang (the libFuzzer targets and everything they and the tools need, so clang's warnings are errors
# there too), then runs the main job; checks the formatting of every tracked C++ file (reported first, failing the job at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
format_status=0
bash scripts/check-format.sh || format_status=$?
preset=${VASTEL_TEST_PRESET:-asan}
cmake --preset "$preset" >/dev/null
jobs=${JOBS:-$(nproc)} # JOBS=N builds and tests N at a time (less memory)
cmake --build --preset "$preset" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset "$preset" -j "$jobs"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
# The preset sets TSAN_OPTIONS (halt on the first report, the third-party suppressions of tests/tsan.supp).
ctest --preset tsan -j "$jobs"
# Built only: the sanitizer preset already runs every fuzz target over its kept inputs.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# Last the main job as scripts/run.sh runs it, its output dropped: its optimised build (gcc, -O2) warns where
# the sanitizer builds do not, and the inspector must still run on the sample.
bash scripts/run.sh >/dev/null
if [ "$format_status" -ne 0 ]; then
  echo "test: the tests passed, but the format check failed (see its list above)" >&2
fi
exit "$format_status"
