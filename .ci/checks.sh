# Helpers of the check scripts, sourced by them: named steps and named checks with a tally.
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
# expect_example DIR: writes into DIR what decoding samples/example.qlx must leave behind,
# example.out and debug.log.
expect_example() {
  mkdir -p "$1"
  printf 'AAAABZ\nDEF' >"$1/example.out"
  printf '%s\r\n' 'header = 00000010' '00000004: FD' $'\tA (41)' \
    $'\tEE F0 (len = 03, offset = 0FEE)' $'\tB (42)' $'\tZ (5A)' $'\t0A' $'\tD (44)' \
    $'\tE (45)' $'\tF (46)' >"$1/debug.log"
}
