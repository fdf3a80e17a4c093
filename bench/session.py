#!/usr/bin/env python3
"""The CPU of a whole session with the sysop's console on, beside the same
session with it off: menu, three questions typed one key at a time and
their answers, the farewell, the exit (about 40 s, the door's own pauses
included). The console is an 80x25 pane of a tmux server of its own. The
runs with the console off and on take turns; the figures are medians of
the door's utime + stime (from wait4)."""

import sys

sys.dont_write_bytecode = True
import benchlib  # noqa: E402

GOAL = 1.3


def session_cpu(door, art, console, gap):
    """CPU seconds of one whole session, and its exit status."""
    with benchlib.DoorDir(art) as d:
        caller = benchlib.Caller("pty")
        p = benchlib.start_door(door, d, caller, console=console)
        try:
            benchlib.play_session(caller, d, gap)
            usage = benchlib.stop(p, timeout=15)
        finally:
            if p.returncode is None:
                benchlib.stop(p, timeout=0)
            caller.close()
        return usage.ru_utime + usage.ru_stime, p.returncode


def main():
    p = benchlib.arguments(__doc__)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--gap", type=float, default=0.02,
                   help="seconds between the keys of a question")
    a = p.parse_args()
    door = benchlib.check_door(a)
    cpu = {"off": [], "on": []}
    with benchlib.TmuxConsole() as tmux:
        for _ in range(a.runs):
            for mode in ("off", "on"):
                s, status = session_cpu(door, a.art,
                                        "none" if mode == "off" else tmux.tty,
                                        a.gap)
                if status != 0:
                    raise SystemExit("the door exited %r" % status)
                cpu[mode].append(s)
    off = benchlib.median(cpu["off"])
    on = benchlib.median(cpu["on"])
    print("session: three questions, %d runs each, door %s" % (a.runs, door))
    print("%-22s %12s %8s" % ("", "CPU s", "x off"))
    print("%-22s %12.4f %8s" % ("console off", off, ""))
    print("%-22s %12.4f %8.2f" % ("console on (tmux)", on, on / off))
    print("goal: console on at most %gx the CPU of console off: %s"
          % (GOAL, benchlib.verdict(on <= GOAL * off)))


if __name__ == "__main__":
    main()
