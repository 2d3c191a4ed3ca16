#!/usr/bin/env bash
# The quick check of the I/O contract, for CI: packs 16 KiB of text-like, binary-like and random
# data (and a stream cut inside a group), decodes each with the built quorlex under strace, and
# fails unless the system calls are exactly one read per input byte, one write per output byte,
# the log's writes per line, and otherwise only what every run makes once.
#
#   bench/ci-syscalls.sh [build-dir]     (default: build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"

missing=()
command -v strace >/dev/null || missing+=(strace)
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

python3 bench/syscalls.py --build "$build" --quick
