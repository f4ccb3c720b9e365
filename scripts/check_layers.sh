#!/usr/bin/env bash
# Keeps the layers of the program honest: a source file includes headers of its own folder, of the folders
# of lower levels and of platform/'s door (the service headers at its root), never of a folder at its own
# level or above, and never anything below the door (platform/machine/, pc/, host/, record/, terminal/, the backends).
# Prints each include that breaks the rule and fails; run by ctest (the test `layers`). Usage: check_layers.sh [SOURCE-FOLDER]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The levels, from the bottom (HACKING.md, "Layout"): the PC layer; the data-file layouts and what every
# module uses (CONFIG.DAT, the fatal exit, the entry field); drawing and the input devices; the screens,
# options and self-test; the top of the program.
declare -A level=(
  [platform]=0
  [formats]=1 [core]=1
  [video]=2 [input]=2
  [screens]=3 [options]=3 [integrity]=3
  [app]=4
)

status=0
for folder in "${!level[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    included=${text#*\"}
    included=${included%%/*}
    [ "$included" = "$folder" ] && continue
    [ -n "${level[$included]+set}" ] || continue # tools/ and tests/ are outside the layers
    if ((level[$included] >= level[$folder])); then
      echo "$file:$line: $folder/ (level ${level[$folder]}) includes $included/ (level ${level[$included]}): $text"
      status=1
    fi
  done < <(grep -rHn --include='*.h' --include='*.cpp' '^#include "[a-z_]*/' "$folder" || true)
done

# The front-end sees the platform only through the door.
for folder in "${!level[@]}"; do
  [ "$folder" = platform ] && continue
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    echo "$hit: includes below platform/'s door"
    status=1
  done < <(grep -rHn --include='*.h' --include='*.cpp' '^#include "platform/[a-z_]*/' "$folder" || true)
done
exit "$status"
