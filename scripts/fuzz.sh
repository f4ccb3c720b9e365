#!/usr/bin/env bash
# Builds the fuzz preset and runs libFuzzer targets on their seed corpora (tests/fuzz/corpus/<target>).
#   scripts/fuzz.sh                 every target for 10 s (what CI runs)
#   scripts/fuzz.sh TARGET [SECONDS] one target (rle, cmdline, script, kortool, pics, misc, help, config,
#                                    level, check, palette, recording, replay, windowconf, playback, apng, gif,
#                                    frames, video), default 600 s
# New inputs go to build/fuzz/corpus/<target> (kept between runs, never into the tree); a crash or a
# sanitizer report leaves its input in build/fuzz/findings/<target>/ and ends with status 1. Turn a finding
# into an ordinary regression test in the normal suite, and add its input to the seeds if it is small.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
targets=(rle cmdline script kortool pics misc help config level check palette recording replay windowconf
  playback apng frames gif video)
seconds=10
if [ $# -ge 1 ]; then
  targets=("$1")
  seconds="${2:-600}"
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${KOR_FUZZ_JOBS:-$(nproc)}"
status=0
for target in "${targets[@]}"; do
  program="build/fuzz/tests/fuzz/fuzz_$target"
  # The video writer's target is built only where FFmpeg's development libraries are found.
  if [ "$target" = video ] && [ $# -eq 0 ] && [ ! -x "$program" ]; then
    echo "== fuzz_video: not built (no FFmpeg development libraries) =="
    continue
  fi
  [ -x "$program" ] || { echo "fuzz.sh: no target $target (${targets[*]})" >&2; exit 2; }
  work="$root/build/fuzz/corpus/$target"
  findings="$root/build/fuzz/findings/$target"
  mkdir -p "$work" "$findings"
  echo "== fuzz_$target, $seconds s =="
  # -close_fd_mask=3: the programs' own output is dropped; libFuzzer's and the sanitizers' reports stay.
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$root/tests/fuzz/corpus/$target" 2>"$findings/log.txt"; then
    status=1
    tail -n 60 "$findings/log.txt" >&2
    echo "fuzz.sh: fuzz_$target found a fault; its input is in $findings/" >&2
  fi
  grep -E "^stat::(number_of_executed_units|average_exec_per_sec)|^#[0-9]+ +DONE" "$findings/log.txt" || true
done
exit "$status"
