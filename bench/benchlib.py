"""What the door's benchmarks share: a door directory with a DOOR.SYS
session, a caller on a pseudo-terminal or on the door's standard input and
output, and readings of a process's CPU time and wake-ups from /proc."""

import argparse
import os
import pty
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import tty

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCREENS = ("QORVAN1.ANS", "QORVAN2.ANS", "QORVAN3.ANS")
ESC = b"\x1b"
CURSOR_QUERY = ESC + b"[6n"
CURSOR_REPORT = ESC + b"[24;80R"

# A DOOR.SYS as a BBS leaves it for a remote caller on COM1.
DOOR_SYS = [
    "COM1:", "19200", "8", "3", "38400", "Y", "N", "Y", "N",
    "MARTHA QUILLON", "BRANDT FALLS, OR", "503-555-0142", "503-555-0199",
    "OWL7NEST", "110", "42", "12/31/93", "3600", "60", "GR", "24", "N",
    "1,2,3", "2", "12/31/99", "117", "Z", "12", "34", "150", "2048",
    "04/01/61", "C:\\BBS\\", "C:\\BBS\\GEN\\", "TOBIAS REN", "MQ", "02:30",
    "Y", "N", "Y", "7", "0", "12/20/93", "14:05", "21:10", "99", "3",
    "1200", "5600", "Likes puzzles", "17", "4",
]


def arguments(description):
    """A parser with the options every benchmark takes."""
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--door", default=os.path.join(REPO, "build", "quorvane"),
                   help="the door program (default: build/quorvane)")
    p.add_argument("--art",
                   help="the folder holding QORVAN1.ANS..QORVAN3.ANS "
                        "(default: the door/ folder beside the program, "
                        "else art/)")
    return p


def check_door(a):
    """Checks the options' door program and settles its artwork: returns
    the program's absolute path."""
    if not os.access(a.door, os.X_OK):
        raise SystemExit(
            "no door program at %s: build it (cmake --build build "
            "--target quorvane) or name it with --door" % a.door)
    if a.art is None:
        built = os.path.join(os.path.dirname(a.door), "door")
        a.art = built if os.path.isdir(built) else os.path.join(REPO, "art")
    return os.path.abspath(a.door)


class DoorDir:
    """A door directory in /tmp: the screens, a DOOR.SYS and QRV.CFG.
    Removed on leaving the `with`."""

    def __init__(self, art):
        self.art = art

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="quorvane-bench-")
        for name in SCREENS:
            shutil.copyfile(os.path.join(self.art, name),
                            os.path.join(self.path, name))
        drop = os.path.join(self.path, "DOOR.SYS")
        write_dos_text(drop, DOOR_SYS)
        self.config = os.path.join(self.path, "QRV.CFG")
        write_dos_text(self.config, [drop, "Bench BBS", "Tobias", "Ren"])
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)

    def screen_mark(self, name):
        """The start of a screen file as the door sends it: the door joins
        an ANSI screen's lines, so only the first line's bytes are taken."""
        with open(os.path.join(self.path, name), "rb") as f:
            data = f.read(32)
        for end in (b"\r", b"\n"):
            data = data.split(end, 1)[0]
        return data


class TmuxConsole:
    """An 80x25 tmux pane on a tmux server of its own, as the sysop's
    terminal: `tty` is the pane's device, for VELMARCH_CONSOLE. The pane
    runs a `sleep`, so nothing but the door reads or writes it. Removed on
    leaving the `with`."""

    def __enter__(self):
        if shutil.which("tmux") is None:
            raise SystemExit("the console-on figures need tmux "
                             "(scripts/ensure-packages tmux)")
        self.server = "quorvane-bench-%d-%d" % (os.getpid(), id(self))
        self._tmux("-f", "/dev/null", "new-session", "-d", "-x", "80",
                   "-y", "25", "sleep 100000")
        self._tmux("set-option", "-g", "status", "off")
        self._tmux("resize-window", "-x", "80", "-y", "25", check=False)
        self.tty = self._tmux("display-message", "-p",
                              "#{pane_tty}").strip()
        return self

    def _tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-L", self.server] + list(args),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True, check=check)
        return r.stdout

    def __exit__(self, *exc):
        self._tmux("kill-server", check=False)


def console_modes(choice):
    """The console cases a --console option names: ("off",), ("on",) or
    both."""
    return ("off", "on") if choice == "both" else (choice,)


def write_dos_text(path, lines):
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


def raw_pty():
    """A pseudo-terminal pair with the slave in raw mode: (master, slave)."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    return master, slave


class Caller:
    """The caller's end of the door's line: a pty master ("pty") or one end
    of a socket pair that is the door's standard input and output
    ("stdio")."""

    def __init__(self, kind):
        self.kind = kind
        self.received = bytearray()
        if kind == "pty":
            self.fd, self._door_end = raw_pty()
            self.com = os.ttyname(self._door_end)
        elif kind == "stdio":
            a, b = socket.socketpair()
            self._sock, self._door_sock = a, b
            self.fd, self._door_end = a.fileno(), b.fileno()
            self.com = "stdio"
        else:
            raise ValueError(kind)

    def door_stdio(self):
        """The descriptor to give the door as standard input and output."""
        return self._door_end if self.kind == "stdio" else subprocess.DEVNULL

    def after_spawn(self):
        # The socket's door end lives only in the door from now on, so that
        # the door sees the caller hang up when this end closes.
        if self.kind == "stdio":
            self._door_sock.close()

    def send(self, data):
        os.write(self.fd, data)

    def read_some(self, timeout):
        """Reads what has arrived within `timeout` seconds; b"" when nothing
        did, None when the line is gone."""
        r, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not r:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return None
        if not data:
            return None
        self.received += data
        return data

    def wait_for(self, pattern, timeout, answer_cursor_query=True):
        """Reads until `pattern` has arrived after what was read before this
        call; answers the door's cursor query on the way."""
        start = len(self.received)
        deadline = time.monotonic() + timeout
        while True:
            if self.received.find(pattern, start) >= 0:
                return
            data = self.read_some(deadline - time.monotonic())
            if data is None:
                raise RuntimeError("the door closed the line while waiting "
                                   "for %r" % pattern)
            if answer_cursor_query and CURSOR_QUERY in data:
                self.send(CURSOR_REPORT)
            if time.monotonic() >= deadline:
                raise RuntimeError("no %r from the door within %g s"
                                   % (pattern, timeout))

    def wait_quiet(self, quiet, timeout):
        """Reads until nothing has come for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            data = self.read_some(quiet)
            if data == b"" or data is None:
                return

    def close(self):
        if self.kind == "stdio":
            self._sock.close()
        else:
            os.close(self.fd)
            os.close(self._door_end)


def door_env(com, console="none"):
    env = dict(os.environ)
    env["VELMARCH_COM1"] = com
    env["VELMARCH_CONSOLE"] = console
    return env


def start_door(door, door_dir, caller, console="none", config=None):
    stdio = caller.door_stdio()
    p = subprocess.Popen([door, config or door_dir.config],
                         cwd=door_dir.path, env=door_env(caller.com, console),
                         stdin=stdio, stdout=stdio,
                         stderr=subprocess.DEVNULL, close_fds=True)
    caller.after_spawn()
    return p


def to_menu(caller, door_dir, timeout=15):
    """Takes a new session to the menu: answers the cursor query and waits
    until the menu screen has been sent."""
    menu = door_dir.screen_mark("QORVAN2.ANS")
    caller.wait_for(menu, timeout)
    caller.wait_quiet(0.3, 5)


QUESTIONS = ("Will it rain tomorrow?", "Is the answer forty-two?",
             "Should I call again?")


def play_session(caller, door_dir, gap=None):
    """Takes a new session through the menu, three questions and their
    answers to the door's farewell. Each question is typed in one go, or
    with `gap` one key at a time that many seconds apart; with `gap`
    "echo", each key once the door's echo of the one before (the key, then
    ESC[0m) has come."""
    answer = door_dir.screen_mark("QORVAN3.ANS")
    to_menu(caller, door_dir)
    for q in QUESTIONS:
        caller.send(b"1")
        caller.wait_for(b"Enter Your Question ", 5)
        if gap is None:
            caller.send(q.encode() + b"\r")
        else:
            caller.wait_quiet(0.2, 5)
            for ch in q.encode():
                caller.send(bytes([ch]))
                if gap == "echo":
                    caller.wait_for(bytes([ch]) + ESC + b"[0m", 5)
                else:
                    time.sleep(gap)
            caller.send(b"\r")
        caller.wait_for(answer, 15)
        caller.wait_quiet(0.3, 2)
    caller.wait_for(b"Only 3 Questions", 15)
    caller.wait_for(b"Thank you for using", 15)
    caller.wait_quiet(0.3, 5)


def stop(p, timeout=10):
    """Waits for the door to end (it ends when the caller hangs up), killing
    it after `timeout` seconds; returns the rusage."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            p.returncode = status
            return usage
        time.sleep(0.02)
    p.send_signal(signal.SIGKILL)
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = status
    return usage


class ProcReading:
    """CPU time and context switches of a running process, from /proc."""

    def __init__(self, pid):
        self.wall = time.monotonic()
        ticks = os.sysconf("SC_CLK_TCK")
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # Fields 14 and 15 of stat (utime, stime) are the 12th and 13th
        # after the command name.
        self.cpu_ticks = (int(fields[11]) + int(fields[12])) / ticks
        self.cpu_ns = None
        try:
            with open("/proc/%d/schedstat" % pid) as f:
                self.cpu_ns = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
        self.voluntary = self.involuntary = 0
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    self.voluntary = int(line.split()[1])
                elif line.startswith("nonvoluntary_ctxt_switches:"):
                    self.involuntary = int(line.split()[1])


class PeakWatch:
    """Follows a process's VmHWM (its resident high-water mark since exec)
    every `interval` seconds until the process is gone. wait4's ru_maxrss
    would not do: a child forked from this script starts with the script's
    own high-water mark."""

    def __init__(self, pid, interval=0.005):
        self.peak_kib = 0
        self.readings = 0
        self._path = "/proc/%d/status" % pid
        self._interval = interval
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while True:
            try:
                with open(self._path) as f:
                    hwm = [line for line in f if line.startswith("VmHWM:")]
            except OSError:
                return
            if not hwm:
                return  # exiting or a zombie: the memory is gone
            self.peak_kib = max(self.peak_kib, int(hwm[0].split()[1]))
            self.readings += 1
            time.sleep(self._interval)

    def join(self):
        self._thread.join()
        return self.peak_kib


def rates(before, after):
    """CPU seconds per wall second (from utime+stime and, where the kernel
    keeps it, from the scheduler's nanosecond count) and wake-ups per
    second over the span of two readings."""
    wall = after.wall - before.wall
    r = {
        "wall": wall,
        "cpu_ticks": (after.cpu_ticks - before.cpu_ticks) / wall,
        "wakeups": after.voluntary - before.voluntary,
        "involuntary": after.involuntary - before.involuntary,
    }
    r["wakeups_per_s"] = r["wakeups"] / wall
    if before.cpu_ns is not None and after.cpu_ns is not None:
        r["cpu_ns"] = (after.cpu_ns - before.cpu_ns) / 1e9 / wall
    return r


def percentile(values, p):
    """The p-th percentile (nearest rank) of `values`."""
    s = sorted(values)
    k = max(0, min(len(s) - 1, int(-(-p * len(s) // 100)) - 1))
    return s[k]


def median(values):
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def verdict(met):
    return "meets the goal" if met else "MISSES the goal"
