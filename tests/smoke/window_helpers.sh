# Sourced by the real-window tests and benchmarks, next to private_xvfb.sh: skipping a run, its messages,
# starting START and waiting on its window and on its trace. Every message starts with $script_name, the
# script's file name without .sh. What differs between the scripts is set after sourcing:
#   fail_logs    the logs fail shows, as globs inside $work (default run-*.out run-*.err)
#   fail_tail    show only that many last lines of each log (default: the whole log)
#   program_name what the messages call the running program (default START)
#   wait_tenths  how long wait_activity and wait_line wait, in tenths of a second (default 100)
#   launch_env   the environment launch adds (default KOR_TRACE_ACTIVITY=1)
# The script provides $build, $demo and $work; while START runs $start_pid, $err (its standard error) and,
# once found, $window.

script_name="$(basename "$0" .sh)"
helpers_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail_logs=("run-*.out" "run-*.err")
fail_tail=""
program_name=START
wait_tenths=100
launch_env=(KOR_TRACE_ACTIVITY=1)

skip() {
    echo "$script_name: SKIP: $*"
    exit 77
}
step() { echo "$script_name: $*"; }

# Fails the run (status 1) and shows the logs of its runs on standard error.
fail() {
    echo "$script_name: FAIL: $*" >&2
    local pattern log
    for pattern in "${fail_logs[@]}"; do
        for log in "$work"/$pattern; do
            [ -s "$log" ] || continue
            echo "--- $(basename "$log")" >&2
            if [ -n "$fail_tail" ]; then tail -n "$fail_tail" "$log" >&2; else cat "$log" >&2; fi
        done
    done
    exit 1
}

# Skips unless every tool named is installed.
need_tools() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
}

# Skips unless there are the demo directory and a START (the demo's own, else the build's); sets start.
find_start() {
    [ -d "$demo" ] || skip "no demo directory at $demo"
    start="$demo/START"
    [ -x "$start" ] || start="$build/START"
    [ -x "$start" ] || skip "no START in $demo or $build"
}

# Starts START in $work/game with stdin not a terminal, as from a desktop launcher, with $launch_env added;
# each run's output goes to new files: sets out, err and start_pid.
run=0
launch() {
    run=$((run + 1))
    out="$work/run-$run.out"
    err="$work/run-$run.err"
    (cd "$work/game" && exec env "${launch_env[@]}" "$start" "$@" </dev/null >"$out" 2>"$err") &
    start_pid=$!
}

# Waits up to $1 seconds for START to end and fails with $2 (or that it did not end) if it runs on;
# sets status.
wait_end() {
    for _ in $(seq $(($1 * 10))); do
        kill -0 "$start_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$start_pid" 2>/dev/null && fail "${2:-START did not end within $1 s}"
    status=0
    wait "$start_pid" || status=$?
    start_pid=""
}

# Waits until $err holds more than $2 lines with $1; fails with $3 when the program ends first, with $4 when
# the time runs out.
wait_err_lines() {
    local lines
    for _ in $(seq "$wait_tenths"); do
        lines="$(grep -c -- "$1" "$err" 2>/dev/null || true)"
        [ "${lines:-0}" -gt "$2" ] && return 0
        kill -0 "$start_pid" 2>/dev/null || fail "$3"
        sleep 0.1
    done
    fail "$4"
}
# Waits until the trace names the activity $1 anew: in more than $2 (default 0) lines.
wait_activity() {
    wait_err_lines "kor: $1 at" "${2:-0}" "$program_name ended before reaching $1" "$program_name did not reach $1"
}
# Waits until standard error holds the line $1.
wait_line() { wait_err_lines "$1" 0 "$program_name ended before printing '$1'" "$program_name did not print '$1'"; }

# The newest visible window named KORVANTHELM that still exists when asked again (X ids grow, and a window
# that closed between the search and the question is passed over), or nothing.
newest_window() {
    local candidate
    for candidate in $(xdotool search --onlyvisible --name '^KORVANTHELM$' 2>/dev/null | sort -rn); do
        xdotool getwindowname "$candidate" >/dev/null 2>&1 && echo "$candidate" && return 0
    done
    return 0
}
# Waits for the program's window; sets window.
find_window() {
    window=""
    for _ in $(seq 100); do
        window="$(newest_window)"
        [ -n "$window" ] && return 0
        kill -0 "$start_pid" 2>/dev/null || fail "START ended before its window appeared"
        sleep 0.1
    done
    fail "no window named KORVANTHELM appeared"
}
# Gives the window the focus; a window gone meanwhile is given up here and seen by the check that follows.
focus() { xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true; }
# The window's size: "width height" (nothing once the window is gone).
geometry() {
    xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ { sub("x", " ", $2); print $2 }' || true
}

# Grabs the window once as raw RGB into $1; sets shot_width and shot_height. import now and then stalls on
# a fresh server: a grab that takes over 5 s is given up (status 1).
grab_once() {
    timeout 5 import -window "$window" "$work/shot.png" 2>/dev/null || return 1
    read -r shot_width shot_height < <(convert "$work/shot.png" -format '%w %h\n' info:)
    convert "$work/shot.png" -depth 8 "rgb:$1"
}
# The same, taken again after a stall, and failing after the fourth.
grab() {
    local tries
    for tries in 1 2 3 4; do
        grab_once "$1" && return 0
    done
    fail "cannot grab the window"
}

# The largest 4:3 rectangle centred in a window of $1 x $2: sets rect ("x y w h").
picture_rect() {
    local w=$1 h=$2 rw rh
    if [ $((w * 3)) -gt $((h * 4)) ]; then
        rh=$h rw=$((h * 4 / 3))
    else
        rw=$w rh=$((w * 3 / 4))
    fi
    rect="$(((w - rw) / 2)) $(((h - rh) / 2)) $rw $rh"
}

# Finds the newest visible window named KORVANTHELM (a new one after each hand-over) and gives it the
# focus; sets window.
focus_window() {
    window=""
    for _ in $(seq 150); do
        window="$(newest_window)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "${label:+$label: }no program window appeared"
    focus
}
# Presses the keys $@ in the newest program window.
press() {
    focus_window
    xdotool key --delay 60 "$@"
}

# Grabs the window, up to 20 times a quarter of a second apart, until its 4:3 picture matches the
# simulator's as drawn with two seeds ($work/ref1.rgb and $work/ref2.rgb, compare_frame.py); sets verdict.
# Status 1 when no grab matched; $work/shot.png is then the last grab.
# START-sim's snap $2 of the game folder ($work/game, copied afresh to $work/ref) played by the script
# text $1, as raw RGB in $4; the snap's PNG stays in the folder $3. Needs $sim.
sim_snap_rgb() {
    rm -rf "$work/ref" && cp -r "$work/game" "$work/ref" && mkdir -p "$3"
    printf '%s' "$1" >"$work/ref-script"
    (cd "$work/ref" && KORSIM_SCRIPT="$work/ref-script" KORSIM_OUT="$3" "$sim" skip >/dev/null 2>&1) || true
    [ -s "$3/$2.png" ] || fail "START-sim did not snap $2"
    convert "$3/$2.png" -depth 8 "rgb:$4"
}

shows_simulator_picture() {
    verdict=""
    for _ in $(seq 20); do
        if grab_once "$work/shot.rgb"; then
            picture_rect "$shot_width" "$shot_height"
            # shellcheck disable=SC2086
            verdict="$(python3 "$helpers_dir/compare_frame.py" "$work/shot.rgb" "$shot_width" "$shot_height" \
                $rect "$work/ref1.rgb" "$work/ref2.rgb")" && return 0
        fi
        sleep 0.25
    done
    return 1
}

# CPU time of process $1 and all its threads, in nanoseconds.
cpu_ns() {
    local total=0 task on_cpu
    for task in /proc/"$1"/task/*/schedstat; do
        read -r on_cpu _ <"$task" || continue
        total=$((total + on_cpu))
    done
    echo "$total"
}
