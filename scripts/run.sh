#!/usr/bin/env bash
# The main command: sets up and builds the host, runs it against the sample DataFiles in the
# client-without-communication role and shows the end of its log.
#   scripts/run.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/setup.sh" "$@"
cmake --build "$build" --target quelvaris -j"$(nproc)"

output=$("$build/bin/quelvaris" --role nocomm --root "$root")
echo "$output"
log=$(printf '%s\n' "$output" | sed -n 's/^Log: //p')
if [ -n "$log" ] && [ -f "$log" ]; then
  echo "--- last lines of $log"
  tail -n 30 "$log"
fi
