#!/usr/bin/env bash
# Builds gp58 and runs every test twice: in an optimised build, then in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer; between the two it
# builds the browser page and runs its tests in headless Chromium, Firefox ESR
# and WebKitGTK (scripts/test-web.sh). The demo generator
# suites (label "slow") read nothing from outside and run in the first pass
# only, as does the test that opens the demo's web edition in headless
# Chromium; every other suite, and each fuzz target over its seeds, runs in both.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --browser --web
scripts/check-layers.sh

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# Line tables only (-g1): stack traces keep their files and lines, and the
# builds take less time than with full debug information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DGP58_WERROR=ON -DGP58_BROWSER_TESTS=ON "${launcher[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
scripts/check-install.sh build

# The reader in the browser: built with Emscripten (libopenmpt compiled once
# into the user's cache) and driven in Chromium, Firefox and WebKit, by the
# test entry (frames and sound against the native headless reader), by real
# input, and with an audio device of the tests' own.
scripts/build-web.sh build-web
scripts/test-web.sh build build-web

# The sanitizer build runs the tests only: no benchmarks, and the demo issue
# the plain build packed.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DGP58_SANITIZE=ON -DGP58_HEADER_CHECK=OFF -DGP58_WERROR=ON \
  -DGP58_BUILD_BENCHMARKS=OFF -DGP58_DEMO_ISSUE_FILE="$PWD/build/demo-issue.bin" "${launcher[@]}"
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --label-exclude slow
