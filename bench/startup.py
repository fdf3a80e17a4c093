#!/usr/bin/env python3
"""Start-up time: from spawning the door to the first byte on the caller's
line (a pseudo-terminal), for a drop file in a node directory of 1,000 and
of 20,000 entries and for every drop-file kind, against spawning `echo`
with its output on a pseudo-terminal and seeing its first byte, measured
the same way in the same run: the runs of every case and of `echo`
alternate, after one warm-up of each; the figures are medians."""

import os
import select
import shutil
import signal
import sys
import time

sys.dont_write_bytecode = True
import benchlib  # noqa: E402
import dropkinds  # noqa: E402

GOAL_OVER_ECHO_MS = 2.0
NODE = "NODE1"


class Case:
    """A BBS tree in /tmp: the door's directory (screens, QRV.CFG) and a
    node directory holding `entries` other files beside the drop file."""

    def __init__(self, art, kind, entries, drop_name=None):
        self.kind, self.entries = kind, entries
        self.label = "%s, %s entries" % (drop_name or kind,
                                         "{:,}".format(entries))
        # Upper case, as the door upper-cases the drop file's path: only
        # "/TMP" has to be matched ignoring case.
        self.root = "/tmp/QVBENCH-%d-%d" % (os.getpid(), id(self))
        os.mkdir(self.root)
        door_dir = os.path.join(self.root, "DOOR")
        node = os.path.join(self.root, NODE)
        os.mkdir(door_dir)
        os.mkdir(node)
        for name in benchlib.SCREENS:
            shutil.copyfile(os.path.join(art, name),
                            os.path.join(door_dir, name))
        for i in range(entries):
            open(os.path.join(node, "MSG%05d.TXT" % i), "wb").close()
        files = dropkinds.files(kind, self.root, NODE)
        drop = os.path.join(self.root, NODE, kind)
        if drop_name is not None:
            # The drop file under another case than the door looks for.
            data = files.pop(NODE + "/" + kind)
            files[NODE + "/" + drop_name] = data
        for rel, data in files.items():
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        self.door_dir = door_dir
        self.config = os.path.join(door_dir, "QRV.CFG")
        benchlib.write_dos_text(self.config, [drop, "Bench BBS", "Tobias",
                                              "Ren"]
                                + dropkinds.CONFIG_TAIL.get(kind, []))

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def spawn(argv, env, cwd_fd, fds):
    """posix_spawn with standard input, output and error on `fds`, from the
    directory open as `cwd_fd`."""
    here = os.open(".", os.O_RDONLY)
    try:
        os.fchdir(cwd_fd)
        actions = [(os.POSIX_SPAWN_DUP2, fds[i], i) for i in range(3)]
        return os.posix_spawn(argv[0], argv, env, file_actions=actions)
    finally:
        os.fchdir(here)
        os.close(here)


def first_byte(fd, pid, what):
    r, _, _ = select.select([fd], [], [], 10)
    t = time.perf_counter_ns()
    if not r:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        raise RuntimeError("%s sent nothing within 10 s" % what)
    return t


def door_run(door, case, null):
    caller = benchlib.Caller("pty")
    env = benchlib.door_env(caller.com)
    cwd = os.open(case.door_dir, os.O_RDONLY)
    try:
        t0 = time.perf_counter_ns()
        pid = spawn([door, case.config], env, cwd, (null, null, null))
        t1 = first_byte(caller.fd, pid, "the door (%s)" % case.label)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        return (t1 - t0) / 1e6
    finally:
        os.close(cwd)
        caller.close()


def echo_run(echo, null):
    master, slave = benchlib.raw_pty()
    cwd = os.open(".", os.O_RDONLY)
    try:
        t0 = time.perf_counter_ns()
        pid = spawn([echo, "x"], dict(os.environ), cwd, (null, slave, null))
        t1 = first_byte(master, pid, "echo")
        os.waitpid(pid, 0)
        return (t1 - t0) / 1e6
    finally:
        os.close(cwd)
        os.close(master)
        os.close(slave)


def main():
    p = benchlib.arguments(__doc__)
    p.add_argument("--runs", type=int, default=20)
    p.add_argument("--kinds", default="all",
                   help="drop-file kinds at 20,000 entries, comma-separated "
                        "(default: all)")
    a = p.parse_args()
    door = benchlib.check_door(a)
    echo = shutil.which("echo")
    null = os.open(os.devnull, os.O_RDWR)
    kinds = dropkinds.KINDS if a.kinds == "all" else a.kinds.split(",")

    cases = []
    try:
        cases.append(Case(a.art, "DOOR.SYS", 1000))
        for kind in kinds:
            cases.append(Case(a.art, kind, 20000))
        # Found only ignoring case: the lookup must read the directory once
        # to know there is no second entry of that name.
        cases.append(Case(a.art, "DOOR.SYS", 20000, drop_name="door.sys"))
        times = {c.label: [] for c in cases}
        echo_ms = []
        for c in cases:
            door_run(door, c, null)
        echo_run(echo, null)
        for _ in range(a.runs):
            for c in cases:
                times[c.label].append(door_run(door, c, null))
                echo_ms.append(echo_run(echo, null))
    finally:
        for c in cases:
            c.remove()

    em = benchlib.median(echo_ms)
    print("start-up: %d runs of each, door %s" % (a.runs, door))
    print("%-40s %10s %10s %10s" % ("spawn to first byte", "median ms",
                                    "- echo ms", "max ms"))
    print("%-40s %10.3f %10s %10.3f" % ("echo (reference)", em, "",
                                        max(echo_ms)))
    misses = []
    for c in cases:
        m = benchlib.median(times[c.label])
        print("%-40s %10.3f %10.3f %10.3f" % ("door, " + c.label, m, m - em,
                                              max(times[c.label])))
        if c.label.startswith("door.sys"):
            continue
        if m - em > GOAL_OVER_ECHO_MS:
            misses.append(c.label)
    print("goal: within %g ms of echo for every drop-file kind: %s%s" % (
        GOAL_OVER_ECHO_MS, benchlib.verdict(not misses),
        "" if not misses else " (" + "; ".join(misses) + ")"))
    print("note: door.sys in lower case is found by reading its directory "
          "once; its figure is that listing's cost, not part of the goal")


if __name__ == "__main__":
    main()
