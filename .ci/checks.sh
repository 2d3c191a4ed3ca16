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
