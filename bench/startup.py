#!/usr/bin/env python3
"""Start-up time: from spawning the door with a DOOR.SYS session to the first
byte on the caller's line (a pseudo-terminal), median of 20 runs, against
spawning `true` and seeing it exit, measured the same way in the same run
(the runs alternate, after one warm-up of each)."""

import os
import select
import shutil
import signal
import sys
import time

sys.dont_write_bytecode = True
import benchlib  # noqa: E402

GOAL_MS = 5.0
GOAL_OVER_TRUE_MS = 4.0


def spawn(argv, env, null):
    actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
               (os.POSIX_SPAWN_DUP2, null, 2)]
    return os.posix_spawn(argv[0], argv, env, file_actions=actions)


def door_run(door, door_dir, null):
    caller = benchlib.Caller("pty")
    env = benchlib.door_env(caller.com)
    argv = [door, door_dir.config]
    try:
        t0 = time.perf_counter_ns()
        pid = spawn(argv, env, null)
        r, _, _ = select.select([caller.fd], [], [], 10)
        t1 = time.perf_counter_ns()
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        if not r:
            raise RuntimeError("the door sent nothing within 10 s")
        return t1 - t0
    finally:
        caller.close()


def true_run(true, null):
    argv = [true]
    t0 = time.perf_counter_ns()
    pid = spawn(argv, dict(os.environ), null)
    os.waitpid(pid, 0)
    return time.perf_counter_ns() - t0


def main():
    p = benchlib.arguments(__doc__)
    p.add_argument("--runs", type=int, default=20)
    a = p.parse_args()
    door = benchlib.check_door(a)
    true = shutil.which("true")
    null = os.open(os.devnull, os.O_RDWR)
    here = os.getcwd()

    with benchlib.DoorDir(a.art) as d:
        # The door runs in its own directory; `true` is started from the
        # same one.
        os.chdir(d.path)
        try:
            door_run(door, d, null)
            true_run(true, null)
            door_ms, true_ms = [], []
            for _ in range(a.runs):
                door_ms.append(door_run(door, d, null) / 1e6)
                true_ms.append(true_run(true, null) / 1e6)
        finally:
            os.chdir(here)

    dm, tm = benchlib.median(door_ms), benchlib.median(true_ms)
    print("start-up: %d runs, door %s" % (a.runs, door))
    print("%-34s %10s %10s %10s" % ("", "median ms", "min ms", "max ms"))
    print("%-34s %10.3f %10.3f %10.3f" % (
        "door, spawn to first byte", dm, min(door_ms), max(door_ms)))
    print("%-34s %10.3f %10.3f %10.3f" % (
        "true, spawn to exit (reference)", tm, min(true_ms), max(true_ms)))
    print("goal: under %g ms: %s" % (GOAL_MS, benchlib.verdict(dm < GOAL_MS)))
    print("goal: within %g ms of true: door - true = %.3f ms, %s" % (
        GOAL_OVER_TRUE_MS, dm - tm,
        benchlib.verdict(dm - tm <= GOAL_OVER_TRUE_MS)))


if __name__ == "__main__":
    main()
