#!/usr/bin/env python3
"""One caller's visit of a packaged door, on a pseudo-terminal.

visit.py PROGRAM DOOR_FILES [--charset CHARSET] [--wrapper RUN]

Makes a door directory from the files in DOOR_FILES (the screens, the
sample configuration) and, beside it, a node directory with a DOOR.SYS,
then runs PROGRAM there for a caller on a pseudo-terminal that is the
door's COM1, answering its cursor position requests as an ANSI terminal
does. The caller waits for the title screen and the menu, asks one
question, reads the answer, comes back to the menu and leaves with 2.
Passes (exit 0) when the door exits 0, has written the DOOR.SYS back and
logged the question in QORVAN.DAT; otherwise prints what went wrong and
what the caller received.

With --wrapper the BBS starts RUN (the door directory's wrapper, put in
the visit's door directory with its EDIT lines set for the visit, and
PROGRAM as the program it starts) with the node's directory, and the
caller is on the door's standard input and output.
"""

import argparse
import fcntl
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

CURSOR_REQUEST = b"\x1b[6n"
CURSOR_REPORT = b"\x1b[24;80R"
PROMPT = b"Enter Your Question "
ANSWER_AT = b"\x1b[7;10f\x1b[1;37;44m"
ATTR_OFF = b"\x1b[0m"
QUESTION = "Will the release reach every board?"
WAIT = 20.0  # seconds; the door's own pauses are 2 to 4 seconds each

DOOR_SYS = [
    "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Ada Ferrow",
    "Millbrook, OR", "503-555-0142", "503-555-0199", "LANTERN", "110", "42",
    "03/14/26", "3600", "60", "GR", "23", "N", "1,2,3", "2", "12/31/99",
    "17", "Z", "5", "12", "0", "9999", "06/02/71", "C:\\BBS\\MAIN",
    "C:\\BBS\\GEN", "Mara Quillfeather", "Ada", "00:00", "Y", "N", "Y", "7",
    "0", "03/14/26", "14:05", "00:00", "99", "0", "12", "34", "Nothing",
    "0", "0",
]


class Failure(Exception):
    pass


def marker(screen_path):
    """The screen's longest run of plain text: it reaches the caller the
    same in every character set."""
    data = open(screen_path, "rb").read()
    data = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"\n", data)
    runs = re.findall(rb"[!-~][ -~]*[!-~]", data)
    if not runs:
        raise Failure(f"{screen_path} holds no plain text to wait for")
    return max(runs, key=len)


class Caller:
    def __init__(self, master):
        self.master = master
        self.received = b""
        self.seen = 0  # what the waits have consumed

    def pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.master, 4096)
        except OSError:
            return False
        if not data:
            return False
        before = len(self.received)
        self.received += data
        # A request may be split across two reads.
        start = max(0, before - len(CURSOR_REQUEST) + 1)
        count = self.received[start:].count(CURSOR_REQUEST)
        for _ in range(count):
            os.write(self.master, CURSOR_REPORT)
        return True

    def wait_for(self, what, label):
        deadline = time.monotonic() + WAIT
        while True:
            at = self.received.find(what, self.seen)
            if at >= 0:
                skipped = self.received[self.seen:at]
                self.seen = at + len(what)
                return skipped
            left = deadline - time.monotonic()
            if left <= 0 or not self.pump(min(left, 0.2)):
                raise Failure(f"no {label} ({what!r}) within {WAIT:.0f} s")

    def send(self, data):
        os.write(self.master, data)


def edited_wrapper(path, program, node):
    """The wrapper at `path` as a sysop sets it up: each line marked EDIT
    set for this BBS, and the program it starts: one beside it in the door
    directory ("$PWD/quorvane", returned as True: the caller places it),
    or the one installed on the path, replaced by `program`."""
    settings = {
        "NODES=": f"NODES={node[:-1]}",
        "SECOND=": "SECOND=none",
    }
    lines = []
    edited = set()
    beside = None
    for line in open(path).read().splitlines():
        if "# EDIT:" in line:
            for start, setting in settings.items():
                if line.startswith(start):
                    line = setting
                    edited.add(start)
        if line.startswith("exec "):
            started = line.split(" ")[1]
            beside = started == '"$PWD/quorvane"'
            if not beside:
                line = line.replace(started, f"'{program}'", 1)
        lines.append(line)
    if edited != set(settings):
        raise Failure(f"{path} marks no EDIT line for "
                      f"{sorted(set(settings) - edited)}")
    if beside is None:
        raise Failure(f"{path} starts no program")
    return "\n".join(lines) + "\n", beside


def visit(program, door_files, charset, wrapper=None):
    root = tempfile.mkdtemp(prefix="quorvane-visit.")
    door = os.path.join(root, "door")
    node = os.path.join(root, "node1")
    os.mkdir(node)
    shutil.copytree(door_files, door)
    drop = os.path.join(node, "DOOR.SYS")
    with open(drop, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in DOOR_SYS))
    os.utime(drop, (946684800, 946684800))  # 2000-01-01: any write shows
    # Through the wrapper the drop file is named as docs/bbs.md says.
    drop_line = "%PCBDIR%DOOR.SYS" if wrapper else drop
    with open(os.path.join(door, "quorvane.cfg"), "w", newline="") as f:
        f.write(f"{drop_line}\r\nHarbour Light BBS\r\nMara\r\n"
                "Quillfeather\r\n")
    title, menu, answer_screen = (
        marker(os.path.join(door, name))
        for name in ("QORVAN1.ANS", "QORVAN2.ANS", "QORVAN3.ANS"))

    try:
        if wrapper:
            wrapper_text, beside = edited_wrapper(wrapper, program, node)
    except Failure:
        shutil.rmtree(root)
        raise
    master, slave = os.openpty()
    tty.setraw(slave)
    env = dict(os.environ)
    env["VELMARCH_CONSOLE"] = "none"
    for name in ("VELMARCH_CHARSET", "VELMARCH_COM1", "PCBDIR"):
        env.pop(name, None)
    if charset:
        env["VELMARCH_CHARSET"] = charset
    log = open(os.path.join(root, "door.out"), "wb")
    if wrapper:
        run = os.path.join(door, "run")
        with open(run, "w") as f:
            f.write(wrapper_text)
        os.chmod(run, 0o755)
        if beside:
            os.symlink(program, os.path.join(door, "quorvane"))
        # The line is the door's standard input and output and its
        # controlling terminal, as a BBS runs a stdio door, from a
        # directory of the BBS's own.
        door_process = subprocess.Popen(
            [run, node], cwd=root, env=env, stdin=slave, stdout=slave,
            stderr=log, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    else:
        env["VELMARCH_COM1"] = os.ttyname(slave)
        door_process = subprocess.Popen(
            [program, "quorvane.cfg"], cwd=door, env=env,
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True)
    caller = Caller(master)
    try:
        caller.wait_for(title, "title screen")
        print(f"  title screen: {title.decode()!r}")
        caller.wait_for(menu, "menu")
        caller.send(b"1")
        caller.wait_for(PROMPT, "question prompt")
        caller.send(QUESTION.encode() + b"\r")
        caller.wait_for(answer_screen, "answer screen")
        caller.wait_for(ANSWER_AT, "answer")
        answer = caller.wait_for(ATTR_OFF, "end of the answer").decode()
        if answer not in ("YES", "NO", "MAYBE", "Maybe"):
            raise Failure(f"the answer is {answer!r}")
        print(f"  asked {QUESTION!r}, answered {answer!r}")
        caller.wait_for(menu, "menu after the answer")
        caller.send(b"2")
        deadline = time.monotonic() + WAIT
        while door_process.poll() is None and time.monotonic() < deadline:
            caller.pump(0.2)
        if door_process.poll() is None:
            raise Failure("the door did not end after choice 2")
        if door_process.returncode != 0:
            raise Failure(f"the door exited {door_process.returncode}")
        print("  choice 2: the door exited 0")
        if os.stat(drop).st_mtime <= 946684800:
            raise Failure("the DOOR.SYS was not written back")
        print("  DOOR.SYS written back")
        logged = os.path.join(door, "QORVAN.DAT")
        if not os.path.exists(logged) or QUESTION.encode() not in open(
                logged, "rb").read():
            raise Failure("QORVAN.DAT does not hold the question")
        print("  QORVAN.DAT holds the question")
        # The screens' glyphs: UTF-8 when asked for, else one byte each.
        try:
            caller.received.decode("utf-8")
            utf8 = any(byte >= 0x80 for byte in caller.received)
        except UnicodeDecodeError:
            utf8 = False
        if utf8 != (charset == "utf8"):
            raise Failure("the screens did not arrive in " +
                          ("UTF-8" if charset == "utf8" else "code page 437"))
        print("  the screens in " +
              ("UTF-8" if utf8 else "code page 437"))
        if os.path.exists(os.path.join(door, "VLMRCH.ERR")):
            raise Failure("the door left an error log: " +
                          open(os.path.join(door, "VLMRCH.ERR")).read())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        print(f"the caller received: {caller.received!r}", file=sys.stderr)
        log.flush()
        print("the door's output: " +
              open(os.path.join(root, "door.out"), "rb").read().decode(
                  errors="replace"), file=sys.stderr)
        return 1
    finally:
        if door_process.poll() is None:
            os.killpg(door_process.pid, signal.SIGKILL)
            door_process.wait()
        os.close(master)
        os.close(slave)
        log.close()
        shutil.rmtree(root)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("door_files")
    parser.add_argument("--charset")
    parser.add_argument("--wrapper")
    args = parser.parse_args()
    try:
        return visit(os.path.abspath(args.program), args.door_files,
                     args.charset, args.wrapper)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
