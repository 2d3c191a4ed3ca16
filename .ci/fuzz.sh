#!/usr/bin/env bash
# Bounded fuzzing: builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each from its seed corpus for a fixed time, all targets at once. Any crash, sanitizer
# report or failed check fails the script and leaves the input under build/fuzz/findings/.
# QUORLEX_FUZZ_SECONDS sets the time per target (default 28).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${QUORLEX_FUZZ_SECONDS:-28}
targets=(decode stream roundtrip scan)

if ! command -v clang++ >/dev/null || ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev >/dev/null
fi

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz

findings="$root/build/fuzz/findings"
rm -rf "$findings" && mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each run works in a scratch directory, and what it discovers goes to a scratch corpus listed
# first, so the checked-in seeds stay as they are.
declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$work/$target/corpus"
  (cd "$work/$target" &&
    exec "$root/build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" \
      corpus "$root/fuzz/corpus/$target" >run.log 2>&1) &
  pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/run.log")
    added=$(sed -n 's/^stat::new_units_added: *//p' "$work/$target/run.log")
    echo "fuzz_$target: ${runs:-?} executions in ${seconds}s, ${added:-?} new inputs, no findings"
  else
    failed=1
    echo "fuzz_$target: FINDING (input saved in $findings):"
    tail -n 60 "$work/$target/run.log"
  fi
done
exit "$failed"
