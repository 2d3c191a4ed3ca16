#!/bin/sh
# wine-run.sh PREFIX ARCH PROGRAM [ARG...]
# Runs the Windows program PROGRAM under Wine in PREFIX, a throwaway prefix of kind ARCH (win32
# or win64). The first run creates the prefix with wineboot; runs started meanwhile wait for it.
set -eu
prefix=$1
arch=$2
shift 2
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all

if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      # Its output is not the program's.
      wineboot -i >&2
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
