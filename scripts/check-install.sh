#!/usr/bin/env bash
# Checks what a user or a packager gets from a build: installs it into a
# staging folder and runs the installed programs from another folder, then
# builds the Debian package and checks its files, dependencies and lintian.
#
#   scripts/check-install.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
source_dir=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check-install: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# --- cmake --install into a staging folder -----------------------------------
stage="$work/stage"
cmake --install "$build" --prefix "$stage/usr" --strip >/dev/null
expected=(
  usr/bin/gp58 usr/bin/gp58-issue
  usr/share/applications/gp58.desktop
  usr/share/man/man6/gp58.6.gz usr/share/man/man1/gp58-issue.1.gz
  usr/share/doc/gp58/README.md usr/share/doc/gp58/copyright usr/share/doc/gp58/changelog.Debian.gz
  usr/share/doc/gp58/docs/headless-script.md
)
for size in 16 24 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/gp58.png"); done
for f in "${expected[@]}"; do [ -s "$stage/$f" ] || fail "the install lacks $f"; done
for size in 16 48 256; do
  file "$stage/usr/share/icons/hicolor/${size}x${size}/apps/gp58.png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "the ${size}x${size} icon is not a $size x $size RGBA PNG"
done
desktop-file-validate "$stage/usr/share/applications/gp58.desktop" || fail "desktop-file-validate rejects the desktop entry"
for page in man6/gp58.6.gz man1/gp58-issue.1.gz; do
  warnings=$(zcat "$stage/usr/share/man/$page" | groff -man -Tutf8 -ww -z 2>&1 || true)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
done
if grep -rlF -e "$build" -e "$source_dir" "$stage" >/dev/null; then
  fail "installed files refer to the build or source folder: $(grep -rlF -e "$build" -e "$source_dir" "$stage" | tr '\n' ' ')"
fi

# The installed programs, run from an unrelated folder with a fresh home.
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere" "$work/home"
cd "$elsewhere"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
[ "$("$stage/usr/bin/gp58" --version | head -n 1)" = "gp58 $version" ] || fail "gp58 --version does not say $version"
[ "$("$stage/usr/bin/gp58-issue" --version | head -n 1)" = "gp58-issue $version" ] || fail "gp58-issue --version does not say $version"
for program in gp58 gp58-issue; do
  case "$("$stage/usr/bin/$program" --version)" in
    *"MIT licence"*) ;;
    *) fail "$program --version does not name the licence" ;;
  esac
done
grep -q "^License: Expat" "$stage/usr/share/doc/gp58/copyright" || fail "the copyright file names no licence"
printf 'wait 30\nsnapshot first\n' > run.script
status=0
"$stage/usr/bin/gp58" --demo --headless --script run.script --out "$elsewhere" >/dev/null 2>run.err || status=$?
# 3: the script ended while the reader waited for input, as it should.
[ "$status" -eq 3 ] || fail "the installed gp58 --demo ended with $status: $(cat run.err)"
[ -s first.png ] || fail "the installed gp58 --demo wrote no snapshot"
"$stage/usr/bin/gp58-issue" info "$XDG_DATA_HOME/gp58/demo/GP#58.EXE" | grep -q "^contents rows: 320" ||
  fail "gp58-issue info cannot read the demo issue gp58 --demo put in place"
cd "$source_dir"

# --- the Debian package --------------------------------------------------------
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
arch=$(dpkg --print-architecture)
deb="$build/gp58_${version}-1_${arch}.deb"
[ -f "$deb" ] || fail "no package named the Debian way: $deb"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in "${expected[@]}"; do grep -qx "/$f" <<<"$contents" || fail "the package lacks /$f"; done
if grep -v -e '^/usr/bin/' -e '^/usr/share/' -e '^/$' -e '^/usr/$' <<<"$contents" | grep -q .; then
  fail "the package installs outside /usr/bin and /usr/share"
fi
depends=$(dpkg-deb -f "$deb" Depends)
needed=(libsdl2 libpng libspeechd)
# The music plays through libopenmpt once the reader links it.
if readelf -d "$stage/usr/bin/gp58" | grep -q 'NEEDED.*libopenmpt'; then needed+=(libopenmpt); fi
for lib in "${needed[@]}"; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
# Runtime libraries only: no -dev packages, no test or benchmark libraries.
for name in $(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//'); do
  case "$name" in
    # The window's speech: speech-dispatcher's client library, and the GLib it uses.
    libsdl2-*|libopenmpt*|libpng16-*|libspeechd2|libglib2.0-0|libc6|libgcc-s1|libstdc++6) ;;
    *) fail "unexpected dependency $name in: $depends" ;;
  esac
done
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors on $deb"
else
  echo "check-install: lintian is not installed; the package was not linted" >&2
fi
echo "check-install: installed tree, installed programs and $(basename "$deb") are fine"
