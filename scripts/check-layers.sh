#!/usr/bin/env bash
# The program logic keeps no time of its own and knows nothing of the host
# window: only platform/ may read the clock, sleep or include SDL. Fails and
# names the lines when logic outside platform/ does.
set -euo pipefail
cd "$(dirname "$0")/.."

logic_dirs=()
for d in shell archive issue display input store contents reader viewer music; do
  [ -d "$d" ] && logic_dirs+=("$d")
done
[ ${#logic_dirs[@]} -eq 0 ] && exit 0

pattern='#include[[:space:]]*[<"](SDL|chrono|ctime|time\.h|sys/time\.h|thread|unistd\.h)|\bSDL_|std::chrono|std::this_thread|\b(u|nano)?sleep[[:space:]]*\(|\b(clock_gettime|gettimeofday|clock|time)[[:space:]]*\([[:space:]]*(nullptr|NULL|0|&|CLOCK_)?'
found=$(grep -rnE "$pattern" --include='*.cpp' --include='*.h' "${logic_dirs[@]}" || true)
if [ -n "$found" ]; then
  echo "Program logic must not read the host clock, sleep or use SDL (only platform/ may):"
  echo "$found"
  exit 1
fi
echo "layer check: program logic is free of clock, sleep and SDL"
