#!/usr/bin/env bash
# Runs the browser tests of the reader's web build (tests/web/) with Node's
# test runner in three engines: headless Chromium, headless Firefox ESR
# (WebDriver BiDi) and WebKitGTK (WebKitWebDriver under Xvfb): the page's
# headless scripts against the native headless reader, the page driven by
# browser input, its sound (with a PulseAudio null sink of its own), and its
# weight and timings (printed as "measure:" lines).
#
#   scripts/test-web.sh [NATIVE_BUILD] [WEB_BUILD]     (default: build build-web)
#
# NATIVE_BUILD must hold gp58, gp58-issue and demo-issue.bin; WEB_BUILD the
# page made by scripts/build-web.sh (WEB_BUILD/site). GP58_ENGINES chooses
# the engines (default: chromium,firefox,webkit); GP58_CHROMIUM,
# GP58_FIREFOX and GP58_WEBKIT_DRIVER name other browsers than Debian's.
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
engines=${GP58_ENGINES:-chromium,firefox,webkit}
need() {  # engine, program, Debian package
  case ",$engines," in *",$1,"*) [ -x "$2" ] || { echo "test-web.sh: $2 is missing (apt-get install $3)" >&2; exit 2; } ;; esac
}
need chromium "${GP58_CHROMIUM:-/usr/bin/chromium}" chromium
need firefox "${GP58_FIREFOX:-/usr/bin/firefox-esr}" firefox-esr
need webkit "${GP58_WEBKIT_DRIVER:-/usr/bin/WebKitWebDriver}" webkit2gtk-driver
need webkit /usr/bin/Xvfb xvfb
for tool in /usr/bin/pulseaudio /usr/bin/pactl; do
  [ -x "$tool" ] || { echo "test-web.sh: $tool is missing (apt-get install pulseaudio pulseaudio-utils)" >&2; exit 2; }
done
command -v npm >/dev/null || { echo "test-web.sh: npm is needed (apt-get install npm)" >&2; exit 2; }
# The tests' npm packages (ws, Firefox's WebSocket client; axe-core), as locked.
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

export GP58_BUILD
GP58_BUILD=$(cd "$native" && pwd)
export GP58_WEB_BUILD
GP58_WEB_BUILD=$(cd "$web" && pwd)
rm -rf "$GP58_WEB_BUILD/web-test-actual"

# One file at a time: the timings are measured on a machine otherwise idle.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
node --test --test-concurrency=1 tests/web/ 2>&1 | tee "$log" || status=$?
[ $status -eq 0 ] && exit 0

# WebKitGTK's page process sometimes dies under the real-input test (the
# driver says "session deleted because of page crash or hang"; seen in about
# half of the runs, cause not yet found). When that suite in WebKit is the
# only failure and the page crashed, it runs once more, and its second run
# decides; any other failure fails at once.
failed=$(grep -E '^not ok [0-9]+ - ' "$log" || true)
if grep -q 'session deleted because of page crash or hang' "$log" &&
   [ "$(grep -cv 'the page driven by browser input (webkit)' <<<"$failed")" -eq 0 ]; then
  echo "test-web.sh: WebKit's page crashed or hung in the real-input test (a known fault); running that suite once more"
  GP58_ENGINES=webkit node --test tests/web/real-input.test.mjs
  exit
fi
exit $status
