# shellcheck shell=bash
# Helpers of the check scripts (.ci/install-check.sh, .ci/zip-check.sh): named steps and named
# checks with a tally. Sourced, not run: `. .ci/lib.sh` from the repository root.
step() { printf '\n=== %s\n' "$*"; }

passed=0
failed=0
pass() { passed=$((passed + 1)); printf 'ok    %s\n' "$*"; }
fail() { failed=$((failed + 1)); printf 'FAIL  %s\n' "$*"; }
# check NAME COMMAND...: one named check that passes when the command succeeds.
check() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
# summary NAME: the tally line; fails when any check failed.
summary() {
  printf '\n%s: %d passed, %d failed\n' "$1" "$passed" "$failed"
  [ "$failed" -eq 0 ]
}
# names_in DIR: the names in DIR, sorted, each followed by a space.
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' '; }
