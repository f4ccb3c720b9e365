#!/usr/bin/env bash
# Golden frames: a picture of every screen and state of the demo set, made by the build's START-sim (and
# the stand-in game KOR-sim.EXE, through the exec chain) on the scripts in tests/golden/, in a copy of the
# build's demo folder. Each picture is compared with its golden copy in tests/golden/frames/, pixel by
# pixel and palette entry by palette entry.
#
#   scripts/golden.sh [--update] [BUILD_DIR]        BUILD_DIR defaults to build/default
#
# Check (the default): exit status 1 when a picture differs from its golden frame, is new, or is no longer
# made, or when a gallery copy in docs/gallery/ is out of date; each is named, with the number of pixels
# that differ and a difference picture in BUILD_DIR/golden/diff/. Exit status 2 when a run did not go
# through its script (a screen changed its keys, or the program stopped).
# --update: the golden frames that changed are rewritten, new ones added, ones no longer made removed, and
# the gallery's scaled copies remade; then commit tests/golden/frames/ and docs/gallery/.
# A Windows build (its programs end in .exe) runs its programs through the command in KOR_GOLDEN_EMULATOR
# (Wine; the windows preset's test sets it). Its frames must equal the same golden frames, except those in
# tests/golden/windows/: the self-test's list names the front-end START.EXE there, as the folder holds it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
update=0
build=""
for argument in "$@"; do
  case "$argument" in
    --update) update=1 ;;
    -h | --help)
      sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "golden: unknown option $argument (try --help)" >&2
      exit 2
      ;;
    *) build="$argument" ;;
  esac
done
build="${build:-$root/build/default}"
if [ ! -d "$build" ]; then
  echo "golden: no build folder $build (build it first: cmake --preset default && cmake --build --preset default)" >&2
  exit 2
fi
build="$(cd "$build" && pwd)"

demo="$build/demo"
exe=""
if [ -e "$demo/START-sim.exe" ]; then exe=".exe"; fi
read -r -a emulator <<<"${KOR_GOLDEN_EMULATOR:-}"
tool="$build/tools/golden/kor_golden$exe"
kortool="$build/tools/kortool/kortool$exe"
scripts="$root/tests/golden"
frames="$scripts/frames"
host_frames=""
if [ -n "$exe" ]; then host_frames="$scripts/windows"; fi
gallery="$root/docs/gallery"
# The gallery copies have the 4:3 shape of a VGA monitor; a 320x200 frame becomes exact 5x6 blocks.
gallery_width=1600
gallery_height=1200
for needed in "$demo/START-sim$exe" "$demo/KOR-sim.EXE" "$demo/CHECK.DAT" "$tool" "$kortool"; do
  if [ ! -e "$needed" ]; then
    echo "golden: $needed is missing; build the default target of $build first" >&2
    exit 2
  fi
done

out="$build/golden"
rm -rf "$out"
mkdir -p "$out/frames" "$out/diff" "$out/runs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A game directory made of the files CHECK.DAT lists, CHECK.DAT and the simulator builds; nothing a player
# left in the demo folder (CONFIG.DAT, own level files) comes along. The listed files get the times
# CHECK.DAT gives, read as UTC as every DOS time, so the check passes in every time zone.
game_dir() {
  local dir="$1" name date time rest
  mkdir -p "$dir"
  cp -p "$demo/CHECK.DAT" "$demo/START-sim$exe" "$demo/KOR-sim.EXE" "$dir/"
  while read -r name _ date time rest; do
    [[ "$date" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || continue
    # The listing names a file as DOS does (upper case): the host file is the one of that name in any case.
    local file=""
    for candidate in "$demo"/*; do
      if [ "${candidate##*/}" = "$name" ] || [ "${candidate##*/}" = "${name,,}" ] ||
        [ "$(printf '%s' "${candidate##*/}" | tr '[:lower:]' '[:upper:]')" = "$name" ]; then
        file="$candidate"
        break
      fi
    done
    if [ -n "$file" ]; then
      cp -p "$file" "$dir/"
      TZ=UTC0 touch -d "$date $time" "$dir/${file##*/}"
    fi
  done < <("${emulator[@]}" "$kortool" check show "$demo/CHECK.DAT" | tr -d '\r')
}

# Runs START-sim with ARGS in DIR on tests/golden/NAME.txt and collects the pictures it made. The run must
# go through its whole script and end with status 0.
run_failed=0
run() {
  local name="$1" dir="$2"
  shift 2
  local record="$out/runs/$name" status=0 last picture
  mkdir -p "$record"
  (cd "$dir" && KORSIM_SCRIPT="$scripts/$name.txt" KORSIM_OUT="$record" "${emulator[@]}" "./START-sim$exe" "$@" \
    >"$record/output.txt" 2>&1) || status=$?
  last="$(tail -n 1 "$record/exit.txt" 2>/dev/null || true)"
  if [ "$status" -ne 0 ] || ! [[ "$last" =~ script=([0-9]+)/([0-9]+) ]] ||
    [ "${BASH_REMATCH[1]}" != "${BASH_REMATCH[2]}" ]; then
    echo "golden: the run $name (tests/golden/$name.txt) did not go through its script:" \
      "status $status, ${last:-no exit record}" >&2
    sed 's/^/    /' "$record/output.txt" >&2
    run_failed=1
  fi
  for picture in "$record"/*.png; do
    [ -e "$picture" ] || continue
    if [ -e "$out/frames/$(basename "$picture")" ]; then
      echo "golden: two runs make $(basename "$picture")" >&2
      run_failed=1
    fi
    mv "$picture" "$out/frames/"
  done
}

# 1. The first run: the self-test passes, CONFIG.DAT is created.
game_dir "$work/game"
run first-run "$work/game" skip
# 2. The same directory with the simulator builds under the names the programs exec.
ln -sf "START-sim$exe" "$work/game/START$exe"
ln -sf KOR-sim.EXE "$work/game/KOR.EXE"
run title "$work/game"
run screens "$work/game" skip
run game "$work/game" skip
# 3. A first run on damaged files: data (one byte), date and a missing file.
game_dir "$work/damaged"
printf 'X' | dd of="$work/damaged/KOR00003.LVL" bs=1 seek=60 conv=notrunc status=none
touch -r "$work/game/KOR00003.LVL" "$work/damaged/KOR00003.LVL"
touch -d "1999-12-31 23:58" "$work/damaged/HELP.DAT"
rm "$work/damaged/KOR00006.LVL"
run check-damaged "$work/damaged" skip

if [ "$run_failed" -ne 0 ]; then
  echo "golden: nothing compared; the records of the runs are in $out/runs/" >&2
  exit 2
fi

# Compare (or take over) every picture.
if [ "$update" -eq 1 ]; then mkdir -p "$frames" "$gallery"; fi
made=0
differing=()
for fresh in "$out/frames"/*.png; do
  made=$((made + 1))
  name="$(basename "$fresh" .png)"
  golden_frame="$frames/$name.png"
  if [ -n "$host_frames" ] && [ -e "$host_frames/$name.png" ]; then golden_frame="$host_frames/$name.png"; fi
  if [ ! -e "$golden_frame" ]; then
    differing+=("$name")
    echo "golden: $name: new, no golden frame yet"
    continue
  fi
  status=0
  message="$("${emulator[@]}" "$tool" compare "$golden_frame" "$fresh" "$out/diff/$name.png" | tr -d '\r')" ||
    status=$?
  if [ "$status" -eq 1 ]; then
    differing+=("$name")
    echo "golden: $name: $message"
    [ -e "$out/diff/$name.png" ] && echo "        difference picture: $out/diff/$name.png"
  elif [ "$status" -ne 0 ]; then
    exit 2
  fi
done
gone=()
for golden_frame in "$frames"/*.png; do
  [ -e "$golden_frame" ] || continue
  name="$(basename "$golden_frame" .png)"
  if [ ! -e "$out/frames/$name.png" ]; then
    gone+=("$name")
    echo "golden: $name: no longer made (tests/golden/frames/$name.png)"
  fi
done

if [ "$update" -eq 1 ]; then
  for name in "${differing[@]}"; do
    if [ -n "$host_frames" ] && [ -e "$host_frames/$name.png" ]; then
      cp "$out/frames/$name.png" "$host_frames/$name.png"
    else
      cp "$out/frames/$name.png" "$frames/$name.png"
    fi
  done
  for name in "${gone[@]}"; do
    rm -f "$frames/$name.png" "$gallery/$name.png"
  done
fi

# The gallery: a scaled copy of every golden frame.
stale=()
for golden_frame in "$frames"/*.png; do
  [ -e "$golden_frame" ] || continue
  name="$(basename "$golden_frame" .png)"
  if [ "$update" -eq 1 ]; then
    "${emulator[@]}" "$tool" scale "$golden_frame" "$gallery/$name.png" "$gallery_width" "$gallery_height"
  elif ! "${emulator[@]}" "$tool" scale "$golden_frame" "$gallery/$name.png" "$gallery_width" "$gallery_height" --check; then
    stale+=("$name")
    echo "golden: docs/gallery/$name.png is not the scaled copy of its golden frame"
  fi
done
for copy in "$gallery"/*.png; do
  [ -e "$copy" ] || continue
  name="$(basename "$copy" .png)"
  if [ ! -e "$frames/$name.png" ]; then
    stale+=("$name")
    echo "golden: docs/gallery/$name.png has no golden frame"
  fi
done

if [ "$update" -eq 1 ]; then
  echo "golden: $made pictures made; ${#differing[@]} golden frames written, ${#gone[@]} removed," \
    "the gallery remade; commit tests/golden/frames/ and docs/gallery/"
  exit 0
fi
if [ ${#differing[@]} -eq 0 ] && [ ${#gone[@]} -eq 0 ] && [ ${#stale[@]} -eq 0 ]; then
  echo "golden: all $made pictures match their golden frames"
  exit 0
fi
echo "golden: ${#differing[@]} of $made pictures differ, ${#gone[@]} no longer made," \
  "${#stale[@]} gallery copies out of date"
echo "golden: the fresh pictures are in $out/frames/, the differences in $out/diff/"
echo "        (red: another palette index; yellow: the same index in another colour)"
echo "golden: if the change is intended, run scripts/golden.sh --update $build"
echo "        and commit tests/golden/frames/ and docs/gallery/ with it"
exit 1
