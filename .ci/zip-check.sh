#!/usr/bin/env bash
# Builds the Windows zips the way a release does (the windows-x86 and windows-x64 presets, tests
# off, then cpack), checks what each holds, and runs the unpacked programs under Wine on the
# bundled samples in a fresh directory, with nothing beside them but what the zip brought.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

. .ci/lib.sh

step "install packages"
dpkg --add-architecture i386
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends cmake ninja-build groff-base unzip \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386 >/dev/null

work=$(mktemp -d)
# Wine leaves its server's directories in the temporary directory; these go with the work.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
wineservers=()
cleanup() {
  local prefix
  for prefix in "${wineservers[@]}"; do WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

for preset in windows-x86 windows-x64; do
  case $preset in
    windows-x86) system=win32 ;;
    windows-x64) system=win64 ;;
  esac
  step "$preset: the $system zip"
  build=$work/build-$preset
  cmake --preset "$preset" -B "$build" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
    -DQUORLEX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" >/dev/null
  (cd "$build" && cpack -G ZIP >/dev/null)

  zips=("$build"/quorlex-*-"$system".zip)
  zip=${zips[0]}
  check "$preset: zip built" test -f "$zip"
  folder=$(basename "$zip" .zip)
  listing=$(unzip -Z1 "$zip" | sort)
  check "$preset: zip holds $folder/ with the programs, their manuals and the license only" \
    test "$listing" = "$(printf "$folder/%s\n" LICENSE.txt quorlex-info.exe quorlex-info.txt \
      quorlex-pack.exe quorlex-pack.txt quorlex-view.exe quorlex-view.txt quorlex.exe quorlex.txt)"

  unpacked=$work/unpacked-$preset
  mkdir "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  check "$preset: license" cmp -s LICENSE "$unpacked/$folder/LICENSE.txt"
  version=${folder#quorlex-}
  version=${version%-"$system"}
  for page in quorlex quorlex-pack quorlex-view quorlex-info; do
    text=$unpacked/$folder/$page.txt
    check "$preset: $page.txt in CR LF lines" \
      test "$(grep -c $'\r$' "$text")" -eq "$(wc -l <"$text")"
    check "$preset: $page.txt names version $version" grep -q "quorlex $version" "$text"
  done

  run=$work/run-$preset
  mkdir "$run"
  wineprefix=$work/wine-$preset
  wineservers+=("$wineprefix")
  # wine_run PROGRAM ARGS...: runs the unpacked PROGRAM.exe in the run directory.
  wine_run() {
    local program=$1
    shift
    (cd "$run" && WINEPREFIX=$wineprefix WINEARCH=$system WINEDEBUG=-all \
      wine "$unpacked/$folder/$program.exe" "$@")
  }
  status=0
  wine_run quorlex "$PWD/samples/example.qlx" example.out >"$run/stdout" || status=$?
  check "$preset: exit status 0" test "$status" -eq 0
  check "$preset: decoded output" cmp samples/example.out "$run/example.out"
  check "$preset: debug.log" cmp samples/example.log "$run/debug.log"
  check "$preset: nothing on standard output" test ! -s "$run/stdout"

  status=0
  wine_run quorlex-pack "$PWD/samples/hello.txt" hello.qlx >"$run/stdout" || status=$?
  check "$preset: quorlex-pack exit status 0, nothing on standard output" \
    test "$status" -eq 0 -a ! -s "$run/stdout"
  wine_run quorlex hello.qlx hello.out >/dev/null || true
  check "$preset: quorlex decodes the packed text back" cmp samples/hello.txt "$run/hello.out"

  view_run=$work/view-$preset
  mkdir "$view_run"
  status=0
  (cd "$view_run" && WINEPREFIX=$wineprefix WINEARCH=$system WINEDEBUG=-all \
    wine "$unpacked/$folder/quorlex-view.exe" "$OLDPWD/samples/example.qlx" example.html \
    >stdout 2>stderr) || status=$?
  # Wine may add notes of its own on standard error.
  check "$preset: quorlex-view exit status 0, nothing on standard output" \
    test "$status" -eq 0 -a ! -s "$view_run/stdout"
  check "$preset: quorlex-view writes the report and no debug.log" \
    test "$(names_in "$view_run")" = "example.html stderr stdout "
  check "$preset: quorlex-view's report is an HTML page" \
    grep -q '^<!DOCTYPE html>' "$view_run/example.html"

  info_run=$work/info-$preset
  mkdir "$info_run"
  status=0
  (cd "$info_run" && WINEPREFIX=$wineprefix WINEARCH=$system WINEDEBUG=-all \
    wine "$unpacked/$folder/quorlex-info.exe" --tokens "$OLDPWD/samples/example.qlx" \
    >tokens 2>stderr) || status=$?
  check "$preset: quorlex-info exit status 0" test "$status" -eq 0
  check "$preset: quorlex-info's token table in CR LF lines" \
    test "$(grep -c $'\r$' "$info_run/tokens")" -eq "$(wc -l <"$info_run/tokens")"
  check "$preset: quorlex-info's token table holds debug.log's text" cmp -s \
    <(tr -d '\r' <"$info_run/tokens" | cut -f 10 | tail -n +2) \
    <(tr -d '\r' <samples/example.log | sed 's/^\t//')
  check "$preset: quorlex-info writes no debug.log" \
    test "$(names_in "$info_run")" = "stderr tokens "
done

summary zip-check
