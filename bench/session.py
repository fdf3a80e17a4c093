#!/usr/bin/env python3
"""The CPU of a whole session with the sysop's console on, beside the same
session with it off: menu, three questions typed one key at a time and
their answers, the farewell, the exit (about 40 s, the door's own pauses
included). The console is an 80x25 pane of a tmux server of its own. Two
ways of typing, each its own visit: every key sent when the echo of the
one before has come ("echo", a caller typing as fast as the door answers),
and the keys a fixed pause apart ("gap", 20 ms). The runs with the console
off and on, and of both ways of typing, take turns; the figures are
medians of the door's utime + stime (from wait4)."""

import os
import sys
import threading

sys.dont_write_bytecode = True
import benchlib  # noqa: E402

GOAL = 1.3


def session_cpu(door, art, console, pace, gap):
    """CPU seconds of one whole session, and its exit status."""
    with benchlib.DoorDir(art) as d:
        caller = benchlib.Caller("pty")
        p = benchlib.start_door(door, d, caller, console=console)
        try:
            benchlib.play_session(caller, d,
                                  "echo" if pace == "echo" else gap)
            usage = benchlib.stop(p, timeout=15)
        finally:
            if p.returncode is None:
                benchlib.stop(p, timeout=0)
            caller.close()
        return usage.ru_utime + usage.ru_stime, p.returncode


def main():
    p = benchlib.arguments(__doc__)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--pace", choices=("echo", "gap", "both"), default="both",
                   help="how the caller types: each key when the last one's "
                        "echo has come, keys --gap apart, or both visits")
    p.add_argument("--gap", type=float, default=0.02,
                   help="seconds between the keys of a question (--pace gap)")
    p.add_argument("--also", action="append", default=[], metavar="DOOR",
                   help="another door program (an older build, say) "
                        "measured in the same runs, in turn with --door")
    p.add_argument("--together", type=int, default=1, metavar="N",
                   help="sessions of every case at once in each run, each "
                        "with a tmux pane of its own: more sessions in the "
                        "same time, and every case meets the same load")
    a = p.parse_args()
    doors = [benchlib.check_door(a)] + [os.path.abspath(d) for d in a.also]
    paces = ("echo", "gap") if a.pace == "both" else (a.pace,)
    cases = [(door, pace, mode) for door in doors for pace in paces
             for mode in ("off", "on")]
    cpu = {case: [] for case in cases}
    failed = []

    def one(case):
        door, pace, mode = case
        try:
            with benchlib.TmuxConsole() as tmux:
                s, status = session_cpu(
                    door, a.art, "none" if mode == "off" else tmux.tty,
                    pace, a.gap)
        except Exception as e:  # noqa: BLE001 (reported after the run)
            failed.append("%s: %s" % (door, e))
            return
        if status != 0:
            failed.append("%s exited %r" % (door, status))
        cpu[case].append(s)

    for _ in range(a.runs):
        if a.together <= 1:
            for case in cases:
                one(case)
        else:
            threads = [threading.Thread(target=one, args=(case,))
                       for _ in range(a.together) for case in cases]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        if failed:
            raise SystemExit("; ".join(failed))
    print("session: three questions, %d runs of %d at once for each case"
          % (a.runs, max(1, a.together)))
    names = {"echo": "keys sent on their echo",
             "gap": "keys %g ms apart" % (a.gap * 1000)}
    met = True
    for door in doors:
        print("door %s" % door)
        print("  %-38s %10s %8s  %s" % ("", "CPU s", "x off", "runs"))
        for pace in paces:
            off = benchlib.median(cpu[(door, pace, "off")])
            on = benchlib.median(cpu[(door, pace, "on")])
            if door == doors[0]:
                met = met and on <= GOAL * off
            for mode, figure, ratio in (("off", off, ""),
                                        ("on", on, "%.2f" % (on / off))):
                label = names[pace] + (", console off" if mode == "off"
                                       else ", console on (tmux)")
                runs = " ".join("%.4f" % x for x in cpu[(door, pace, mode)])
                print("  %-38s %10.4f %8s  %s" % (label, figure, ratio, runs))
    print("goal: console on at most %gx the CPU of console off, each way "
          "of typing (%s): %s" % (GOAL, doors[0], benchlib.verdict(met)))


if __name__ == "__main__":
    main()
