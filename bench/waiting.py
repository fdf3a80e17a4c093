#!/usr/bin/env python3
"""What a door costs while a caller sits at the menu: CPU seconds per wall
second and wake-ups (voluntary context switches) per second, on a
pseudo-terminal line and on a stdio line (a socket pair as the door's
standard input and output), beside a process that only sleeps, all measured
over the same span."""

import contextlib
import subprocess
import sys
import time

sys.dont_write_bytecode = True
import benchlib  # noqa: E402

CPU_GOAL = 0.0005
WAKEUP_GOAL = 1 / 5


def main():
    p = benchlib.arguments(__doc__)
    p.add_argument("--seconds", type=float, default=225,
                   help="how long to watch the waiting doors (default 225: "
                        "the whole wait before the keyboard time-out)")
    p.add_argument("--console", choices=("off", "on"), default="off",
                   help="on: each door draws the sysop's console on a tmux "
                        "pane of its own")
    p.add_argument("--line", choices=("pty", "stdio", "both"), default="both")
    a = p.parse_args()
    door = benchlib.check_door(a)
    kinds = ("pty", "stdio") if a.line == "both" else (a.line,)

    runs = []
    sleeper = None
    with contextlib.ExitStack() as cleanup:
        for kind in kinds:
            d = cleanup.enter_context(benchlib.DoorDir(a.art))
            console = "none"
            if a.console == "on":
                console = cleanup.enter_context(benchlib.TmuxConsole()).tty
            caller = benchlib.Caller(kind)
            proc = benchlib.start_door(door, d, caller, console=console)
            cleanup.callback(benchlib.stop, proc)
            cleanup.callback(caller.close)
            benchlib.to_menu(caller, d)
            runs.append((kind, d, caller, proc))
        sleeper = subprocess.Popen(["sleep", str(int(a.seconds) + 60)])
        cleanup.callback(sleeper.wait)
        cleanup.callback(sleeper.kill)
        time.sleep(0.5)

        watched = [(kind, proc.pid) for kind, _, _, proc in runs]
        watched.append(("sleep", sleeper.pid))
        print("waiting: %g s at the menu, console %s, door %s" % (
            a.seconds, a.console, door))
        sys.stdout.flush()
        before = {name: benchlib.ProcReading(pid) for name, pid in watched}
        timeline = follow(runs, before, a.seconds)
        after = {name: benchlib.ProcReading(pid) for name, pid in watched}

        sent = {}
        for kind, _, caller, _ in runs:
            mark = len(caller.received)
            caller.read_some(0.05)
            sent[kind] = len(caller.received) - mark
        report(kinds, before, after, sent)
        print("wake-ups by second of the wait:")
        for kind in kinds:
            print("  %s line: %s" % (kind, " ".join(
                "+%ds:%d" % (t, n) for t, n in timeline[kind]) or "none"))


def follow(runs, before, seconds):
    """Sleeps `seconds`, looking at the doors' wake-ups once a second;
    returns, for each door, (second of the wait, wake-ups in it) where
    there were any."""
    start = min(r.wall for r in before.values())
    last = {kind: before[kind].voluntary for kind, _, _, _ in runs}
    timeline = {kind: [] for kind in last}
    for second in range(1, int(seconds) + 1):
        time.sleep(max(0.0, start + second - time.monotonic()))
        for kind, _, _, proc in runs:
            now = benchlib.ProcReading(proc.pid).voluntary
            if now != last[kind]:
                timeline[kind].append((second - 1, now - last[kind]))
            last[kind] = now
    time.sleep(max(0.0, start + seconds - time.monotonic()))
    return timeline


def report(kinds, before, after, sent):
    print("%-22s %12s %12s %10s %10s" % ("", "CPU s/s", "CPU s/s", "wake-ups",
                                         "wake-ups"))
    print("%-22s %12s %12s %10s %10s" % ("", "(sched ns)", "(utime+st)",
                                         "", "per s"))
    names = [("door, pty line", "pty"), ("door, stdio line", "stdio"),
             ("sleep (reference)", "sleep")]
    for label, name in names:
        if name not in before:
            continue
        r = benchlib.rates(before[name], after[name])
        ns = "%.7f" % r["cpu_ns"] if "cpu_ns" in r else "n/a"
        print("%-22s %12s %12.7f %10d %10.4f" % (
            label, ns, r["cpu_ticks"], r["wakeups"], r["wakeups_per_s"]))
    print("door, serial line      not measured: it needs a serial port with "
          "a caller on it")
    for kind in kinds:
        if sent[kind]:
            print("note: the door sent %d bytes on its %s line while waiting"
                  % (sent[kind], kind))
    print("goal: below %g CPU s/s and at most %g wake-ups per s "
          "(one per 5 s)" % (CPU_GOAL, WAKEUP_GOAL))
    for kind in kinds:
        r = benchlib.rates(before[kind], after[kind])
        cpu = r.get("cpu_ns", r["cpu_ticks"])
        print("  %s line: CPU %s, wake-ups %s" % (
            kind, benchlib.verdict(cpu < CPU_GOAL),
            benchlib.verdict(r["wakeups_per_s"] <= WAKEUP_GOAL)))


if __name__ == "__main__":
    main()
