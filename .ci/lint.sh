#!/usr/bin/env bash
# Static analysis: every C++ file of the build, over the compile database of the lint preset
# (clang-tidy with the checks of .clang-tidy, then cppcheck with .cppcheck-suppressions); every
# shell script (shellcheck); every Python file (pyflakes); the report page's script files (ESLint,
# with view/page/eslint.config.mjs). Any finding fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-tidy >/dev/null || ! command -v cppcheck >/dev/null ||
  ! command -v shellcheck >/dev/null || ! command -v pyflakes3 >/dev/null ||
  ! command -v npm >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends clang-tidy cppcheck shellcheck pyflakes3 >/dev/null
  command -v npm >/dev/null || apt-get install -y -q --no-install-recommends nodejs npm >/dev/null
fi

echo "shellcheck $(shellcheck --version | sed -n 's/^version: //p')"
git ls-files '*.sh' .ci/run | xargs shellcheck -f gcc

echo "pyflakes $(pyflakes3 --version | sed 's/ .*//')"
git ls-files '*.py' | xargs pyflakes3

# ESLint and its rules, at fixed versions, installed into the build tree: the source tree holds no
# node_modules and no lock file.
eslint=build/lint/eslint
eslintVersion=9.39.5
if [ "$(cat "$eslint/version" 2>/dev/null)" != "$eslintVersion" ]; then
  rm -rf "$eslint" && mkdir -p "$eslint"
  (cd "$eslint" && npm install --no-save --no-package-lock --no-audit --no-fund --loglevel=error \
    "eslint@$eslintVersion" "@eslint/js@$eslintVersion" "globals@16.3.0" >/dev/null)
  echo "$eslintVersion" >"$eslint/version"
fi
cp view/page/eslint.config.mjs "$eslint/"
echo "eslint $("$eslint/node_modules/.bin/eslint" --version)"
git ls-files 'view/page/*.js' | xargs "$eslint/node_modules/.bin/eslint" --no-config-lookup \
  -c "$eslint/eslint.config.mjs" --max-warnings 0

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
