#!/usr/bin/env bash
# Writes the web edition of the demo issue and photographs three of its pages
# (the index, the first article, the first picture) in headless Chromium, to
# look at by eye. The test command checks the same pages in Chromium
# (gp58-browser-tests); this script keeps the pictures for a person to see.
#
#   scripts/web-edition-shots.sh OUT_DIR [BUILD_DIR]    (needs: apt-get install chromium)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:?usage: scripts/web-edition-shots.sh OUT_DIR [BUILD_DIR]}")
build=${2:-build}
command -v chromium >/dev/null || { echo "web-edition-shots: chromium is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME="$work" XDG_DATA_HOME="$work/data" "$build/gp58" --demo --headless --script /dev/null --out "$work" >/dev/null 2>&1 || true
"$build/gp58-issue" export --html "$work/data/gp58/demo/GP#58.EXE" "$work/site"
mkdir -p "$out"
for page in index.html "$(cd "$work/site" && ls article-*.html | head -1)" "$(cd "$work/site" && ls picture-*.html | head -1)"; do
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --user-data-dir="$work/chromium" --window-size=720,1400 \
    --screenshot="$out/${page%.html}.png" "file://$work/site/$page" >/dev/null 2>&1
done
echo "web-edition-shots: $(ls "$out" | tr '\n' ' ')in $out"
