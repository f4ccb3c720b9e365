#!/usr/bin/env bash
# Keeps the layers of the program honest: a source file includes headers of its own folder, of the folders
# of lower levels and of platform/'s door (the service headers at its root), never of a folder at its own
# level or above, and never anything below the door (platform/machine/, pc/, host/, record/, terminal/, the
# backends); the stand-in game (tools/standin/) sees the platform only through the door too; and the
# recording's file format (platform/record/format.*) and kortool, which links it, include nothing of the
# machine core. Prints each include that breaks a rule and fails; run by ctest (the test `layers`).
# Usage: check_layers.sh [SOURCE-FOLDER]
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

# The front-end and the stand-in game see the platform only through the door.
for folder in "${!level[@]}" tools/standin; do
  [ "$folder" = platform ] && continue
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    echo "$hit: includes below platform/'s door"
    status=1
  done < <(grep -rHn --include='*.h' --include='*.cpp' '^#include "platform/[a-z_]*/' "$folder" || true)
done

# The recording format is read by kortool, which holds nothing of the machine core: the format names its
# own kinds of wait, and the recorder maps the machine's onto them.
while IFS= read -r hit; do
  echo "$hit: the recording format and kortool include nothing of platform/machine/"
  status=1
done < <(grep -rHn --include='format.h' --include='format.cpp' '^#include "platform/machine/' platform/record || true
         grep -rHn --include='*.h' --include='*.cpp' '^#include "platform/machine/' tools/kortool || true)
exit "$status"
