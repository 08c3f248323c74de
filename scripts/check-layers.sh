#!/usr/bin/env bash
# Holds the layers apart, by what each folder's files include:
# - format/ (pure file formats) includes no other layer of ours and no host
#   library;
# - the program logic knows the machine only through the service headers of
#   platform/machine/ listed below, and nothing of a front end or a host
#   library (what it must not call, the host clock, sleeping, host files and
#   the like, is poisoned at compile time by platform/logic_poison.h, which
#   the build forces into every logic file);
# - the emulated machine (platform/machine/) and the host services the front
#   ends share (platform/host/) include no front end, no program logic (but
#   the one place that starts a run, platform/host/run_program.cpp) and no
#   window or browser library;
# - each front end (platform/headless/, platform/sdl/, platform/web/) and
#   each program entry (platform/native/) includes no other front end's
#   headers (but the entries may start the headless one) and no program
#   logic; SDL only in platform/sdl/ and the native entry, Emscripten only in
#   platform/web/.
# Fails and names the lines that break a rule.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
logic_dirs=(shell archive issue display input store contents reader viewer music)
logic_pattern=$(printf '%s|' "${logic_dirs[@]}")
logic_pattern=${logic_pattern%|}

# Prints the include lines under FOLDER (files matching the find arguments
# after it) that match REGEX, less those matching ALLOWED (may be empty).
offending() {
  local regex=$1 allowed=$2
  shift 2
  local found
  found=$(grep -nE "#include[[:space:]]*[<\"]($regex)" "$@" 2>/dev/null || true)
  if [ -n "$allowed" ] && [ -n "$found" ]; then found=$(grep -vE "$allowed" <<<"$found" || true); fi
  printf '%s' "$found"
}

fail() {
  echo "$1"
  echo "$2"
  status=1
}

sources() { find "$@" \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort; }

# format/
mapfile -t files < <(sources format)
found=$(offending "SDL|emscripten|platform/|tools/|tests/|($logic_pattern)/" "" "${files[@]}")
[ -z "$found" ] || fail "The file formats (format/) may include only each other and libraries:" "$found"

# The program logic: the machine's services and the exit that ends the program.
allowed_platform_headers=(
  platform/machine/bios.h
  platform/machine/cpu.h
  platform/machine/dos.h
  platform/machine/exit.h
  platform/machine/mouse.h
  platform/machine/music_kit.h
  platform/machine/screen_text.h
  platform/machine/svga_kit.h
  platform/machine/vga.h
  platform/machine/xms.h
)
allowed=$(printf '%s|' "${allowed_platform_headers[@]}")
allowed=${allowed%|}
allowed=${allowed//./\\.}
mapfile -t files < <(sources "${logic_dirs[@]}")
found=$(offending "SDL|emscripten|platform/" "#include[[:space:]]*\"($allowed)\"" "${files[@]}")
if [ -n "$found" ]; then
  fail "Program logic may include only these platform headers, and never SDL or Emscripten:
$(printf '  %s\n' "${allowed_platform_headers[@]}")" "$found"
fi

# The machine and the shared host services.
mapfile -t files < <(sources platform/machine platform/host | grep -v '^platform/host/run_program\.cpp$')
found=$(offending "SDL|emscripten|platform/(headless|sdl|web|native)/|($logic_pattern)/|tools/|tests/" "" "${files[@]}")
[ -z "$found" ] || fail "The machine and the host services may include no front end, program logic or window library:" "$found"

# The front ends and the program entries.
for front in headless sdl web native; do
  [ -d "platform/$front" ] || continue
  others=$(printf '%s|' headless sdl web native | sed -E "s/(^|\|)$front\|/\1/; s/\|$//")
  libraries="SDL|emscripten"
  [ "$front" = sdl ] && libraries="emscripten"
  [ "$front" = web ] && libraries="SDL"
  # The program entries (the native one, the browser's test entry) may start
  # the headless front end; the native entry also starts the window.
  [ "$front" = web ] && others="sdl|native"
  [ "$front" = native ] && others="web"
  mapfile -t files < <(sources "platform/$front")
  found=$(offending "$libraries|platform/($others)/|($logic_pattern)/|tools/|tests/" "" "${files[@]}")
  [ -z "$found" ] || fail "platform/$front/ may include no other front end, no program logic and no other front end's library:" "$found"
done

[ $status -eq 0 ] || exit $status
echo "layer check: format/ includes no other layer; the logic only the machine's service headers; the machine and host services no front end; each front end no other and no logic"
