#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking gp58
# need (the window's tests run it on a virtual X display, Xvfb, and press
# keys and read the clipboard with xdotool and xclip), and the tools that
# check its install and package (dpkg-shlibdeps, file, groff,
# desktop-file-validate, lintian). Safe to run again: it does
# nothing when everything is there. With --fuzz it also installs Clang and
# libFuzzer for scripts/fuzz.sh; with --browser, the browsers and what drives
# them for the tests that open the web edition and the browser page (Chromium;
# Firefox ESR, which speaks WebDriver BiDi itself; WebKitGTK's WebKitWebDriver
# with an Xvfb display; PulseAudio for an audio device of the tests' own; npm
# for the tests' WebSocket client); with --web, Emscripten for the
# browser page (scripts/build-web.sh). The test command asks for both.
set -euo pipefail

packages=(
  cmake ninja-build gcc g++ pkg-config
  libsdl2-dev libopenmpt-dev libpng-dev zlib1g-dev nlohmann-json3-dev libspeechd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool xclip
  dpkg-dev file groff-base desktop-file-utils lintian
)
for option in "$@"; do
  case $option in
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    --browser)
      packages+=(chromium firefox-esr webkit2gtk-driver xvfb xauth pulseaudio pulseaudio-utils)
      # Debian's npm only where there is none (a Node of its own brings one).
      command -v npm >/dev/null || packages+=(npm)
      ;;
    --web) packages+=(emscripten) ;;
    *) echo "usage: scripts/install-deps.sh [--fuzz] [--browser] [--web]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
