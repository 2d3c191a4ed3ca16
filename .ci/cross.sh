#!/bin/bash
# The other hosts, so that neither word size nor byte order decides a result: 32-bit Linux with
# the i686 cross compiler (run as it is, statically linked) and big-endian Linux with the s390x
# cross compiler (run under qemu-user). googletest is built from its sources for both.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q cmake ninja-build g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user googletest

jobs=$(nproc)
for preset in linux-i686 linux-s390x; do
  cmake --preset "$preset" --fresh
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$jobs"
done
