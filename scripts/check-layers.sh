#!/usr/bin/env bash
# The program logic knows the machine only through the service headers of
# platform/ listed below, and nothing of the host window. (What it must not
# call, the host clock, sleeping, host files and the like, is poisoned at
# compile time by platform/logic_poison.h, which the build forces into every
# logic file.) The file formats of format/ stand below both: they include
# nothing of the machine, the logic, the tools or SDL. Fails and names the
# lines that break a rule.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
format_found=$(grep -rnE '#include[[:space:]]*[<"](SDL|(platform|shell|archive|issue|display|input|store|contents|reader|viewer|music|tools|tests)/)' \
  --include='*.cpp' --include='*.h' format || true)
if [ -n "$format_found" ]; then
  echo "The file formats (format/) may include only each other and libraries:"
  echo "$format_found"
  status=1
fi

# The platform headers the logic may include: the services of the emulated
# machine and the exit that ends the program.
allowed_platform_headers=(
  platform/bios.h
  platform/cpu.h
  platform/dos.h
  platform/exit.h
  platform/mouse.h
  platform/music_kit.h
  platform/svga_kit.h
  platform/vga.h
  platform/xms.h
)

logic_dirs=()
for d in shell archive issue display input store contents reader viewer music; do
  [ -d "$d" ] && logic_dirs+=("$d")
done
[ ${#logic_dirs[@]} -eq 0 ] && exit $status

allowed=$(printf '%s|' "${allowed_platform_headers[@]}")
allowed=${allowed%|}
allowed=${allowed//./\\.}
found=$(grep -rnE '#include[[:space:]]*[<"](SDL|platform/)' --include='*.cpp' --include='*.h' "${logic_dirs[@]}" |
  grep -vE "#include[[:space:]]*\"(${allowed})\"" || true)
if [ -n "$found" ]; then
  echo "Program logic may include only these platform headers, and never SDL:"
  printf '  %s\n' "${allowed_platform_headers[@]}"
  echo "$found"
  exit 1
fi
[ $status -eq 0 ] || exit $status
echo "layer check: program logic includes only the machine's service headers; format/ includes no other layer"
