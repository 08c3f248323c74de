#!/usr/bin/env bash
# Builds the reader for the browser: build-web/site/index.html and what it
# loads, a static page that opens the demo issue and works from file:// as
# well as from any static web server.
#
# It installs what it needs (Debian's emscripten; libopenmpt's source through a
# deb-src entry for this machine's Debian suites) and compiles libopenmpt with
# emscripten once per version and flags into the user's cache folder
# ($XDG_CACHE_HOME/gp58, default ~/.cache/gp58), so later builds link it at
# once. The demo issue comes from a native build (build/demo-issue.bin), made
# here first when it is missing.
#
#   scripts/build-web.sh [BUILD_DIR]        (default: build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build-web}
case $out in /*) ;; *) out=$root/$out ;; esac
jobs=$(nproc)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

need=()
for p in emscripten dpkg-dev cmake ninja-build; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
# Emscripten's JavaScript optimizer needs Debian's node modules (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# --- libopenmpt, compiled once into the cache ---------------------------------
openmpt_version=0.6.9
openmpt_flags=(-std=c++17 -O2 -fexceptions -DLIBOPENMPT_BUILD -DNDEBUG)
# sed reads to the end: head would leave emcc writing into a closed pipe (an error under pipefail).
emcc_version=$(emcc --version | sed -n 1p)
key=$(printf '%s\n' "$openmpt_version" "$emcc_version" "${openmpt_flags[*]}" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/gp58/libopenmpt-$openmpt_version-$key
if [ ! -f "$cache/lib/libopenmpt.a" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/gp58-openmpt.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  if ! apt-get source --print-uris libopenmpt 2>/dev/null | grep -q "libopenmpt_$openmpt_version"; then
    # Debian's source packages for the suites this machine installs from.
    suites=$(grep -rhoE '^Suites:.*' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1 | cut -d: -f2 || true)
    cat <<EOF | $sudo tee /etc/apt/sources.list.d/gp58-deb-src.sources >/dev/null
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${suites:- bookworm bookworm-updates}
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    $sudo apt-get update -qq
  fi
  (cd "$work" && apt-get source --download-only libopenmpt >/dev/null 2>&1)
  dsc=$(ls "$work"/libopenmpt_"$openmpt_version"-*.dsc 2>/dev/null | head -n1 || true)
  if [ -z "$dsc" ]; then
    echo "build-web.sh: Debian's source of libopenmpt is not version $openmpt_version:" \
      "$(ls "$work"/*.dsc 2>/dev/null || echo none found); the page is built and tested with $openmpt_version" >&2
    exit 1
  fi
  # apt-get has checked the files against the signed package index.
  (cd "$work" && dpkg-source --no-check -x "$dsc" src >/dev/null 2>&1)
  src=$work/src
  # The library's sources: the .cpp files Makefile.am lists for libopenmpt.la.
  mapfile -t sources < <(awk '
    /^libopenmpt_la_SOURCES \+= \$\(/ { v = $3; gsub(/[$()]/, "", v); want[v] = 1 }
    /^libopenmpt_la_SOURCES \+= [^$]/ { direct[$3] = 1 }
    /^[A-Z_]+ \+= / { list[$1] = list[$1] " " $3 }
    END {
      for (v in want) { n = split(list[v], a, " "); for (i = 1; i <= n; i++) if (a[i] ~ /\.cpp$/) print a[i] }
      for (d in direct) if (d ~ /\.cpp$/) print d
    }' "$src/Makefile.am" | sort)
  echo "Compiling libopenmpt $openmpt_version for the browser (${#sources[@]} files; once per version and flags)"
  mkdir -p "$work/obj"
  printf '%s\n' "${sources[@]}" | (cd "$src" && xargs -P "$jobs" -I{} sh -c '
    obj="$0/obj/$(echo "{}" | tr / _).o"
    em++ "$@" -Ibuild/svn_version -I. -Isrc -Icommon -c "{}" -o "$obj" 2>"$obj.log" || { cat "$obj.log"; exit 255; }' \
    "$work" "${openmpt_flags[@]}")
  mkdir -p "$cache.partial/lib" "$cache.partial/include/libopenmpt"
  emar rcs "$cache.partial/lib/libopenmpt.a" "$work"/obj/*.o
  cp "$src"/libopenmpt/libopenmpt.hpp "$src"/libopenmpt/libopenmpt.h "$src"/libopenmpt/libopenmpt_config.h \
    "$src"/libopenmpt/libopenmpt_version.h "$cache.partial/include/libopenmpt/"
  cp "$src/LICENSE" "$cache.partial/LICENSE"
  rm -rf "$cache"
  mv "$cache.partial" "$cache"
fi

# --- the demo issue, the BIOS font and the icon, from the native build ----------
demo=$root/build/demo-issue.bin
font=$root/build/bios_font.cpp
icons=$root/build/web-icons
if [ ! -s "$demo" ] || [ ! -s "$font" ] || [ ! -s "$icons/gp58-512.png" ]; then
  echo "Packing the demo issue, generating the BIOS font and drawing the icon with a native build (build/)"
  scripts/install-deps.sh
  [ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs" --target gp58-demo-issue gp58-bios-font-source gp58-web-icons
fi

# --- the reader ----------------------------------------------------------------
emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DGP58_OPENMPT_WEB="$cache" -DGP58_DEMO_ISSUE_FILE="$demo" -DGP58_BIOS_FONT_SOURCE="$font" -DGP58_WEB_ICONS="$icons" >/dev/null
cmake --build "$out" -j "$jobs"
echo "The page: $out/site/index.html (open it in a browser, or serve $out/site/ with any static web server)"
