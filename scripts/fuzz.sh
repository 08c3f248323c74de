#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer for a given time:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is one of: explode pcx illustration article issue s3m script.
# Builds the target with Clang in build-fuzz (AddressSanitizer and
# UndefinedBehaviorSanitizer on), starts from the seeds of the plain build
# (build/fuzz-seeds) and the saved findings, and keeps what it learns in
# build-fuzz/corpus/TARGET. Crashes are written to build-fuzz/findings/TARGET.
# A finding worth keeping goes to tests/fuzz/regressions/TARGET, which the
# tests run.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

scripts/install-deps.sh --fuzz
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# The seeds come from the demo issue of the plain build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build --target gp58-fuzz-seed-corpus

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DGP58_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target "gp58-fuzz-$target"

corpus=build-fuzz/corpus/$target
findings=build-fuzz/findings/$target
mkdir -p "$corpus" "$findings"
inputs=("$corpus" "build/fuzz-seeds/$target")
options=()
if [ "$target" = explode ]; then
  # Every input is also imploded again; inputs the size of whole members make
  # that the bulk of the time.
  inputs=("$corpus" tests/fixtures/implode)
  options=(-max_len=20000)
fi
[ -d "tests/fuzz/regressions/$target" ] && inputs+=("tests/fuzz/regressions/$target")

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "build-fuzz/gp58-fuzz-$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$findings/" "${options[@]}" "$@" "${inputs[@]}"
