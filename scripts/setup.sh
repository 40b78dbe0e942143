#!/usr/bin/env bash
# Installs the Debian packages the build needs (once) and configures a build tree.
#   scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true

packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth clang libclang-rt-14-dev clang-format-14 python3
          libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libsdl2-dev
          libfreetype-dev libharfbuzz-dev libpng-dev libjpeg-dev fonts-dejavu-core
          libsodium-dev libopenal-dev libsndfile1-dev liblitehtml-dev libgumbo-dev libcurl4-openssl-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
