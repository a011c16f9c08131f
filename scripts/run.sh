#!/usr/bin/env bash
# Sets up, builds the default preset and runs the inspector on the bundled sample capture.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
inspector=build/default/tools/inspector/vastel-inspect
sample=build/default/samples/sample.capture
if [ -x "$inspector" ] && [ -f "$sample" ]; then
  "$inspector" "$sample" "$@"
else
  echo "run: library built; the inspector or the sample capture is not built yet"
fi
