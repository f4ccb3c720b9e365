#!/usr/bin/env python3
"""A mod made as docs/data-files.md says, carried across time zones in many ways, played with the installed game.

usage: mod_share_test.py BUILD_DIR

Installs the build into a scratch prefix (cmake --install). Then, for each case of the table, a modder in
one time zone (TZ) follows the walk-through with the installed kortool on a copy of the installed demo data
(a repainted PICS.DAT and a new stronghold), packs the mod (kortool mod pack) and carries it by tar, zip, a
zip without its Unix times read 12 hours behind to 14 ahead of UTC (as Windows' own extraction reads every
zip), cp -a, cp without times, git or a FAT image (mtools); a player in another zone unpacks it and starts
it with the installed launcher, `korvanthelm FOLDER`, from a terminal, with nothing done by hand between.
The installed START (SDL's offscreen video, no display needed) runs
its first-run self-test in that terminal: it must pass every file and ask nothing, or, where the case
changed one byte of a listed file, report that file as "File data incorrect." and ask. The per-user folder
of a plain `korvanthelm` is tried in both zones too, and a first run with names planted at CONFIG.DAT's old
temporary name, which must not hang and must end in order on SIGTERM.

Exit status 0 pass, 1 fail, 77 skipped (a tool is missing).
"""

import os
import pty
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
NEW_YORK, TOKYO = "America/New_York", "Asia/Tokyo"
ANSI = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")


class Failure(Exception):
    pass


def run(command, cwd=None, zone=None, check=True):
    env = dict(os.environ)
    if zone:
        env["TZ"] = zone
    done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    if check and done.returncode != 0:
        raise Failure("%s (in %s, TZ=%s) gave status %d:\n%s" % (" ".join(command), cwd, zone,
                                                                 done.returncode, done.stdout))
    return done


class Installation:
    def __init__(self, build, work):
        self.prefix = os.path.join(work, "prefix")
        run(["cmake", "--install", build, "--prefix", self.prefix])
        self.launcher = os.path.join(self.prefix, "games", "korvanthelm")
        self.kortool = os.path.join(self.prefix, "lib", "games", "korvanthelm", "kortool")
        self.data = os.path.join(self.prefix, "share", "games", "korvanthelm")
        for path in (self.launcher, self.kortool, self.data):
            if not os.path.exists(path):
                raise Failure("the installation has no %s" % path)

    def first_run(self, args, zone, home):
        """The launcher started from a terminal: answers the self-test's first key, says N to any question,
        and ends the program with SIGTERM once the main menu waits. Returns (outcome, text, status):
        outcome is "menu" (the test passed and asked nothing) or "asked"."""
        err = os.path.join(home, "err.txt")
        os.makedirs(home, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME")}
        env.update(TZ=zone, HOME=home, SDL_VIDEODRIVER="offscreen", KOR_TRACE_ACTIVITY="1", KOR_ERR=err,
                   SDL_AUDIODRIVER="dummy")
        pid, fd = pty.fork()
        if pid == 0:
            os.execvpe("sh", ["sh", "-c", 'exec "$@" 2>"$KOR_ERR"', "sh", self.launcher] + args, env)
        out, outcome, keyed, answered = b"", None, False, False
        deadline = time.monotonic() + 60
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([fd], [], [], 0.05)
                if ready:
                    try:
                        data = os.read(fd, 65536)
                    except OSError:
                        data = b""
                    if not data:
                        break
                    out += data
                trace = open(err, errors="replace").read() if os.path.exists(err) else ""
                text = ANSI.sub("", out.decode("latin-1"))
                if not keyed and "kor: self-test: press any key at" in trace:
                    os.write(fd, b" ")
                    keyed = True
                if not answered and re.search(r"ontinue anyway\? \[Y/N\] $", text):
                    os.write(fd, b"n")
                    answered, outcome = True, "asked"
                if outcome is None and "kor: main menu at" in trace:
                    outcome = "menu"
                    os.kill(pid, signal.SIGTERM)
            else:
                os.kill(pid, signal.SIGKILL)
                raise Failure("the first run did not end within 60 s:\n%s" % ANSI.sub("", out.decode("latin-1")))
        finally:
            _, status = os.waitpid(pid, 0)
            os.close(fd)
        text = ANSI.sub("", out.decode("latin-1"))
        code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)
        return outcome, text, code


def make_mod(inst, maker, zone):
    """The walk-through of docs/data-files.md, as a modder in zone: returns the packed mod's folder."""
    game = os.path.join(maker, "kor-mod")
    run(["cp", "-a", inst.data, game])
    k = inst.kortool
    run([k, "pics", "unpack", "PICS.DAT", "pics", "--palette", "PALETTE.VGA"], game, zone)
    # A "repainted" map: the high-score background takes its place (both are full-screen pictures).
    run([k, "pics", "pack", "--title", "pics/title.png", "--scores", "pics/scores.png", "--menu",
         "pics/menu.png", "--map", "pics/scores.png", "--palette", "PALETTE.VGA", "-o", "PICS.DAT"], game, zone)
    run([k, "level", "make", "--name", "Wolfsbane Redoubt", "--x", "212", "--y", "64", "-o", "KOR00010.LVL"],
        game, zone)
    # The modder's own programs and first run are in the folder, as they would be after trying the mod.
    for program in ("START", "KOR.EXE"):
        shutil.copy2(os.path.join(inst.prefix, "lib", "games", "korvanthelm", program), game)
    run([k, "config", "new", "CONFIG.DAT"], game, zone)
    run([k, "mod", "pack", "kor-mod", "-o", "wolfsbane"], maker, zone)
    return os.path.join(maker, "wolfsbane")


def share(inst, method, mod, player, maker_zone, player_zone):
    """Carries the mod folder to player's place by method; returns the player's folder."""
    maker = os.path.dirname(mod)
    target = os.path.join(player, "wolfsbane")
    if method == "tar":
        archive = os.path.join(maker, "wolfsbane.tar.gz")
        run(["tar", "-czf", archive, "wolfsbane"], maker, maker_zone)
        run(["tar", "-xzf", archive], player, player_zone)
    elif method == "zip":
        archive = os.path.join(maker, "wolfsbane.zip")
        run(["zip", "-qr", archive, "wolfsbane"], maker, maker_zone)
        run(["unzip", "-q", archive], player, player_zone)
    elif method == "explorer zip":
        # Made without the Unix time field, so the unzip takes the DOS times as the player's local time, as
        # Windows' own extraction does with every zip.
        archive = os.path.join(maker, "wolfsbane.zip")
        run(["zip", "-qrX", archive, "wolfsbane"], maker, maker_zone)
        run(["unzip", "-q", archive], player, player_zone)
    elif method == "cp -a":
        run(["cp", "-a", mod, target], None, player_zone)
    elif method == "cp":
        run(["cp", "-r", mod, target], None, player_zone)
    elif method == "fat":
        # A FAT file system (a USB stick) written in one zone and read in another: it holds local times.
        image = os.path.join(maker, "stick.img")
        run(["mformat", "-C", "-i", image, "-f", "2880", "::"], maker, maker_zone)
        run(["mcopy", "-s", "-m", "-Q", "-i", image, "wolfsbane", "::/"], maker, maker_zone)
        run(["mcopy", "-s", "-m", "-Q", "-i", image, "::/wolfsbane", player], player, player_zone)
    elif method == "git":
        git = ["git", "-c", "user.name=Modder", "-c", "user.email=modder@example.invalid",
               "-c", "init.defaultBranch=main"]
        run(git + ["init", "-q"], mod, maker_zone)
        run(git + ["add", "."], mod, maker_zone)
        run(git + ["commit", "-qm", "Wolfsbane Redoubt"], mod, maker_zone)
        run(["git", "clone", "-q", mod, target], player, player_zone)
    else:
        raise Failure("no such way of sharing: " + method)
    return target


def change_one_byte(path):
    """One byte of the file changed, its length and time kept (so only its content tells)."""
    info = os.stat(path)
    with open(path, "r+b") as handle:
        handle.seek(info.st_size // 2)
        byte = handle.read(1)
        handle.seek(info.st_size // 2)
        handle.write(bytes([byte[0] ^ 0x01]))
    os.utime(path, ns=(info.st_atime_ns, info.st_mtime_ns))


# The ways a folder is carried: (way of sharing, the modder's zone, the player's zone). An "explorer zip" is
# made in UTC and read in zones 12 hours behind to 14 ahead (POSIX names the offset west of UTC).
CARRIERS = [(method, maker, player) for method in ("tar", "zip", "cp -a", "git", "cp", "fat")
            for maker, player in ((NEW_YORK, TOKYO), (TOKYO, NEW_YORK))] + [
    ("explorer zip", "UTC0", zone) for zone in ("<-12>12", "<-05>5", "<+01>-1", "<+09>-9", "<+14>-14")]
# (way of sharing, the modder's zone, the player's zone, the listed file the player's copy has one byte
# changed in, or None): every carrier with an intact copy and with one changed file.
CHANGED = ("PICS.DAT", "KOR00010.LVL", "HELP.DAT")
CASES = [carrier + (changed,) for i, carrier in enumerate(CARRIERS)
         for changed in (None, CHANGED[i % len(CHANGED)])]


def check_case(inst, work, index, case):
    method, maker_zone, player_zone, changed = case
    maker, player = os.path.join(work, "maker-%d" % index), os.path.join(work, "player-%d" % index)
    os.makedirs(maker)
    os.makedirs(player)
    mod = make_mod(inst, maker, maker_zone)
    names = sorted(os.listdir(mod))
    if any(name in ("START", "KOR.EXE", "CONFIG.DAT") for name in names) or "KOR00010.LVL" not in names:
        raise Failure("the packed mod holds %s" % names)
    folder = share(inst, method, mod, player, maker_zone, player_zone)
    if changed:
        change_one_byte(os.path.join(folder, changed))
    outcome, text, status = inst.first_run([folder, "skip"], player_zone, os.path.join(work, "home-%d" % index))
    listed = re.findall(r"Checking +(\S+) \.\.\. (.*?)\r", text)
    if status != 0:
        raise Failure("the first run gave status %d:\n%s" % (status, text))
    if changed is None:
        if outcome != "menu" or not listed or any(verdict != "Passed." for _, verdict in listed):
            raise Failure("the first run did not pass (%s):\n%s" % (outcome, text))
        if not os.path.isfile(os.path.join(folder, "CONFIG.DAT")):
            raise Failure("no CONFIG.DAT after a passed first run")
    else:
        failed = [(name, verdict) for name, verdict in listed if verdict != "Passed."]
        if outcome != "asked" or failed != [(changed, "Failed! File data incorrect.")]:
            raise Failure("a changed byte in %s: %s, %s:\n%s" % (changed, outcome, failed, text))
    if os.environ.get("KOR_SHOW_RUNS"):
        print(text)
    return "%d files checked, %s" % (len(listed), "passed" if changed is None else changed + " reported")


def check_own_folder(inst, work, zone):
    """A plain `korvanthelm`: the per-user folder laid out from the installation passes in zone."""
    home = os.path.join(work, "home-own-" + zone.replace("/", "-"))
    outcome, text, status = inst.first_run(["skip"], zone, home)
    if status != 0 or outcome != "menu" or "Failed" in text:
        raise Failure("the per-user folder's first run in %s: %s, status %d:\n%s" % (zone, outcome, status, text))
    return "passed"


def check_planted(inst, work, kind):
    """Something planted at CONFIG.DAT's old temporary name in a shared folder: the real START's first run
    neither follows it nor hangs on it, ends in order on SIGTERM, and leaves CONFIG.DAT a regular file."""
    folder = os.path.join(work, "planted-" + kind)
    run(["cp", "-a", inst.data, folder])
    victim = os.path.join(work, "victim-" + kind)
    with open(victim, "w") as handle:
        handle.write("outside")
    name = os.path.join(folder, ".CONFIG.DAT.new")
    if kind == "fifo":
        os.mkfifo(name)
    elif kind == "symlink":
        os.symlink(victim, name)
    outcome, text, status = inst.first_run([folder, "skip"], NEW_YORK, os.path.join(work, "home-" + kind))
    config = os.path.join(folder, "CONFIG.DAT")
    if status != 0 or outcome != "menu":
        raise Failure("with a %s planted: %s, status %d:\n%s" % (kind, outcome, status, text))
    if os.path.islink(config) or not os.path.isfile(config) or os.path.getsize(config) != 436:
        raise Failure("with a %s planted CONFIG.DAT is no regular 436-byte file" % kind)
    if open(victim).read() != "outside":
        raise Failure("with a %s planted the outside file changed" % kind)
    planted = os.lstat(name).st_mode
    if not (stat.S_ISFIFO(planted) if kind == "fifo" else stat.S_ISLNK(planted)):
        raise Failure("the planted %s was replaced" % kind)
    return "ended in order, CONFIG.DAT regular"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    for tool in ("tar", "zip", "unzip", "git", "cp", "mformat", "mcopy"):
        if shutil.which(tool) is None:
            print("%s is not installed: skipped" % tool)
            return SKIPPED
    for zone in (NEW_YORK, TOKYO):
        if not os.path.exists(os.path.join("/usr/share/zoneinfo", zone)):
            print("no time zone data for %s: skipped" % zone)
            return SKIPPED
    failures = 0
    with tempfile.TemporaryDirectory(prefix="kor-mod-share-") as work:
        try:
            inst = Installation(build, work)
        except Failure as failure:
            print("FAILED", failure)
            return 1
        checks = [("%-12s %s -> %s%s" % (c[0], c[1], c[2], ", one byte of %s changed" % c[3] if c[3] else ""),
                   lambda i=i, c=c: check_case(inst, work, i, c)) for i, c in enumerate(CASES)]
        checks += [("per-user folder in %s" % zone, lambda zone=zone: check_own_folder(inst, work, zone))
                   for zone in (NEW_YORK, TOKYO)]
        checks += [("%s at .CONFIG.DAT.new" % kind, lambda kind=kind: check_planted(inst, work, kind))
                   for kind in ("fifo", "symlink")]
        for title, check in checks:
            try:
                print("%-60s ok: %s" % (title, check()))
            except Failure as failure:
                print("FAILED %s: %s" % (title, failure))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
