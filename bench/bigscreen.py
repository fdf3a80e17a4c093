#!/usr/bin/env python3
"""A big ANSI screen: the door shows a title screen of 5 MB (--mbytes) to a
caller on a pseudo-terminal who reads flat out, beside `cat` of the same
file to a raw pseudo-terminal; both timed from the screen's first bytes to
its last as the caller's end receives them. The door runs with the
sysop's console off (VELMARCH_CONSOLE=none) and on (an 80x25 tmux pane).
Peak resident size of each (VmHWM). The runs alternate; the figures are
medians."""

import os
import select
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
import benchlib  # noqa: E402

GOAL_OFF = 1.5
GOAL_ON = 2.0
GOAL_KIB = 8 * 1024
START = b"\x1b[s\x1b[1;1H"
END = b"END OF THE BIG SCREEN"


def big_screen(path, size):
    """An ANSI screen of about `size` bytes: the save-cursor mark on its
    first line, then rows of coloured blocks, each ending CR LF."""
    rows = []
    total = 0
    i = 0
    rows.append(b"\x1b[2J" + START)
    while total < size:
        row = (b"\x1b[1;3%dm" % (i % 8) + bytes([0xB0 + i % 3]) * 20
               + b"\x1b[0;4%dm row %07d " % (i % 8, i) + b"\xdb" * 40)
        rows.append(row)
        total += len(row) + 2
        i += 1
    rows.append(END)
    with open(path, "wb") as f:
        f.write(b"\r\n".join(rows) + b"\r\n")


def read_until(fd, mark, timeout):
    """Reads flat out until `mark` has arrived, keeping only a tail; gives
    the time it arrived."""
    deadline = time.monotonic() + timeout
    tail = b""
    while mark not in tail:
        r, _, _ = select.select([fd], [], [], deadline - time.monotonic())
        if not r:
            raise RuntimeError("no %r within %g s" % (mark, timeout))
        data = os.read(fd, 1 << 16)
        if not data:
            raise RuntimeError("the line closed")
        tail = tail[-len(mark):] + data
    return time.perf_counter()


def door_run(door, d, console):
    caller = benchlib.Caller("pty")
    p = benchlib.start_door(door, d, caller, console=console)
    watch = benchlib.PeakWatch(p.pid)
    try:
        caller.wait_for(benchlib.CURSOR_QUERY, 15, answer_cursor_query=False)
        caller.send(benchlib.CURSOR_REPORT)
        t0 = read_until(caller.fd, START, 30)
        t1 = read_until(caller.fd, END + b"\0", 120)
    finally:
        benchlib.stop(p, timeout=0)
        caller.close()
    return t1 - t0, watch.join()


def cat_run(path):
    master, slave = benchlib.raw_pty()
    try:
        p = subprocess.Popen(["cat", path], stdout=slave,
                             stderr=subprocess.DEVNULL, close_fds=True)
        watch = benchlib.PeakWatch(p.pid)
        t0 = read_until(master, START, 30)
        t1 = read_until(master, END + b"\r\n", 120)
        p.wait()
    finally:
        os.close(master)
        os.close(slave)
    return t1 - t0, watch.join()


def main():
    p = benchlib.arguments(__doc__)
    p.add_argument("--mbytes", type=float, default=5)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--console", choices=("off", "on", "both"),
                   default="both")
    a = p.parse_args()
    door = benchlib.check_door(a)
    modes = benchlib.console_modes(a.console)
    results = {m: [] for m in modes}
    cat = []
    with benchlib.DoorDir(a.art) as d:
        screen = os.path.join(d.path, "QORVAN1.ANS")
        big_screen(screen, int(a.mbytes * 1e6))
        tmux = benchlib.TmuxConsole() if "on" in modes else None
        try:
            tty = tmux.__enter__().tty if tmux else None
            for _ in range(a.runs):
                for m in modes:
                    results[m].append(door_run(door, d,
                                               "none" if m == "off" else tty))
                    cat.append(cat_run(screen))
        finally:
            if tmux:
                tmux.__exit__(None, None, None)
        size = os.path.getsize(screen)

    cat_s = benchlib.median([t for t, _ in cat])
    cat_kib = max(k for _, k in cat)
    print("big screen: %.1f MB ANSI title screen, %d runs, door %s" % (
        size / 1e6, a.runs, door))
    print("%-30s %10s %10s %10s" % ("", "median s", "x cat", "peak MiB"))
    print("%-30s %10.3f %10s %10.2f" % ("cat (reference)", cat_s, "",
                                        cat_kib / 1024))
    for m in modes:
        s = benchlib.median([t for t, _ in results[m]])
        kib = max(k for _, k in results[m])
        print("%-30s %10.3f %10.2f %10.2f" % ("door, console " + m, s,
                                              s / cat_s, kib / 1024))
        goal = GOAL_OFF if m == "off" else GOAL_ON
        print("goal: console %s at most %gx cat: %s; peak under 8 MiB: %s"
              % (m, goal, benchlib.verdict(s / cat_s <= goal),
                 benchlib.verdict(kib < GOAL_KIB)))


if __name__ == "__main__":
    main()
