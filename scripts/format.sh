#!/usr/bin/env bash
# Formats the project's own C++ files (every tracked .h and .cpp) with .clang-format. Re-run
# it after a merge; it changes formatting only.
#   scripts/format.sh            format in place
#   scripts/format.sh --check    list the files that differ; exit 1 when any does
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tool=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tool" ]; then
  echo "format: clang-format-14 is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
if [ "${1:-}" = "--check" ]; then
  differ=0
  for f in "${files[@]}"; do
    if ! "$tool" --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      differ=1
    fi
  done
  exit $differ
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$tool" --style=file -i
echo "format: ${#files[@]} files formatted with $("$tool" --version | head -1)"
