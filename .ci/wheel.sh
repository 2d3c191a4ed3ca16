#!/usr/bin/env bash
# The Python package as a user installs it: the wheel built from the source tree with Debian's
# build tools (python3 -m build --no-isolation, no package index), installed into a fresh virtual
# environment made with --system-site-packages (so that numpy, pandas, Dask, pytest and mypy come
# from Debian's packages), and the pytest suite run against the installed package, not the build
# tree; then mypy --strict over the examples of docs/python.md against the installed stub. The
# suite's programs and its test kit come from the native build, which this builds where needed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
export DEBIAN_FRONTEND=noninteractive

. .ci/lib.sh

step "install packages"
apt-get install -y -q --no-install-recommends \
  cmake ninja-build g++ googletest libgtest-dev python3 python3-dev python3-venv python3-build \
  python3-setuptools python3-wheel pybind11-dev python3-pybind11 python3-pytest python3-numpy \
  python3-pandas python3-distributed mypy >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "the wheel"
python=/usr/bin/python3
"$python" -m build --no-isolation --wheel --outdir "$work/dist" . >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
wheels=("$work"/dist/quorlex-*.whl)
wheel=${wheels[0]}
version=$(sed -n 's/^project(quorlex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
check "the wheel carries project()'s version $version" \
  test "$(basename "$wheel" | cut -d- -f2)" = "$version"
listing=$("$python" -m zipfile -l "$wheel" | awk 'NR > 1 {print $1}')
for file in quorlex/__init__.py quorlex/__init__.pyi quorlex/py.typed; do
  check "the wheel holds $file" grep -qx "$file" <<<"$listing"
done
check "the wheel holds the extension" grep -qx 'quorlex/_quorlex\.cpython-.*\.so' <<<"$listing"

step "a fresh virtual environment"
"$python" -m venv --system-site-packages "$work/env"
env=$work/env/bin/python
"$env" -m pip install --quiet --no-index --no-deps "$wheel"
installed=$(cd "$work" && "$env" -c 'import quorlex; print(quorlex.__file__)')
check "quorlex is imported from the environment ($installed)" \
  test "$installed" = "$("$env" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')/quorlex/__init__.py"

step "the pytest suite against the installed package"
cmake --preset default >/dev/null
cmake --build --preset default --target quorlex quorlex-info quorlex-pack quorlex_testkit >/dev/null
bin=$repo/build/default
status=0
(cd "$work" && PYTHONPATH=$bin/tests/python QUORLEX=$bin/tool/quorlex QUORLEX_INFO=$bin/info/quorlex-info \
  QUORLEX_PACK=$bin/pack_command/quorlex-pack PYTHONDONTWRITEBYTECODE=1 \
  "$env" -m pytest -q -p no:cacheprovider -p no:tmpdir "$repo/tests/python") || status=$?
check "the pytest suite passes against the installed package" test "$status" -eq 0

step "mypy --strict over the examples of docs/python.md"
mkdir "$work/examples"
"$python" - "$repo/docs/python.md" "$work/examples" <<'EOF'
import pathlib, re, sys
blocks = re.findall(r"^```python\n(.*?)^```$", pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"),
                    re.MULTILINE | re.DOTALL)
for number, block in enumerate(blocks, start=1):
    pathlib.Path(sys.argv[2], f"example_{number}.py").write_text(block, encoding="utf-8")
EOF
# The check is of quorlex's stub: the modules of others that have no types of their own (pandas
# ships none; distributed's Client is untyped) are taken as Any.
cat >"$work/mypy.ini" <<'EOF'
[mypy]
strict = True
[mypy-pandas.*]
ignore_missing_imports = True
[mypy-distributed.*]
follow_imports = skip
EOF
count=$(find "$work/examples" -name 'example_*.py' | wc -l)
status=0
(cd "$work/examples" && "$env" -m mypy --config-file "$work/mypy.ini" \
  --cache-dir "$work/mypy-cache" .) || status=$?
check "mypy --strict passes on the $count examples" test "$status" -eq 0 -a "$count" -ge 6

summary wheel
