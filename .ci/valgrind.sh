#!/usr/bin/env bash
# The black-box suites (CTest label "blackbox") with every program they start under valgrind's
# memcheck, through the test support's QUORLEX_TEST_EMULATOR: a memory error or a definite or
# possible leak makes that run exit 99, which fails its test. --vgdb=no: a run that a test ends by
# SIGKILL (a CPU-time limit) would leave the gdb server's FIFOs in TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends valgrind >/dev/null
fi

cmake --preset default >/dev/null && cmake --build --preset default
QUORLEX_TEST_EMULATOR="valgrind -q --vgdb=no --error-exitcode=99 --leak-check=full" \
  ctest --preset default -L blackbox
