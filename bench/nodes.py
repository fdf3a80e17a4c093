#!/usr/bin/env python3
"""Many nodes at once: 1, 8, 32 and 64 doors started together from one door
directory, so that they share one QORVAN.DAT, each with its own node
directory and DOOR.SYS and its caller on a pseudo-terminal of its own, each
caller asking three questions. Per door: CPU seconds of the whole session
and peak resident size; over all doors: the key-to-echo time while the
questions are typed. Every figure is printed beside the one-node run's,
measured in the same run. Afterwards the question log is checked: exactly
3 records of 46 bytes per door, each one of the questions asked, whole."""

import multiprocessing
import os
import shutil
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True
import benchlib  # noqa: E402

RECORD = 46
QUESTIONS = ("will it rain tomorrow?", "is the answer forty-two?",
             "should I call again?")


def question(node, n):
    """The n-th question of a node's caller: each one different, so that
    every record of the log can be traced to the caller who asked it."""
    return "Node %d: %s" % (node, QUESTIONS[n])


class NodeTree:
    """A door directory in /tmp with the screens, and under it one node
    directory per node holding a DOOR.SYS and a QRV.CFG naming it. Removed
    on leaving the `with`."""

    def __init__(self, art, nodes):
        self.art, self.nodes = art, nodes

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="quorvane-bench-nodes-")
        for name in benchlib.SCREENS:
            shutil.copyfile(os.path.join(self.art, name),
                            os.path.join(self.path, name))
        self.configs = {}
        for node in range(1, self.nodes + 1):
            nd = os.path.join(self.path, "NODE%d" % node)
            os.mkdir(nd)
            drop = os.path.join(nd, "DOOR.SYS")
            benchlib.write_dos_text(drop, benchlib.DOOR_SYS)
            config = os.path.join(nd, "QRV.CFG")
            benchlib.write_dos_text(config, [drop, "Bench BBS", "Tobias",
                                             "Ren"])
            self.configs[node] = config
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)

    def screen_mark(self, name):
        return benchlib.DoorDir.screen_mark(self, name)


def timed_key(caller, key, echoed):
    """Writes `key` and reads until `echoed` has arrived after what was read
    before; returns the time taken in ns."""
    start = len(caller.received)
    t0 = time.perf_counter_ns()
    caller.send(key)
    deadline = time.monotonic() + 10
    while caller.received.find(echoed, start) < 0:
        if caller.read_some(deadline - time.monotonic()) is None:
            raise RuntimeError("the line closed waiting for %r" % echoed)
        if time.monotonic() >= deadline:
            raise RuntimeError("no echo of %r within 10 s" % key)
    return time.perf_counter_ns() - t0


def drive(door, tree, node, gap, barrier, results):
    """One caller's whole session, in a process of its own so that the
    callers do not wait on each other; puts its figures on `results`."""
    out = {"node": node}
    p = None
    caller = benchlib.Caller("pty")
    try:
        p = benchlib.start_door(door, tree, caller,
                                config=tree.configs[node])
        watch = benchlib.PeakWatch(p.pid, interval=0.01)
        answer = tree.screen_mark("QORVAN3.ANS")
        benchlib.to_menu(caller, tree, timeout=60)
        barrier.wait(120)
        echo = []
        for n in range(3):
            caller.send(b"1")
            caller.wait_for(b"Enter Your Question ", 30)
            caller.wait_quiet(0.2, 5)
            for ch in question(node, n).encode():
                k = bytes([ch])
                echo.append(timed_key(caller, k, k + benchlib.ESC + b"[0m"))
                time.sleep(gap)
            caller.send(b"\r")
            caller.wait_for(answer, 60)
            caller.wait_quiet(0.3, 5)
        caller.wait_for(b"Thank you for using", 60)
        caller.wait_quiet(0.3, 5)
        usage = benchlib.stop(p, timeout=30)
        out["cpu"] = usage.ru_utime + usage.ru_stime
        out["peak_kib"] = watch.join()
        out["echo_ns"] = echo
        out["status"] = p.returncode
    except Exception:
        out["error"] = traceback.format_exc(limit=3)
        try:
            barrier.abort()
        except Exception:
            pass
        if p is not None and p.returncode is None:
            benchlib.stop(p, timeout=0)
    finally:
        caller.close()
    results.put(out)


def check_log(path, nodes):
    """(records, whole, torn, foreign, missing, twice, stray bytes) of the
    question log after `nodes` callers asked three questions each."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        data = b""
    asked = {question(node, n).encode().ljust(RECORD, b" ")
             for node in range(1, nodes + 1) for n in range(3)}
    seen = {}
    torn = foreign = 0
    for at in range(0, len(data) - len(data) % RECORD, RECORD):
        rec = data[at:at + RECORD]
        if rec in asked:
            seen[rec] = seen.get(rec, 0) + 1
        elif rec.startswith(b"Node ") or b"Node " in rec:
            torn += 1  # two questions in one record, or one cut short
        else:
            foreign += 1
    return {
        "records": len(data) // RECORD,
        "whole": sum(seen.values()),
        "torn": torn,
        "foreign": foreign,
        "missing": len(asked - set(seen)),
        "twice": sum(c - 1 for c in seen.values()),
        "stray": len(data) % RECORD,
    }


def run(door, art, nodes, gap):
    ctx = multiprocessing.get_context("fork")
    with NodeTree(art, nodes) as tree:
        barrier = ctx.Barrier(nodes)
        results = ctx.Queue()
        procs = [ctx.Process(target=drive,
                             args=(door, tree, node, gap, barrier, results))
                 for node in range(1, nodes + 1)]
        for pr in procs:
            pr.start()
        got = [results.get(timeout=600) for _ in procs]
        for pr in procs:
            pr.join()
        log = check_log(os.path.join(tree.path, "QORVAN.DAT"), nodes)
    errors = [r for r in got if "error" in r]
    if errors:
        raise SystemExit("node %d failed:\n%s" % (errors[0]["node"],
                                                  errors[0]["error"]))
    echo_ms = [t / 1e6 for r in got for t in r["echo_ns"]]
    return {
        "cpu": benchlib.median([r["cpu"] for r in got]),
        "cpu_max": max(r["cpu"] for r in got),
        "peak": benchlib.median([r["peak_kib"] for r in got]) / 1024,
        "peak_max": max(r["peak_kib"] for r in got) / 1024,
        "p50": benchlib.median(echo_ms),
        "p99": benchlib.percentile(echo_ms, 99),
        "keys": len(echo_ms),
        "log": log,
    }


def main():
    p = benchlib.arguments(__doc__)
    p.add_argument("--nodes", default="1,8,32,64",
                   help="how many doors at once, comma-separated; the "
                        "one-node run is always made (default 1,8,32,64)")
    p.add_argument("--repeats", type=int, default=1,
                   help="runs of every count, taken in turn (default 1)")
    p.add_argument("--gap", type=float, default=20,
                   help="ms between a caller's keys (default 20)")
    a = p.parse_args()
    door = benchlib.check_door(a)
    counts = sorted({1} | {int(n) for n in a.nodes.split(",") if n.strip()})

    runs = {n: [] for n in counts}
    for _ in range(a.repeats):
        for n in counts:
            runs[n].append(run(door, a.art, n, a.gap / 1000))

    def med(n, key):
        return benchlib.median([r[key] for r in runs[n]])

    print("nodes: doors at once sharing one QORVAN.DAT, three questions "
          "each, keys %g ms apart, %d run(s) of each, door %s"
          % (a.gap, a.repeats, door))
    print("%-8s %10s %10s %10s %10s %10s %10s %10s" % (
        "doors", "CPU s/door", "CPU max", "peak MiB", "peak max",
        "echo p50", "echo p99", "p99 - 1"))
    for n in counts:
        print("%-8d %10.3f %10.3f %10.2f %10.2f %10.3f %10.3f %+10.3f" % (
            n, med(n, "cpu"), max(r["cpu_max"] for r in runs[n]),
            med(n, "peak"), max(r["peak_max"] for r in runs[n]),
            med(n, "p50"), med(n, "p99"), med(n, "p99") - med(1, "p99")))
    print("(CPU and peak: median and largest over the doors of a run; echo "
          "in ms over every key of a run; the reference is the 1-door row)")
    print("question log: exactly 3 records of %d bytes per door, each a "
          "question asked, whole and once" % RECORD)
    for n in counts:
        for r in runs[n]:
            g = r["log"]
            ok = (g["records"] == 3 * n and g["whole"] == 3 * n
                  and g["torn"] == g["foreign"] == g["missing"] == 0
                  and g["twice"] == 0 and g["stray"] == 0)
            print("  %d doors: %d records (of %d), %d whole, %d torn, %d "
                  "foreign, %d missing, %d twice, %d stray bytes: %s" % (
                      n, g["records"], 3 * n, g["whole"], g["torn"],
                      g["foreign"], g["missing"], g["twice"], g["stray"],
                      benchlib.verdict(ok)))


if __name__ == "__main__":
    main()
