#!/usr/bin/env python3
"""Key-to-echo time: caller keys typed one at a time over a pseudo-terminal
while the door reads a question, from writing each key on the master to
reading its echo, against `cat` on a raw pseudo-terminal measured the same
way in the same run. The door's question holds 46 characters, so the keys
go in runs of 40, each run taken back with Backspace (not timed)."""

import contextlib
import os
import select
import subprocess
import sys
import time

sys.dont_write_bytecode = True
import benchlib  # noqa: E402

GOAL_MS = 1.0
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
            raise RuntimeError("no echo of %r within 5 s" % key)
        got += os.read(fd, 65536)


def cat_times(keys):
    master, slave = benchlib.raw_pty()
    cat = subprocess.Popen(["cat"], stdin=slave, stdout=slave,
                           stderr=subprocess.DEVNULL, close_fds=True)
    try:
        times, rest = [], b""
        for i in range(keys):
            k = key_for(i)
            t, rest = timed_key(master, k, k, rest)
            times.append(t)
        return times
    finally:
        cat.kill()
        cat.wait()
        os.close(master)
        os.close(slave)


def door_times(door, art, keys):
    with contextlib.ExitStack() as cleanup:
        d = cleanup.enter_context(benchlib.DoorDir(art))
        caller = benchlib.Caller("pty")
        p = benchlib.start_door(door, d, caller)
        cleanup.callback(benchlib.stop, p)
        cleanup.callback(caller.close)
        benchlib.to_menu(caller, d)
        caller.send(b"1")
        caller.wait_for(b"Enter Your Question ", 5)
        caller.wait_quiet(0.2, 2)

        times, rest, typed = [], b"", 0
        for i in range(keys):
            k = key_for(i)
            t, rest = timed_key(caller.fd, k, k + benchlib.ESC + b"[0m", rest)
            times.append(t)
            typed += 1
            if typed == RUN:
                for _ in range(typed):
                    _, rest = timed_key(caller.fd, b"\b", b"\b \b", rest)
                typed = 0
        return times


def show(label, ns):
    ms = [t / 1e6 for t in ns]
    print("%-20s %10.3f %10.3f %10.3f" % (
        label, benchlib.median(ms), benchlib.percentile(ms, 99), max(ms)))
    return benchlib.percentile(ms, 99)


def main():
    p = benchlib.arguments(__doc__)
    p.add_argument("--keys", type=int, default=1000)
    a = p.parse_args()
    door = benchlib.check_door(a)

    door_ns = door_times(door, a.art, a.keys)
    cat_ns = cat_times(a.keys)
    print("echo: %d keys over a pseudo-terminal, door %s" % (a.keys, door))
    print("%-20s %10s %10s %10s" % ("", "median ms", "p99 ms", "max ms"))
    door_p99 = show("door", door_ns)
    cat_p99 = show("cat (reference)", cat_ns)
    print("goal: p99 within %g ms of cat: door - cat = %.3f ms, %s" % (
        GOAL_MS, door_p99 - cat_p99,
        benchlib.verdict(door_p99 - cat_p99 <= GOAL_MS)))


if __name__ == "__main__":
    main()
