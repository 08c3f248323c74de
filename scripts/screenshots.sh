#!/usr/bin/env bash
# Makes the README's screenshots with the headless reader on the demo issue:
# a contents page, an article, a picture and the music menu, written to
# docs/screenshots/. Run it again whenever the look of the reader changes.
#
#   scripts/screenshots.sh [BUILD_DIR]     (default: build, built if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -x "$build/gp58" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target gp58
fi
out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The clicks follow the demo issue's contents: row N of the left column is
# at y = 96 + 16 N + 8 (a heading takes three rows); the buttons are at y 440.
cat > "$work/tour.script" <<'SCRIPT'
# first run: no music, the VESA adapter
key n
wait 5
key 1
wait 420
click left
wait 140
move 639 479
wait 2
snapshot contents
# "Editorial", row 9 of the left column
move 40 248
click left
wait 4
move 639 479
wait 2
snapshot article
# close it, then to page 2 and its picture row
move 268 440
click left
wait 4
move 164 440
click left
wait 4
# "The machine itself", row 15 of page 2's left column
move 40 344
click left
wait 400
snapshot picture
click left
wait 400
# quit
move 580 440
click left
wait 400
SCRIPT
HOME="$work" XDG_DATA_HOME="$work/data" "$build/gp58" --demo --headless --script "$work/tour.script" --out "$work" >/dev/null
for name in contents article picture; do
  cp "$work/$name.png" "$out/$name.png"
done
echo "screenshots: wrote $(ls "$out" | tr '\n' ' ')to $out"
