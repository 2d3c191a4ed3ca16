#!/usr/bin/env bash
# Remakes the seeds of the round-trip target (fuzz/corpus/roundtrip/): plain files to pack, one of
# each outcome and of each way to reach it. The same bytes come out on every run.
#   fuzz/make-roundtrip-seeds.sh
set -euo pipefail
cd "$(dirname "$0")/corpus/roundtrip"

# The byte of value $1.
byte() { printf '%b' "\\$(printf '%03o' "$1")"; }

# n pseudo-random bytes from seed: a fixed linear congruential generator, so the seeds never change.
noise() {
  local n=$1 state=$2 k
  for ((k = 0; k < n; k++)); do
    state=$(((state * 1103515245 + 12345) % 2147483648))
    byte $(((state >> 16) % 256))
  done
}

# Refused: too short, and too few repeats to make the tokens come out right.
printf 'a' >one-byte
head -c 6 /dev/zero >six-zeros
noise 9 21 >random-9
# Cut: the smallest, and eight literals then seven and the cut.
printf 'abcdefg' >seven-bytes
noise 15 21 >random-15
# Whole: nothing, all literals, and repeats of every kind.
: >empty
printf 'abcdefgh' >eight-bytes
head -c 200 /dev/zero >zeros
for i in $(seq 0 255); do byte "$i"; done >all-bytes
{ printf 'ab%.0s' $(seq 1 20); printf 'x%.0s' $(seq 1 40); printf 'abx'; } >runs
printf 'The window is 4096 bytes; the window is zero at first.\r\nThe window is 4096 bytes.\r\n' \
  >text-crlf
# A reference into the window's zeros before the input makes eight tokens of ten bytes.
{ head -c 3 /dev/zero; noise 7 7; } >zeros-then-noise
# An 18-byte repeat behind forty 4-byte decoys, which a short search misses.
{
  for b in $(seq 1 18); do byte "$b"; done
  for k in $(seq 0 39); do
    for b in 1 2 3 4; do byte "$b"; done
    byte $((128 + k / 64))
    byte $((192 + k % 64))
  done
  for b in $(seq 1 18); do byte "$b"; done
} >decoyed-repeat
# Longer than the window, so positions wrap and old bytes are overwritten.
for i in $(seq 1 300); do printf 'record %04d: value=%d\n' "$i" $((i * i % 97)); done >records
for ((k = 0; k < 2052; k++)); do
  byte $((1 + (k / 128) % 127))
  byte $((128 + k % 128))
done | head -c 4103 >no-repeats
ls -l
