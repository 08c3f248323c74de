#!/usr/bin/env bash
# Installs what gp58 needs, builds it and runs the reader. With no arguments it
# reads the demo issue built into gp58; pass a magazine folder (one that holds
# GP#58.EXE) to read that issue, or any other gp58 options.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Optimised as the test command builds it, with line tables only (-g1): stack
# traces keep their files and lines, and the first build takes far less time
# than with full debug information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  >/dev/null
cmake --build build -j "$(nproc)" --target gp58 gp58-issue
if [ $# -eq 0 ]; then
  exec build/gp58 --demo
fi
exec build/gp58 "$@"
