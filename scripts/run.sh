#!/usr/bin/env bash
# Sets up, builds what the main job needs and runs the inspector on the bundled sample capture. Build
# output goes to standard error, so standard output is the inspector's alone (`run.sh --json` is JSON).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
cmake --preset default >/dev/null
# The library, the inspector, the player and compiler stand-ins beside it, the capture writer, the sample.
jobs=${JOBS:-$(nproc)} # JOBS=N builds N at a time (less memory)
cmake --build --preset default -j "$jobs" \
  --target vastel vastel-inspect vastel-player vastel_shadercompiler vastel-capture-writer sample_capture >&2
inspector=build/default/tools/inspector/vastel-inspect
sample=build/default/samples/sample.capture
"$inspector" "$sample" "$@"
