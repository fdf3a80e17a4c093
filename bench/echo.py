#!/usr/bin/env python3
"""Key-to-echo time: caller keys typed one at a time over a pseudo-terminal
while the door reads a question, from writing each key on the master to
reading its echo, against `cat` on a raw pseudo-terminal measured the same
way in the same run. Door and `cat` take turns in blocks of 40 keys (door
block, cat block, door block...), and the cases take turns block by block,
so drift in the machine's load falls on all. Each case is a pause between keys (0, 20 and 100 ms) and the sysop's
console off or on a tmux pane. The door's question holds 46 characters, so
after each door block its keys are taken back with Backspace (not timed)."""

import contextlib
import os
import select
import subprocess
import sys
import time

sys.dont_write_bytecode = True
import benchlib  # noqa: E402

GOAL_MS = 1.0
CONSOLE_GOAL_MS = 0.1
RUN = 40


def key_for(i):
    return bytes([ord("a") + i % 26])


def timed_key(fd, key, echoed, pending):
    """Writes `key` and reads until `echoed` has arrived; returns the time
    taken in ns and what was read beyond the echo."""
    t0 = time.perf_counter_ns()
    os.write(fd, key)
    got = pending
    while True:
        at = got.find(echoed)
        if at >= 0:
            return time.perf_counter_ns() - t0, got[at + len(echoed):]
        r, _, _ = select.select([fd], [], [], 5)
        if not r:
            raise RuntimeError("no echo of %r within 5 s; the last bytes "
                               "read: %r" % (key, got[-300:]))
        got += os.read(fd, 65536)


class CatLine:
    """`cat` on a raw pseudo-terminal: the floor of a key's round trip."""

    def __init__(self):
        self.master, self._slave = benchlib.raw_pty()
        self._cat = subprocess.Popen(["cat"], stdin=self._slave,
                                     stdout=self._slave,
                                     stderr=subprocess.DEVNULL,
                                     close_fds=True)
        self._rest = b""

    def block(self, first, count, gap):
        times = []
        for i in range(first, first + count):
            k = key_for(i)
            t, self._rest = timed_key(self.master, k, k, self._rest)
            times.append(t)
            if gap:
                time.sleep(gap)
        return times

    def close(self):
        self._cat.kill()
        self._cat.wait()
        os.close(self.master)
        os.close(self._slave)


class DoorLine:
    """A door session at its question input, its caller on a pty. The door
    waits 180 s at most for a question, so a session is replaced by a new
    one (the caller hangs up) once its question has been open for
    QUESTION_SECONDS; the time that takes is not timed."""

    QUESTION_SECONDS = 120

    def __init__(self, door, d, console, cleanup):
        self._door, self._dir, self._console = door, d, console
        self._p = None
        cleanup.callback(self._close)
        self._open()

    def _open(self):
        self._caller = benchlib.Caller("pty")
        self._p = benchlib.start_door(self._door, self._dir, self._caller,
                                      console=self._console)
        benchlib.to_menu(self._caller, self._dir)
        self._caller.send(b"1")
        self._caller.wait_for(b"Enter Your Question ", 5)
        self._caller.wait_quiet(0.2, 2)
        self._rest = b""
        self._opened = time.monotonic()

    def _close(self):
        if self._p is None:
            return
        self._caller.close()
        benchlib.stop(self._p)
        self._p = None

    def block(self, first, count, gap):
        if time.monotonic() - self._opened > self.QUESTION_SECONDS:
            self._close()
            self._open()
        fd, times = self._caller.fd, []
        for i in range(first, first + count):
            k = key_for(i)
            t, self._rest = timed_key(fd, k, k + benchlib.ESC + b"[0m",
                                      self._rest)
            times.append(t)
            if gap:
                time.sleep(gap)
        for _ in range(count):
            _, self._rest = timed_key(fd, b"\b", b"\b \b", self._rest)
        return times


def run_cases(doors, cat_line, keys, gaps):
    """Door and cat blocks in turn until each case has `keys` timed keys
    of each; the cases take turns too, block by block, so that drift in
    the machine's load falls on every case."""
    results = {(m, gap): ([], []) for m in doors for gap in gaps}
    done = 0
    while done < keys:
        n = min(RUN, keys - done)
        for m, door_line in doors.items():
            for gap in gaps:
                door_ns, cat_ns = results[(m, gap)]
                door_ns += door_line.block(done, n, gap / 1000)
                cat_ns += cat_line.block(done, n, gap / 1000)
        done += n
    return results


def figures(ns):
    ms = [t / 1e6 for t in ns]
    return (benchlib.median(ms), benchlib.percentile(ms, 99), max(ms))


def main():
    p = benchlib.arguments(__doc__)
    p.add_argument("--keys", type=int, default=1000,
                   help="timed keys per case, for the door and for cat")
    p.add_argument("--gaps", default="0,20,100",
                   help="pauses between keys in ms, comma-separated "
                        "(default 0,20,100)")
    p.add_argument("--console", choices=("off", "on", "both"),
                   default="both",
                   help="on: the door draws the sysop's console on a tmux "
                        "pane of its own")
    a = p.parse_args()
    door = benchlib.check_door(a)
    gaps = [float(g) for g in a.gaps.split(",") if g.strip()]
    modes = benchlib.console_modes(a.console)

    with contextlib.ExitStack() as cleanup:
        cat_line = CatLine()
        cleanup.callback(cat_line.close)
        doors = {}
        for m in modes:
            d = cleanup.enter_context(benchlib.DoorDir(a.art))
            console = "none"
            if m == "on":
                console = cleanup.enter_context(benchlib.TmuxConsole()).tty
            doors[m] = DoorLine(door, d, console, cleanup)
        results = run_cases(doors, cat_line, a.keys, gaps)

    print("echo: %d keys per case over a pseudo-terminal, door and cat in "
          "blocks of %d taken in turn, door %s" % (a.keys, RUN, door))
    print("%-26s %9s %9s %9s %9s %9s %9s" % (
        "", "door p50", "door p99", "door max", "cat p50", "cat p99",
        "p99 diff"))
    for m in modes:
        for gap in gaps:
            dn, cn = results[(m, gap)]
            d50, d99, dmax = figures(dn)
            c50, c99, _ = figures(cn)
            print("%-26s %9.3f %9.3f %9.3f %9.3f %9.3f %+9.3f" % (
                "console %s, %g ms apart" % (m, gap), d50, d99, dmax, c50,
                c99, d99 - c99))
    print("(milliseconds)")
    print("goal: door p99 within %g ms of cat's" % GOAL_MS)
    for m in modes:
        for gap in gaps:
            dn, cn = results[(m, gap)]
            diff = figures(dn)[1] - figures(cn)[1]
            print("  console %s, %g ms apart: %+.3f ms, %s" % (
                m, gap, diff, benchlib.verdict(diff <= GOAL_MS)))
    if set(modes) == {"off", "on"}:
        print("goal: door p99 with the console on within %g ms of the "
              "console off" % CONSOLE_GOAL_MS)
        for gap in gaps:
            diff = (figures(results[("on", gap)][0])[1]
                    - figures(results[("off", gap)][0])[1])
            print("  %g ms apart: %+.3f ms, %s" % (
                gap, diff, benchlib.verdict(diff <= CONSOLE_GOAL_MS)))


if __name__ == "__main__":
    main()
