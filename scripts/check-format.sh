#!/usr/bin/env bash
# Checks that the C++ files changed since the merge base with main are formatted by .clang-format.
# Lists the files that are not and the command that formats them; never rewrites a file itself.
# Usage: scripts/check-format.sh [BASE-REF]   (default: main, else origin/main)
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

base=""
for ref in "${1:-main}" origin/main; do
  if base=$(git merge-base HEAD "$ref" 2>/dev/null); then break; fi
  base=""
done
if [ -z "$base" ]; then
  echo "check-format: no merge base with main found; nothing checked"
  exit 0
fi

# Changed against the merge base, committed or not; deleted files are gone and need no check.
mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- \
  '*.h' '*.hpp' '*.inc' '*.c' '*.cc' '*.cpp' | sort -u)
unformatted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! "$formatter" --style=file "$f" | cmp -s - "$f"; then
    unformatted+=("$f")
  fi
done

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format: ${#unformatted[@]} changed C++ file(s) differ from .clang-format:"
  printf '  %s\n' "${unformatted[@]}"
  echo "Format them with:"
  echo "  $formatter -i ${unformatted[*]}"
  exit 1
fi
echo "check-format: ${#files[@]} changed C++ file(s) formatted"
