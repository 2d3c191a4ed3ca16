#!/bin/bash
# The Windows legs: 32-bit (the home target) and 64-bit MinGW-w64 builds, whole suite under Wine.
# Each build runs in a throwaway Wine prefix inside its build tree, made on first use by
# cmake/wine-run.sh; its wineserver is ended here once the tests are done.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update -q
apt-get install -y -q cmake ninja-build g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest \
  wine wine64 wine32:i386

# Wine leaves its server's directories in the temporary directory, which the tests under it do not
# use (theirs is inside the prefix); these go with the build tree.
wineTemp="$PWD/build/wine-tmp"
mkdir -p "$wineTemp"
export TMPDIR=$wineTemp

stopWine() { WINEPREFIX="$PWD/build/$1/wineprefix" wineserver -k 2>/dev/null || true; }
trap 'stopWine windows-x86; stopWine windows-x64; rm -rf "$wineTemp"' EXIT

jobs=$(nproc)
for preset in windows-x86 windows-x64; do
  cmake --preset "$preset" --fresh
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$jobs"
  stopWine "$preset"
done
