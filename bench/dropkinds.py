"""Every kind of drop file as a BBS leaves it for a remote caller on COM1,
for the start-up benchmark: files(kind, root, node) gives the files to
write (path relative to `root` -> bytes), with the drop file in the node
directory `node`."""

import time

from benchlib import DOOR_SYS

KINDS = ("DOOR.SYS", "DOOR32.SYS", "PCBOARD.SYS", "USERS.SYS",
         "DORINFO1.DEF", "CALLINFO.BBS", "SFDOORS.DAT", "USERINFO.DAT",
         "GTUSER.BBS", "TRIBBS.SYS", "CHAIN.TXT")

# Lines 5 and 6 of the door's configuration (port, node), where the kind
# needs them.
CONFIG_TAIL = {"GTUSER.BBS": ["1", "1"]}

def text(lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


class Record:
    """A binary record: fields at offsets, 16-bit integers low byte
    first."""

    def __init__(self, width):
        self.b = bytearray(0x80 + i % 97 for i in range(width))

    def raw(self, offset, data):
        self.b[offset:offset + len(data)] = data
        return self

    def text(self, offset, width, s, pad=b" "):
        s = s.encode("latin-1")
        return self.raw(offset, s + pad * (width - len(s)))

    def nul_text(self, offset, width, s):
        return self.text(offset, width, s, b"\0")

    def int(self, offset, value):
        value &= 0xFFFF
        return self.raw(offset, bytes([value & 0xFF, value >> 8]))

    def code(self, offset, value):
        return self.raw(offset, bytes([value]))


def hhmm(minute):
    minute %= 1440
    return "%02d:%02d" % (minute // 60, minute % 60)


def pcboard_sys(logon):
    r = Record(128)
    (r.text(0, 2, "-1").text(2, 2, " 0").text(4, 2, "-1").text(6, 2, " 0")
     .text(8, 1, "X").text(9, 2, "-1").text(11, 1, "Y").text(12, 1, "C")
     .text(13, 5, "38400").text(18, 5, "14400").int(23, 3)
     .text(25, 15, "ADA").text(40, 12, "LANTERN").int(52, logon)
     .int(54, 5).text(56, 5, hhmm(logon)).int(61, 60).int(63, 100)
     .code(65, 2).text(80, 4, "  42").text(84, 25, "ADA FERROW")
     .int(109, 60).code(111, 1).text(125, 1, "1"))
    return bytes(r.b)


def pcboard_dat(root):
    lines = ["setting %d" % n for n in range(1, 120)]
    lines[0] = "HARBOUR LIGHT BBS"
    lines[28] = root + "/main/USERS"
    return text(lines)


def user_file():
    out = b""
    for i, name in enumerate(("MARA QUILLFEATHER", "TOBIAS REN",
                              "ADA FERROW")):
        r = Record(400)
        (r.text(0, 25, name).text(25, 24, "MILLBROOK, OR")
         .text(61, 13, "503-555-0199").text(74, 13, "503-555-0142")
         .text(87, 6, "260314").text(98, 1, "N").text(99, 1, "Z")
         .text(101, 6, "260313").code(107, 100 + i).int(108, 40 + i)
         .code(110, 23).int(111, 5).int(113, 12)
         .text(123, 30, "Likes oracles").int(183, 40)
         .text(185, 6, "991231"))
        out += bytes(r.b)
    return out


def users_sys():
    r = Record(258)
    (r.code(39, 0).nul_text(40, 26, "ADA FERROW")
     .nul_text(66, 25, "MILLBROOK, OR").nul_text(91, 13, "LANTERN")
     .text(104, 14, "503-555-0199").text(118, 14, "503-555-0142")
     .text(134, 6, "21:17 ").code(140, 0).text(141, 1, "Z").int(145, 110)
     .int(147, 42).code(149, 23).int(150, 5).int(152, 12)
     .nul_text(158, 31, "Likes oracles").int(220, 40))
    return bytes(r.b)


def files(kind, root, node):
    now = time.localtime()
    logon = (now.tm_hour * 60 + now.tm_min - 5) % 1440
    n = lambda name: node + "/" + name  # noqa: E731
    if kind == "DOOR.SYS":
        return {n("DOOR.SYS"): text(DOOR_SYS)}
    if kind == "DOOR32.SYS":
        # Comm type 0: the line is the one VELMARCH_COM1 names.
        return {n("DOOR32.SYS"): text([
            "0", "-1", "38400", "Test BBS", "1", "Martha Quillon", "Owl",
            "100", "60", "1", "1"])}
    if kind in ("PCBOARD.SYS", "USERS.SYS"):
        f = {n("PCBOARD.SYS"): pcboard_sys(logon),
             n("PCBOARD.DAT"): pcboard_dat(root),
             "main/USERS": user_file()}
        if kind == "USERS.SYS":
            f[n("USERS.SYS")] = users_sys()
        return f
    if kind == "DORINFO1.DEF":
        return {n(kind): text([
            "HARBOUR LIGHT BBS", "MARA", "QUILLFEATHER", "COM1",
            "38400 BAUD,N,8,1", "0", "ADA", "FERROW", "MILLBROOK, OR", "1",
            "110", "60", "1"])}
    if kind == "CALLINFO.BBS":
        return {n(kind): text([
            "ADA FERROW", "3", "MILLBROOK, OR", "110", "60", "COLOR",
            "LANTERN", "17", "5", hhmm(logon), hhmm(logon) + " 03/14/26",
            "1,2,3", "0", "9999", "0", "0", "503-555-0142",
            "03/12/26 21:17", "NOVICE", "Z", "03/13/26", "42", "23", "0",
            "5", "12", "8", "REMOTE", "COM1", "06/02/71", "38400", "0",
            "MNP/V42BIS", "0", "1", "N"])}
    if kind == "SFDOORS.DAT":
        return {n(kind): text([
            "17", "ADA FERROW", "LANTERN", "ADA", "38400", "1", "60",
            "1200", "C:\\BBS\\", "TRUE", "110", "5", "12", "60",
            str(logon * 60), str(logon), "FALSE", "FALSE", "FALSE", "0",
            "TRUE", "FALSE", "FALSE", "1", "0", "0", "7", "0", "1200",
            "3400", "503-555-0142", "MILLBROOK, OR"])}
    if kind == "USERINFO.DAT":
        return {n(kind): text([
            "ADA FERROW", "38400", "MILLBROOK, OR", "Y", "N", "14:20:33",
            "503-555-0142", "45", "110", "42", "Z", "5", "12", "N",
            "LAMPLIGHTER", "1200", "3400", "0", "03/12/26"]),
            n("DOOR.SYS"): text(DOOR_SYS)}
    if kind == "GTUSER.BBS":
        return {n(kind): ("5 ADA FERROW 17 38400,14400 ANSI 03-14-26 60 90 "
                          + hhmm(logon) + "\r\n").encode()}
    if kind == "TRIBBS.SYS":
        return {n(kind): text([
            "17", "Ada Ferrow", "LANTERN", "110", "N", "N", "60",
            "503-555-0142", "Millbrook, OR", "06/02/71", "1", "1", "38400",
            "0", "Y", "Y", "Harbour Light BBS", "Mara Quillfeather"])}
    if kind == "CHAIN.TXT":
        return {n(kind): text([
            "17", "ADA", "Ada Ferrow", "", "55", "F", "1200.00", "03/14/26",
            "80", "25", "110", "0", "0", "1", "1", "3600.000",
            "C:\\BBS\\GFILES\\", "C:\\BBS\\DATA\\", "NET.LOG", "38400", "1",
            "Harbour Light BBS", "Mara Quillfeather", "50700", "300", "1200",
            "5", "3400", "12", "8N1", "0"])}
    raise ValueError(kind)
