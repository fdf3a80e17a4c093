#!/usr/bin/env python3
"""Peak resident size of a whole three-question session on a
pseudo-terminal (the door's VmHWM, followed until it exits), beside that of
a process that only sleeps, measured the same way in the same run. A session
takes about 40 s: the door's pauses are part of it."""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
import benchlib  # noqa: E402

GOAL_KIB = 8 * 1024


def session_peak(door, art):
    with benchlib.DoorDir(art) as d:
        caller = benchlib.Caller("pty")
        p = benchlib.start_door(door, d, caller)
        watch = benchlib.PeakWatch(p.pid)
        try:
            benchlib.play_session(caller, d)
            benchlib.stop(p, timeout=15)
        finally:
            if p.returncode is None:
                benchlib.stop(p, timeout=0)
            caller.close()
        return watch.join(), p.returncode


def sleep_peak():
    p = subprocess.Popen(["sleep", "10"])
    try:
        watch = benchlib.PeakWatch(p.pid)
        time.sleep(0.3)
    finally:
        p.kill()
        p.wait()
    return watch.join()


def main():
    p = benchlib.arguments(__doc__)
    a = p.parse_args()
    door = benchlib.check_door(a)

    door_kib, status = session_peak(door, a.art)
    sleep_kib = sleep_peak()
    print("memory: one three-question session, door %s" % door)
    print("%-30s %10s %10s" % ("", "peak KiB", "peak MiB"))
    print("%-30s %10d %10.2f" % ("door", door_kib, door_kib / 1024))
    print("%-30s %10d %10.2f" % ("sleep (reference)", sleep_kib,
                                 sleep_kib / 1024))
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        print("note: the door did not end the session by itself (status %d)"
              % status)
    print("goal: under %d KiB (8 MiB): %s" % (
        GOAL_KIB, benchlib.verdict(door_kib < GOAL_KIB)))


if __name__ == "__main__":
    main()
