#!/usr/bin/env bash
# Runs the browser tests of the reader's web build (tests/web/) in headless
# Chromium with Node's test runner: the page's headless scripts against the
# native headless reader, the page driven by browser input, and its weight
# and timings (printed as "measure:" lines).
#
#   scripts/test-web.sh [NATIVE_BUILD] [WEB_BUILD]     (default: build build-web)
#
# NATIVE_BUILD must hold gp58, gp58-issue and demo-issue.bin; WEB_BUILD the
# page made by scripts/build-web.sh (WEB_BUILD/site). GP58_CHROMIUM names
# another Chromium than /usr/bin/chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
web=${2:-build-web}

for file in "$native/gp58" "$native/gp58-issue" "$native/demo-issue.bin" "$web/site/index.html" "$web/site/gp58.js"; do
  if [ ! -e "$file" ]; then
    echo "test-web.sh: $file is missing: build the reader into $native and the page with scripts/build-web.sh $web" >&2
    exit 2
  fi
done
command -v node >/dev/null || { echo "test-web.sh: node (20 or later) is needed" >&2; exit 2; }
chromium=${GP58_CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || { echo "test-web.sh: $chromium is missing (apt-get install chromium)" >&2; exit 2; }

# What the tests take from npm (tests/web/package.json, package-lock.json).
if [ ! -d tests/web/node_modules/axe-core ]; then
  command -v npm >/dev/null || { echo "test-web.sh: npm is needed for the tests' packages (tests/web/package.json)" >&2; exit 2; }
  (cd tests/web && npm ci --no-audit --no-fund)
fi

export GP58_BUILD
GP58_BUILD=$(cd "$native" && pwd)
export GP58_WEB_BUILD
GP58_WEB_BUILD=$(cd "$web" && pwd)
rm -rf "$GP58_WEB_BUILD/web-test-actual"

# One file at a time: the timings are measured on a machine otherwise idle.
exec node --test --test-concurrency=1 tests/web/
