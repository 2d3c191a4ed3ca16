#!/usr/bin/env bash
# Installs quorlex the way a user does and checks what lands: a release build installed into a
# temporary prefix, the installed programs run on the bundled samples in a fresh directory, the
# library found by find_package and pkg-config for a program built against it, the Python module
# imported, the manual pages found and rendered by man(1), the plain-text manuals of the Windows
# zip, and the Debian package built by CPack, listed, and all of it run from its unpacked tree.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

. .ci/lib.sh

step "install packages"
apt-get install -y -q --no-install-recommends \
  cmake make g++ gzip groff-base man-db dpkg-dev pkg-config python3 python3-dev pybind11-dev \
  >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
prefix=$work/prefix

step "release build, installed into a temporary prefix"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORLEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
cmake --install "$build" --prefix "$prefix"

# decodes_sample NAME PROGRAM: runs PROGRAM on samples/example.qlx in a fresh working directory
# and checks the exit status, the output file and debug.log against samples/example.out and
# samples/example.log, and that nothing went to standard output.
decodes_sample() {
  local name=$1 program=$2 run status
  run=$(mktemp -d "$work/run.XXXXXX")
  status=0
  (cd "$run" && "$program" "$OLDPWD/samples/example.qlx" example.out >stdout) || status=$?
  check "$name: exit status 0" test "$status" -eq 0
  check "$name: decoded output" cmp samples/example.out "$run/example.out"
  check "$name: debug.log" cmp samples/example.log "$run/debug.log"
  check "$name: nothing on standard output" test ! -s "$run/stdout"
}

# round_trip NAME BINDIR: packs samples/hello.txt with BINDIR/quorlex-pack and decodes the result
# with BINDIR/quorlex, in a fresh working directory; the text must come back unchanged.
round_trip() {
  local name=$1 bindir=$2 run status
  run=$(mktemp -d "$work/run.XXXXXX")
  status=0
  (cd "$run" && "$bindir/quorlex-pack" "$OLDPWD/samples/hello.txt" hello.qlx >stdout) ||
    status=$?
  check "$name: quorlex-pack exit status 0, nothing on standard output" \
    test "$status" -eq 0 -a ! -s "$run/stdout"
  (cd "$run" && "$bindir/quorlex" hello.qlx hello.out >stdout) || true
  check "$name: quorlex decodes the packed text back" cmp samples/hello.txt "$run/hello.out"
}

# maps_sample NAME PROGRAM: runs PROGRAM, a quorlex-view, on the sample in a fresh working
# directory: the report is written and is the only file there, and nothing is printed.
maps_sample() {
  local name=$1 program=$2 run status
  run=$(mktemp -d "$work/run.XXXXXX")
  status=0
  (cd "$run" && "$program" "$OLDPWD/samples/example.qlx" example.html >stdout 2>stderr) ||
    status=$?
  check "$name: exit status 0, nothing on standard output or error" \
    test "$status" -eq 0 -a ! -s "$run/stdout" -a ! -s "$run/stderr"
  check "$name: the report and no debug.log" \
    test "$(names_in "$run")" = "example.html stderr stdout "
  check "$name: an HTML page" grep -q '^<!DOCTYPE html>' "$run/example.html"
}

# lists_sample NAME PROGRAM: runs PROGRAM, a quorlex-info, on the sample in a fresh working
# directory: its token table's text column is samples/example.log's lines, -t says what is wrong
# with the sample (its header says 16, it decodes to 10 bytes), and it writes no file.
lists_sample() {
  local name=$1 program=$2 run status
  run=$(mktemp -d "$work/run.XXXXXX")
  (cd "$run" && "$program" --tokens "$OLDPWD/samples/example.qlx" >tokens)
  check "$name: the token table's text is debug.log's" cmp -s \
    <(cut -f 10 "$run/tokens" | tail -n +2) <(tr -d '\r' <samples/example.log | sed 's/^\t//')
  status=0
  (cd "$run" && "$program" -t "$OLDPWD/samples/example.qlx" 2>stderr) || status=$?
  check "$name: -t fails the sample, exit status 1" test "$status" -eq 1
  check "$name: -t says why" grep -q ': decoded 10 bytes, header says 16$' "$run/stderr"
  check "$name: no debug.log" test "$(names_in "$run")" = "stderr tokens "
}

# quietly COMMAND...: runs COMMAND with its standard output dropped.
quietly() { "$@" >/dev/null; }

# links_library NAME PREFIX: builds tests/install/consumer.cpp against the library installed
# under PREFIX, through quorlex/quorlex.h, once through find_package(quorlex) and once through
# pkg-config, and runs each on the sample in a fresh directory: the trace is samples/example.log,
# the packer packs it and the decoder gives it back, and no debug.log is left.
links_library() {
  local name=$1 root=$2 consumer=$work/consumer-$1 run pc
  cmake -S tests/install -B "$consumer" -DCMAKE_PREFIX_PATH="$root" >/dev/null
  check "$name: a project finds the library with find_package" quietly cmake --build "$consumer"
  pc=$(find "$root" -name quorlex.pc -path '*/pkgconfig/*' | head -n 1)
  # The flags pkg-config prints are words of their own.
  # shellcheck disable=SC2046
  check "$name: pkg-config finds the library" \
    g++ -std=c++17 -o "$consumer/consumer-pc" tests/install/consumer.cpp \
    $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs quorlex)
  for program in "$consumer/consumer" "$consumer/consumer-pc"; do
    run=$(mktemp -d "$work/run.XXXXXX")
    (cd "$run" && "$program" "$OLDPWD/samples/example.qlx" >trace) || true
    check "$name: $(basename "$program") prints the trace" \
      cmp -s <(head -n 10 "$run/trace") samples/example.log
    check "$name: $(basename "$program") packs the trace and decodes it back" \
      grep -qx 'the trace packs into [0-9]* bytes and decodes back' "$run/trace"
    check "$name: $(basename "$program") leaves no debug.log" test ! -e "$run/debug.log"
  done
}

# imports_module NAME DIR: imports the Python package from DIR and decodes the sample with it,
# from its bytes and from its path.
imports_module() {
  local name=$1 dir=$2 decoded
  decoded=$(PYTHONPATH=$dir PYTHONDONTWRITEBYTECODE=1 python3 -c '
import sys, quorlex
data = open(sys.argv[1], "rb").read()
sys.stdout.buffer.write(quorlex.decode(data))
assert quorlex.decode(sys.argv[1]) == quorlex.decode(data)
assert quorlex.trace(data).encode() == open(sys.argv[2], "rb").read()' \
    samples/example.qlx samples/example.log | od -An -tx1) || decoded=
  check "$name: the Python package decodes the sample" \
    test "$decoded" = "$(od -An -tx1 <samples/example.out)"
  check "$name: the stub and py.typed in it" test -f "$dir/quorlex/__init__.pyi" -a \
    -f "$dir/quorlex/py.typed"
}

step "the installed tree"
for program in quorlex quorlex-pack quorlex-view quorlex-info; do
  check "$program installed and executable" test -x "$prefix/bin/$program"
done
check "license installed" cmp LICENSE "$prefix/share/doc/quorlex/copyright"
decodes_sample "installed quorlex" "$prefix/bin/quorlex"
round_trip "installed programs" "$prefix/bin"
maps_sample "installed quorlex-view" "$prefix/bin/quorlex-view"
lists_sample "installed quorlex-info" "$prefix/bin/quorlex-info"
links_library installed "$prefix"
imports_module "installed" "$prefix/lib/python3/dist-packages"

# Line widths differ between man(1) and the text rendering, so words are compared, not lines.
words() { LC_ALL=C tr -s '[:space:]' ' '; }
for page in quorlex quorlex-pack quorlex-view quorlex-info; do
  step "the manual page $page(1)"
  found=$(MANPATH="$prefix/share/man" man -w "$page") || found=
  check "man finds $page(1) in the prefix" \
    test "$found" = "$prefix/share/man/man1/$page.1.gz"
  groff_warnings=$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  check "groff renders $page(1) without a warning" test -z "$groff_warnings"
  [ -z "$groff_warnings" ] || printf '%s\n' "$groff_warnings"
  rendered=$work/$page.man
  LC_ALL=C MANPATH="$prefix/share/man" MANROFFOPT=-ww man "$page" >"$rendered" 2>"$work/man.err"
  check "man renders $page(1) without a warning" test ! -s "$work/man.err"
  for section in NAME SYNOPSIS DESCRIPTION DIAGNOSTICS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    check "$page(1) has section $section" grep -qx "$section" "$rendered"
  done

  # The same page as the Windows zip carries it.
  text=$work/$page.txt
  cmake -DGROFF="$(command -v groff)" -DINPUT="$build/docs/$page.1" -DOUTPUT="$text" \
    -P cmake/ManualText.cmake 2>"$work/text.err"
  check "$page.txt rendered without a warning" test ! -s "$work/text.err"
  check "$page.txt: every line ends in CR LF" \
    test "$(grep -c $'\r$' "$text")" -eq "$(wc -l <"$text")"
  check "$page.txt: plain ASCII, no escapes or overstrikes" \
    test -z "$(LC_ALL=C tr -d '\t\r\n\040-\176' <"$text" | head -c 1)"
  check "$page.txt: same words as $page(1)" \
    cmp -s <(words <"$text") <(LC_ALL=C col -bx <"$rendered" | words)
done
for section in "COMPRESSED FORMAT" TRACE FILES; do
  check "quorlex(1) has section $section" grep -qx "$section" "$work/quorlex.man"
done

step "the Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/quorlex_*.deb)
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/quorlex ./usr/bin/quorlex-pack ./usr/bin/quorlex-view ./usr/bin/quorlex-info \
  ./usr/share/man/man1/quorlex.1.gz ./usr/share/man/man1/quorlex-pack.1.gz \
  ./usr/share/man/man1/quorlex-view.1.gz ./usr/share/man/man1/quorlex-info.1.gz \
  ./usr/share/doc/quorlex/copyright ./usr/include/quorlex/quorlex.h \
  ./usr/include/quorlex/tool/Decoder.h ./usr/include/quorlex/tool/IDecodeTrace.h \
  ./usr/include/quorlex/tool/ITokenCursor.h ./usr/include/quorlex/pack/Packer.h \
  ./usr/lib/libquorlex.a ./usr/lib/cmake/quorlex/quorlexConfig.cmake \
  ./usr/lib/pkgconfig/quorlex.pc ./usr/lib/python3/dist-packages/quorlex/__init__.py \
  ./usr/lib/python3/dist-packages/quorlex/__init__.pyi \
  ./usr/lib/python3/dist-packages/quorlex/py.typed; do
  check "package holds $file" grep -qx "$file" <<<"$listing"
done
check "package is named quorlex" test "$(dpkg-deb -f "$deb" Package)" = quorlex
check "file name carries version $version" test "$(basename "$deb")" = \
  "quorlex_${version}_$(dpkg --print-architecture).deb"
for page in quorlex quorlex-pack quorlex-view quorlex-info; do
  check "$page(1) footer carries version $version" grep -q "quorlex $version" "$work/$page.man"
done
check "package holds the Python package's extension" \
  grep -qx './usr/lib/python3/dist-packages/quorlex/_quorlex\.cpython-.*\.so' <<<"$listing"
check "package recommends the python3 the module is built for" \
  grep -q '^python3 (>= 3\.[0-9]*), python3 (<< 3\.[0-9]*)$' <<<"$(dpkg-deb -f "$deb" Recommends)"
depends=$(dpkg-deb -f "$deb" Depends)
check "depends on the C and C++ runtimes ($depends)" \
  grep -q 'libc6.*libstdc++6' <<<"$depends"
dpkg-deb -x "$deb" "$work/unpacked"
decodes_sample "packaged quorlex" "$work/unpacked/usr/bin/quorlex"
round_trip "packaged programs" "$work/unpacked/usr/bin"
maps_sample "packaged quorlex-view" "$work/unpacked/usr/bin/quorlex-view"
lists_sample "packaged quorlex-info" "$work/unpacked/usr/bin/quorlex-info"
links_library packaged "$work/unpacked/usr"
imports_module "packaged" "$work/unpacked/usr/lib/python3/dist-packages"

summary install-check
