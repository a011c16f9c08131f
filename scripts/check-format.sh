#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted by .clang-format (a folder whose .clang-format says
# DisableFormat keeps its fixtures as they are). Lists the files that are not and the command that formats
# them; never rewrites a file itself.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-}
if [ -z "$formatter" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null; then formatter=$candidate; break; fi
  done
fi
if [ -z "$formatter" ]; then
  echo "check-format: clang-format not found (scripts/setup.sh installs clang-format-14)" >&2
  exit 1
fi

# Tracked files, committed or not; a file deleted in the work tree needs no check.
mapfile -t files < <(git ls-files -- '*.h' '*.hpp' '*.inc' '*.c' '*.cc' '*.cpp' | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no tracked C++ file found (run it inside the git work tree)" >&2
  exit 1
fi
# Files are checked in parallel batches; the list comes back sorted, so the report is stable.
jobs=${JOBS:-$(nproc)} # JOBS=N checks N batches at a time
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$jobs" sh -c '
  for f; do
    [ -f "$f" ] || continue
    "$0" --style=file "$f" | cmp -s - "$f" || echo "$f"
  done' "$formatter" | sort)

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format: ${#unformatted[@]} C++ file(s) differ from .clang-format:"
  printf '  %s\n' "${unformatted[@]}"
  echo "Format them with:"
  echo "  $formatter -i ${unformatted[*]}"
  exit 1
fi
echo "check-format: all ${#files[@]} C++ files formatted"
