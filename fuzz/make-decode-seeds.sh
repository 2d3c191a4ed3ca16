#!/usr/bin/env bash
# Remakes the packed seeds of the decode target (fuzz/corpus/decode/packed-*) from plain inputs
# made here, with quorlex-pack from a build: fuzz/make-decode-seeds.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
packer=${1:-build/default}/pack_command/quorlex-pack
plain=$(mktemp -d)
trap 'rm -rf "$plain"' EXIT

: >"$plain/empty"
printf 'The window is 4096 bytes; the window is zero at first.\r\nThe window is 4096 bytes.\r\n' \
  >"$plain/text-crlf"
head -c 200 /dev/zero >"$plain/zeros"
for i in $(seq 0 255); do printf '%b' "\\$(printf '%03o' "$i")"; done >"$plain/all-bytes"
{ printf 'ab%.0s' $(seq 1 20); printf 'x%.0s' $(seq 1 40); printf 'abx'; } >"$plain/runs"
# Longer than the window, so that positions wrap and old bytes are overwritten.
for i in $(seq 1 300); do printf 'record %04d: value=%d\n' "$i" $((i * i % 97)); done \
  >"$plain/records"

for input in "$plain"/*; do
  "$packer" "$input" "fuzz/corpus/decode/packed-$(basename "$input")"
done
ls -l fuzz/corpus/decode
