#!/usr/bin/env python3
"""Interrupts scripted START-sim sessions and checks that CONFIG.DAT survives whole.

usage: interrupt_test.py START-sim DEMO-DIR

Each scenario (the first-run self-test, the options screen, the name entry after a score report, the
control redefinition) is a fixed script. The states of CONFIG.DAT the player has confirmed are learnt by
running every prefix of the script to its end: a prefix run stops where the program waits for the next
key, so its CONFIG.DAT holds exactly what was confirmed up to there. Then the whole script runs under
strace, once to record every system call, and again and again with a signal injected:

* SIGKILL on entering each write() and at seeded random system calls of any kind: CONFIG.DAT must be absent (only
  before a first run created it) or exactly 436 bytes, must be one of the confirmed states, and must be the
  state the uninterrupted run had on the disk at that very call (nothing confirmed is lost);
* SIGTERM, SIGINT and SIGHUP on entering each write(): the run must end in order (status 0) with
  CONFIG.DAT in one of the states an orderly end ("quit" in the script) after some prefix leaves.

The simulator runs on a virtual clock, so every run takes the same path and the same system calls: the
test is deterministic. Exit status 77 (skipped) when strace is missing or cannot trace here.
"""

import codecs
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
CONFIG = "CONFIG.DAT"
CONFIG_SIZE = 436
RANDOM_KILLS = 8

SCENARIOS = [
    # (name, arguments, the CONFIG.DAT it starts with: none, "default" or "short", script lines)
    ("first-run self-test", ["skip"], None,
     ["key Space", "key y", "key c", "key 1", 'type "+"', "key Esc", "key q"]),
    ("options", ["skip"], "default",
     ["key c", "key 1", 'type "+"', "key Esc", "key c", "key 2", 'type "++"', "key 4", 'type "+"', "key Esc",
      "key q"]),
    ("name entry", ["~SC=5000~7"], "default", ['type "ABCDEFG"', "key Enter", "key q"]),
    # A CONFIG.DAT cut short (as an older version could leave it) is completed first, then the score goes in.
    ("repair and entry", ["~SC=1500~2"], "short", ['type "AB"', "key Enter", "key c", "key 1", 'type "+"',
                                                   "key Esc", "key q"]),
    ("redefinition", ["skip"], "default",
     ["key c", "key 3", "key 3", "wait 300", "key m", "key z", "key x", "key k", "key l", "key LAlt",
      "key RAlt", "press Esc", "wait 50", "release Esc", "key a", "key Esc", "key q"]),
]


class Failure(Exception):
    pass


def unescape(text):
    """The bytes of a string as strace -xx prints it (every byte as \\xNN)."""
    return bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", text))


LINE = re.compile(r'^(\w+)\((.*)\)\s+= (-?\d+)(?:<([^>]*)>)?')
FD = re.compile(r'^(\d+)<([^>]*)>')


def syscall_lines(log):
    """The completed system calls of an strace log, as (name, arguments, result, result path)."""
    calls = []
    with open(log, encoding="latin-1") as handle:
        for line in handle:
            # A call killed on entry shows as "= ?" (or unfinished): it never completed.
            if line.startswith(("+++", "---")) or "<unfinished ...>" in line or line.rstrip().endswith("= ?"):
                continue
            match = LINE.match(line)
            if match is None:
                if re.match(r"^\w+\(", line):
                    calls.append((line.split("(", 1)[0], "", None, None))
                continue
            name, args, result, path = match.groups()
            calls.append((name, args, int(result), unescape(path).decode("latin-1") if path else None))
    return calls


def disk_states(calls, game_dir, initial):
    """CONFIG.DAT after each prefix of the calls (index j: after the first j calls), from the writes,
    seeks, reads, creations and renames the calls made in the game directory."""
    files = {}
    if initial is not None:
        files[os.path.join(game_dir, CONFIG)] = bytearray(initial)
    fds = {}
    config_path = os.path.join(game_dir, CONFIG)
    states = [initial]
    for name, args, result, result_path in calls:
        if result is not None and result >= 0:
            fd_match = FD.match(args)
            fd, fd_path = None, None
            if fd_match:
                fd = int(fd_match.group(1))
                fd_path = unescape(fd_match.group(2)).decode("latin-1")
            if name == "openat" and result_path and os.path.dirname(result_path) == game_dir:
                if "O_TRUNC" in args or result_path not in files:
                    files[result_path] = bytearray()
                fds[result] = [result_path, 0]
            elif name in ("write", "read") and fd in fds:
                entry = fds[fd]
                if name == "write":
                    data = unescape(re.search(r'"([^"]*)"', args).group(1))
                    if args.split('"')[2].startswith("..."):
                        raise Failure("strace cut a write short; raise -s")
                    data = data[:result]
                    content = files[entry[0]]
                    end = entry[1] + len(data)
                    if len(content) < end:
                        content.extend(b"\0" * (end - len(content)))
                    content[entry[1]:end] = data
                entry[1] += result
            elif name == "lseek" and fd in fds:
                fds[fd][1] = result
            elif name == "close" and fd in fds:
                del fds[fd]
            elif name in ("rename", "unlink"):
                names = [unescape(s).decode("latin-1") for s in re.findall(r'"([^"]*)"', args)]
                paths = [os.path.join(game_dir, n) for n in names]
                if name == "rename" and paths[0] in files:
                    files[paths[1]] = files.pop(paths[0])
                elif name == "unlink":
                    files.pop(paths[0], None)
        current = files.get(config_path)
        states.append(None if current is None else bytes(current))
    return states


# The temporary file of a new CONFIG.DAT carries the number of the process that writes it.
TEMPORARY = re.compile(r"(\.CONFIG\.DAT\.)\d+(-\d+)?(\.new)")


def game_calls(calls, game_dir):
    """The calls of a run that touch files in its game folder, with the folder (and the process number in
    a temporary file's name) taken out of their paths, so that runs in different folders compare equal
    when they did the same to their files."""
    picked = []
    for name, args, _result, result_path in calls:
        # strace -xx writes every byte of a string as \xNN; decoding them in C keeps this fast on the
        # megabytes of a run that reads the data files.
        readable = codecs.escape_decode((args or "").encode("latin-1"))[0].decode("latin-1")
        text = readable + "|" + (result_path or "")
        if game_dir + "/" in text and game_dir + "/.." not in text:
            text = TEMPORARY.sub(r"\1PID\3", text.replace(game_dir, "GAME"))
            picked.append((name, re.sub(r"\b\d+<", "<", text)))
    return picked


class Session:
    def __init__(self, sim, demo, work, default_config):
        self.sim, self.demo, self.work, self.default_config = sim, demo, work, default_config

    def initial(self, kind):
        return {None: None, "default": self.default_config, "short": self.default_config[:100]}[kind]

    def game_dir(self, kind):
        """A fresh game directory: the demo's files (linked: the program only reads them) and the CONFIG.DAT
        asked for, as a file of its own."""
        path = tempfile.mkdtemp(dir=self.work)
        for name in os.listdir(self.demo):
            source = os.path.join(self.demo, name)
            if name != CONFIG and os.path.isfile(source):
                os.symlink(source, os.path.join(path, name))
        if kind is not None:
            with open(os.path.join(path, CONFIG), "wb") as handle:
                handle.write(self.initial(kind))
        return path

    def run(self, game_dir, args, lines, strace=None):
        script = os.path.join(game_dir, "..", os.path.basename(game_dir) + ".script")
        with open(script, "w") as handle:
            handle.write("\n".join(lines) + "\n")
        command = [self.sim] + args
        if strace is not None:
            command = ["strace", "-o", strace[0], "-yy"] + strace[1:] + command
        env = dict(os.environ, KORSIM_SCRIPT=script)
        env.pop("KORSIM_OUT", None)
        # A sanitizer build's leak checker needs to trace the process itself, which strace already does.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        done = subprocess.run(command, cwd=game_dir, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60)
        config = os.path.join(game_dir, CONFIG)
        state = open(config, "rb").read() if os.path.exists(config) else None
        return done.returncode, state


def describe(state):
    return "absent" if state is None else "%d bytes" % len(state)


def check_scenario(session, pool, scenario):
    name, args, with_config, lines = scenario
    initial = session.initial(with_config)
    # The confirmed states (prefix runs) and the states an orderly end leaves (prefix + quit).
    prefixes = [pool.submit(session.run, session.game_dir(with_config), args, lines[:i])
                for i in range(len(lines) + 1)]
    orderly = [pool.submit(session.run, session.game_dir(with_config), args, lines[:i] + ["quit"])
               for i in range(len(lines) + 1)]
    confirmed = [initial] + [f.result()[1] for f in prefixes]
    whole_run = confirmed[-1]
    before_input = [initial]
    if initial is not None and len(initial) < CONFIG_SIZE:
        # A short file is first completed: what it held, and the defaults for the rest.
        before_input.append(initial + session.default_config[len(initial):])
        confirmed.append(before_input[-1])
    ended = [f.result() for f in orderly]
    for status, _ in ended:
        if status != 0:
            raise Failure("%s: an orderly end gave status %d" % (name, status))
    # An orderly end comes at the program's next wait for input: after what the prefix before it confirmed,
    # or, when the signal came during start-up, before any input was taken.
    ended_states = [state for _, state in ended] + [whole_run] + before_input
    if whole_run == initial:
        raise Failure("%s: the script changes nothing, so it proves nothing" % name)

    reference_dir = session.game_dir(with_config)
    log = reference_dir + ".ref"
    status, final = session.run(reference_dir, args, lines, [log, "-xx", "-s", "65536"])
    calls = syscall_lines(log)
    states = disk_states(calls, reference_dir, initial)
    if status != 0 or final != whole_run or states[-1] != final:
        raise Failure("%s: the uninterrupted run under strace went astray (status %d, %s)" %
                      (name, status, describe(final)))
    writes = sum(1 for call in calls if call[0] == "write")

    # The state the run started with is legal whatever it is: a kill before the first write leaves it.
    def legal(state):
        return state in confirmed and (state is None or len(state) == CONFIG_SIZE or state == initial)

    for j, state in enumerate(states):
        if not legal(state):
            raise Failure("%s: after system call %d CONFIG.DAT is %s and no confirmed state" %
                          (name, j, describe(state)))

    def kill(kind, when):
        game_dir = session.game_dir(with_config)
        killed_log = game_dir + ".log"
        status, state = session.run(game_dir, args, lines,
                                    [killed_log, "-xx", "-s", "65536", "-e",
                                     "inject=%s:signal=SIGKILL:when=%d" % (kind, when)])
        completed = syscall_lines(killed_log)
        # The calls on the game folder must be the reference run's, in the same order; the others (a
        # sanitizer's own reads and mappings) may differ from run to run.
        own = game_calls(completed, game_dir)
        reference = game_calls(calls, reference_dir)[:len(own)]
        if own != reference:
            first = next(i for i, (a, b) in enumerate(zip(own + [None], reference + [None])) if a != b)
            raise Failure("%s: the killed run took another path than the reference at call %d: %s, not %s" %
                          (name, first, own[first] if first < len(own) else "-",
                           reference[first] if first < len(reference) else "-"))
        if status != -9:
            raise Failure("%s: SIGKILL at %s %d: status %d" % (name, kind, when, status))
        expected = disk_states(completed, game_dir, initial)[-1]
        if not legal(state) or state != expected:
            raise Failure("%s: SIGKILL at %s %d left CONFIG.DAT %s, not the %s confirmed by then" %
                          (name, kind, when, describe(state), describe(expected)))

    def terminate(signal_name, when):
        status, state = session.run(session.game_dir(with_config), args, lines,
                                    [os.devnull, "-e", "inject=write:signal=%s:when=%d" % (signal_name, when)])
        if status != 0 or state not in ended_states or (state is not None and len(state) != CONFIG_SIZE
                                                        and state != initial):
            raise Failure("%s: %s at write %d: status %d, CONFIG.DAT %s" % (name, signal_name, when, status,
                                                                            describe(state)))

    chooser = random.Random(name)
    jobs = [pool.submit(kill, "write", k) for k in range(1, writes + 1)]
    # strace counts each system call on its own: the j-th call of the run is the n-th call of its name.
    for _ in range(RANDOM_KILLS):
        j = chooser.randrange(1, len(calls))
        call = calls[j][0]
        jobs.append(pool.submit(kill, call, sum(1 for c in calls[:j + 1] if c[0] == call)))
    jobs += [pool.submit(terminate, signal_name, k) for k in range(1, writes + 1)
             for signal_name in ("SIGTERM", "SIGINT", "SIGHUP")]
    for job in jobs:
        job.result()
    return writes, len(calls), len(jobs) + len(prefixes) + len(orderly) + 1


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    sim, demo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if shutil.which("strace") is None:
        print("strace is not installed: skipped")
        return SKIPPED
    if subprocess.run(["strace", "-o", os.devnull, "true"]).returncode != 0:
        print("strace cannot trace here: skipped")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="kor-interrupt-") as work:
        first = Session(sim, demo, work, None)
        status, default_config = first.run(first.game_dir(None), ["skip"], ["key Space", "key y", "key q"])
        if status != 0 or default_config is None or len(default_config) != CONFIG_SIZE:
            print("a first run did not create CONFIG.DAT (status %d)" % status)
            return 1
        session = Session(sim, demo, work, default_config)
        failures = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
            for scenario in SCENARIOS:
                try:
                    writes, calls, runs = check_scenario(session, pool, scenario)
                    print("%-20s ok: %d writes, %d system calls, %d runs" % (scenario[0], writes, calls, runs))
                except Failure as failure:
                    print("FAILED", failure)
                    failures += 1
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
