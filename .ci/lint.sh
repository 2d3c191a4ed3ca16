#!/usr/bin/env bash
# Static analysis of every C++ file of the build, over the compile database of the lint preset:
# clang-tidy with the checks of .clang-tidy, then cppcheck with .cppcheck-suppressions. Any
# finding of either fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-tidy >/dev/null || ! command -v cppcheck >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends clang-tidy cppcheck >/dev/null
fi

cmake --preset lint >/dev/null
database=build/lint/compile_commands.json

echo "clang-tidy $(clang-tidy --version | sed -n 's/.*version \([0-9.]*\).*/\1/p')"
# A source built into several programs is listed once per program; it is checked once. The
# findings go to standard output; the counts of suppressed warnings on standard error are dropped.
status=0
python3 -c 'import json, sys; print("\n".join(sorted({e["file"] for e in json.load(open(sys.argv[1]))})))' \
  "$database" | xargs -P "$(nproc)" -n 1 clang-tidy -p build/lint --quiet 2>build/lint/tidy.err ||
  status=$?
grep -v 'warnings\? generated\.$' build/lint/tidy.err >&2 || true
if [ "$status" -ne 0 ]; then
  echo "lint: clang-tidy findings above"
  exit 1
fi

echo "cppcheck $(cppcheck --version | sed 's/^Cppcheck //')"
mkdir -p build/lint/cppcheck
cppcheck --project="$database" --std=c++17 --library=googletest --library=posix \
  --enable=warning,style,performance,portability --inline-suppr \
  --suppressions-list=.cppcheck-suppressions --cppcheck-build-dir=build/lint/cppcheck \
  --error-exitcode=1 --quiet -j "$(nproc)"
echo "lint: clang-tidy and cppcheck found nothing"
