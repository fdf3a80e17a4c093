#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

A few realistic inputs each: the drop files a BBS leaves for one caller (the
same callers as the samples of the unit tests and fuzz_support.cc) with a
variant or two, the door's screen files cut into console writes, and the
texts and keystrokes of a session. Run it again after changing a seed here;
libFuzzer finds the rest.
"""
import os
import struct

ROOT = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(ROOT, "..", "art")


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


DOOR_SYS = [
    "COM2:", "19200", "8", "3", "38400", "Y", "N", "Y", "N", "MARTHA QUILLON",
    "BRANDT FALLS, OR", "503-555-0142", "503-555-0199", "OWL7NEST", "110",
    "42", "12/31/93", "3600", "60", "GR", "24", "N", "1,2,3", "2",
    "12/31/99", "117", "Z", "12", "34", "150", "2048", "04/01/61",
    "C:\\BBS\\", "C:\\BBS\\GEN\\", "TOBIAS REN", "MQ", "02:30", "Y", "N",
    "Y", "7", "0", "12/20/93", "14:05", "21:10", "99", "3", "1200", "5600",
    "Likes puzzles", "17", "4",
]
CALLINFO = [
    "MARTHA QUILLON", "3", "BRANDT FALLS, OR", "110", "45", "COLOR",
    "OWL7NEST", "117", "15", "60", "14:05 12-31-93", "1,2,3", "2", "2048",
    "150", "0", "503-555-0142", "12/20/93", "N", "Z", "12/20/93", "42", "24",
    "0", "12", "34", "8", "REMOTE", "COM2:", "04/01/61", "38400", "Y",
    "14400/ARQ/V42BIS/MNP", "0", "3", "N",
]
CHAIN = [
    "117", "MQ", "MARTHA QUILLON", "", "33", "F", "1520.00", "12/20/93", "80",
    "25", "110", "0", "0", "1", "1", "2700.00", "C:\\BBS\\GFILES\\",
    "C:\\BBS\\DATA\\", "SYSOP.LOG", "14400", "2", "THE WHISPERING LOFT",
    "TOBIAS REN", "50700.00", "900.00", "1024", "12", "4096", "34",
]
DORINFO = [
    "THE WHISPERING LOFT", "TOBIAS", "REN", "COM2", "14400 BAUD,N,8,1", " 0",
    "MARTHA", "QUILLON", "BRANDT FALLS, OR", "1", " 110", " 45",
]
SFDOORS = [
    "117", "MARTHA QUILLON", "OWL7NEST", "MARTHA", "2400", "2", "45", "1520",
    "C:\\BBS\\", "TRUE", "110", "12", "34", "60", "50700", "15", "FALSE",
    "FALSE", "TRUE", "0", "TRUE", "0", "FALSE", "3", "0", "2", "0", "150",
    "1024", "4096", "503-555-0142", "BRANDT FALLS, OR",
]
USERINFO = [
    "Martha J. Quillon", "14400", "Y", "Y", "N", "09:41:27", "1", "45", "",
    "", "", "", "", "", "Quill", "", "", "", "12/22/93",
]
GTUSER = "5 MARTHA QUILLON 117 19200,2400 ANSI 12/20/93 60 45 14:05"
DOOR32 = [
    "2", "5", "38400", "Night Owl 2.1", "17", "Martha Quillon", "Owl", "110",
    "45", "1", "3",
]
BBSDEV = [
    "1.0", "stdio", "", "Owl", "17", "80", "25", "Y", "N", "", "", "IBM437",
    "en-US", "ENiGMA 0.3.0", "Night Owl BBS", "Tobias Ren", "sysop", "3", "N",
]
TRIBBS = [
    "231", "Dale Orrin", "BRAMBLE", "50", "N", "Y", "87", "(555)555-0117",
    "Kettering, OH", "07/14/70", "2", "1", "2400", "19200", "N", "Y",
    "Orrin's Nest", "Leland Voss",
]


def with_line(lines, n, text):
    copy = list(lines)
    copy[n - 1] = text
    return copy


class Record:
    """A binary record; bytes no field covers hold a pattern."""

    def __init__(self, width):
        self.b = bytearray((0x80 + i % 97) for i in range(width))

    def text(self, offset, width, s, pad=b" "):
        field = s.encode("latin-1")[:width].ljust(width, pad)
        self.b[offset:offset + width] = field
        return self

    def int16(self, offset, value):
        self.b[offset:offset + 2] = struct.pack("<h", value)
        return self

    def code(self, offset, value):
        self.b[offset] = value
        return self


def pcboard_sys(connect=" 9600", user_record=3):
    return bytes(
        Record(128).text(0, 2, "-1").text(2, 2, " 0").text(4, 2, " 0")
        .text(6, 2, "-1").text(8, 1, "X").text(9, 2, "-1").text(11, 1, "Y")
        .text(12, 1, "C").text(13, 5, "38400").text(18, 5, connect)
        .int16(23, user_record).text(25, 15, "MARTHA")
        .text(40, 12, "OWL7NEST").int16(52, 1205).int16(54, 14)
        .text(56, 5, "20:05").int16(61, 60).int16(63, 100).code(65, 2)
        .text(80, 4, " 12 ").text(84, 25, "MARTHA QUILLON").int16(109, 35)
        .code(111, 3).text(125, 1, "2").b)


def user_file():
    out = b""
    for n in range(1, 5):
        r = Record(400)
        if n == 3:
            (r.text(25, 24, "BRANDT FALLS, OR").text(61, 13, "503-555-0199")
             .text(74, 13, "503-555-0142").text(87, 6, "931231")
             .text(98, 1, "N").text(99, 1, "Z").text(101, 6, "940110")
             .code(107, 110).int16(108, 42).code(110, 23).int16(111, 7)
             .int16(113, 1234).text(123, 30, "LIKES THE ORACLE")
             .int16(183, 12).text(185, 6, "941231"))
        else:
            r.text(25, 24, "RECORD %d" % n).text(101, 6, "OTHER%d" % n)
        out += bytes(r.b)
    return out


def users_sys(expert=1):
    return bytes(
        Record(258).code(39, 0).text(40, 26, "MARTHA J QUILLON", b"\0")
        .text(66, 25, "\0\0SALEM, OR", b"\0").text(91, 13, "OWL7NEST", b"\0")
        .text(104, 14, "503-555-0101").text(118, 14, "503-555-0102")
        .text(134, 6, "19:58 ").code(140, expert).text(141, 1, "G")
        .int16(145, 120).int16(147, 43).code(149, 24).int16(150, 8)
        .int16(152, 1235).text(158, 31, "LIKES\0THE ORACLE", b"\0")
        .int16(220, 40).b)


def config(drop, extra=()):
    return crlf([drop, "Night Owl BBS", "Tobias", "Ren"] + list(extra))


def screen_ops(data):
    """ConsWrite operations of up to 256 bytes each (op 0, length - 1)."""
    out = b""
    for i in range(0, len(data), 256):
        chunk = data[i:i + 256]
        out += bytes([0, len(chunk) - 1]) + chunk
    return out


def cw(data):
    return bytes([0, len(data) - 1]) + data


def pr(data):
    return bytes([3, len(data) - 1]) + data


def art(name):
    with open(os.path.join(ART, name), "rb") as f:
        return f.read()


ESC = b"\x1b"


def corpora():
    local_door_sys = with_line(with_line(DOOR_SYS, 1, "COM0:"), 2, "LOCAL")
    yield "door_sys", {
        "remote": crlf(DOOR_SYS),
        "local": crlf(local_door_sys),
        "lf-only-short": "\n".join(DOOR_SYS[:40]).encode("latin-1"),
    }
    yield "callinfo", {
        "remote": crlf(CALLINFO),
        "local": crlf(with_line(CALLINFO, 2, "5")),
    }
    yield "chain_txt", {
        "remote": crlf(CHAIN),
        "local": crlf(with_line(CHAIN, 21, "0")),
    }
    yield "dorinfo", {
        "remote": crlf(DORINFO),
        "local": crlf(with_line(DORINFO, 4, "COM0")),
    }
    yield "sfdoors", {
        "remote": crlf(SFDOORS),
        "local": crlf(with_line(SFDOORS, 6, "0")),
    }
    yield "userinfo", {
        "remote": crlf(USERINFO),
        "local": crlf(with_line(USERINFO, 2, "LOCAL")),
    }
    yield "gtuser", {
        "remote": (GTUSER + "\r\n").encode(),
        "local": b"A SYSOP ; 1 LOCAL TTY  1/05/93 999 999 09:00\r\n",
    }
    yield "tribbs", {
        "remote": crlf(TRIBBS),
        "local": crlf(with_line(TRIBBS, 13, "LOCAL")),
    }
    yield "door32_sys", {
        "telnet": crlf(DOOR32),
        "local": crlf(with_line(with_line(DOOR32, 1, "0"), 10, "0")),
    }
    yield "bbsdev_drp", {
        "stdio": crlf(BBSDEV).replace(b"\r\n", b"\n"),
        "socket-utf8": crlf(with_line(with_line(with_line(with_line(
            BBSDEV, 2, "socket"), 3, "5"), 11, "2026-07-03T15:05:00+02:00"),
            12, "UTF-8")).replace(b"Owl", "Zo\u00eb \u2603".encode()),
        "local": crlf(with_line(with_line(BBSDEV, 2, "local"), 17,
                                "cosysop")),
    }
    yield "pcboard_sys", {
        "remote": pcboard_sys() + user_file(),
        "local": pcboard_sys(connect="local") + user_file(),
        "record-5": pcboard_sys(user_record=5) + user_file(),
    }
    yield "users_sys", {
        "remote": users_sys(),
        "novice": users_sys(expert=0),
    }
    yield "startup_config", {
        "door-sys": config("DOOR.SYS"),
        "callinfo": config("CALLINFO.BBS"),
        "chain-txt": config("chain.txt"),
        "dorinfo": config("DORINFO1.DEF"),
        "sfdoors": config("SFDOORS.DAT"),
        "userinfo": config("USERINFO.DAT"),
        "gtuser": config("GTUSER.BBS", ["2", "3"]),
        "tribbs": config("TRIBBS.SYS"),
        "door32-sys": config("DOOR32.SYS"),
        "bbsdev-drp": config("bbsdev.drp"),
        "pcboard-sys": config("%PCBDIR%PCBOARD.SYS"),
        "users-sys": config("NODE2\\USERS.SYS"),
        "unknown": config("C:\\BBS\\CALLER.TXT"),
    }
    yield "startup_door_sys", {
        "remote": crlf(DOOR_SYS),
        "local": crlf(local_door_sys),
    }
    yield "screen", {
        "qorvan1": screen_ops(art("QORVAN1.ANS")),
        "qorvan2": screen_ops(art("QORVAN2.ANS")),
        # A window, a split sequence, Print, a move, colour, clear, save.
        "mixed": bytes([4, 1, 23]) + cw(ESC + b"[1") + cw(b";33m") +
                 pr(b"Hi\r\n\b\t") + bytes([5, 128 + 23, 128 + 79]) +
                 cw(b"abcdef") + bytes([6, 128 + 14, 128 + 1, 8]) +
                 cw(ESC + b"[2J" + ESC + b"[s" + ESC + b"[5;5Hx" + ESC +
                    b"[u" + ESC + b"[K"),
    }
    iac, will, wont, do, dont, sb, se = 255, 251, 252, 253, 254, 250, 240
    yield "telnet", {
        # A client's opening negotiation, then a question typed in pieces.
        "client-hello": bytes([2, iac, do, 1, iac, do, 3, iac, will, 3,
                               iac, will, 24, iac, will, 31, iac, sb, 31, 0,
                               80, 0, 25, iac, se]) +
                        b"Will it rain?\r\0yes\r\n",
        "refusals": bytes([0, iac, dont, 1, iac, wont, 3, iac, 241, iac, iac,
                           iac, 246]) + b"x\r",
    }
    yield "markup", {
        "prompt": bytes([12, 0]) +
                  b" Press <%}ENTER}> to Continue or <%}E}> to Exit ",
        "thanks": bytes([14, 4]) + b"Thank you for using ^Quorvane^",
        "blink-dark": bytes([12 + 18 * 5, 5]) + b"%}Hi} @x@ *@x@ %*~y~",
        "raw": bytes([15, 6]) + b"%}x}",
    }
    yield "show_text", {
        "question": bytes([16, 0x80, 21, 10, 3]) + b"Enter Your Question ",
        "thinking": bytes([16 + 18 * 5, 0x81, 23, 10, 3]) + b"Thinking",
        "centred": bytes([12, 0x8e, 0, 0, 3]) +
                   b"Sorry, but your time has expired!",
        "plain": bytes([14, 0x04, 5, 1, 2]) + b"Please wait while |Night Owl| "
                                           b"reloads.",
    }
    yield "input", {
        "question": bytes([46, 0, 15 + 16, 7 + (20 << 3), 9]) +
                    b"Will it rain on the fair tomorrow?\r",
        "menu-keys": bytes([1, 0, 15, 7, 0]) + b"1" + b"x" + b"3",
        "backspace-wrap": bytes([46, 0, 15, 7, 70]) +
                          b"ab\bc de fghijklm nopq\r",
        "drip-timeout": bytes([46, 100, 0x8f, 7, 9]) + b"yes\r",
    }


def main():
    for target, seeds in corpora():
        d = os.path.join(ROOT, "corpus", target)
        os.makedirs(d, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
