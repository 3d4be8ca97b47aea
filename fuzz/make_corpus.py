#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/.

Each seed is a whole file (or, for targets that take several files, the
files joined as the targets split them: every part but the last preceded by
its length as a u16). Run it again after changing a target's input layout.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(bytes(data))


def parts(*files):
    out = b""
    for f in files[:-1]:
        out += struct.pack("<H", len(f)) + bytes(f)
    return out + bytes(files[-1])


def setstr(rec, off, text):
    rec[off] = len(text)
    rec[off + 1:off + 1 + len(text)] = text


# ---- message texts -----------------------------------------------------------
texts = {
    "crlf": b"Hi\r\nBye\r\n",
    "lf": b"one\ntwo\n\n",
    "soft": b"soft\x8dreturn\x8d",
    "control": b"Text\r\x01MSGID: 1:2/3\rSEEN-BY: 2/3\r\x01PATH: 2/3\r",
    "control-unended": b"keep\x01PATH: 1/2",
    "long-line": b"x" * 300 + b"\r" + b"y" * 255 + b"\r",
}
for name, t in texts.items():
    put("message_text_fuzz", name, t)


# ---- .BRD walk ---------------------------------------------------------------
def header(pos, length, subject=b"Subject"):
    h = bytearray(344)
    struct.pack_into("<iH", h, 0, pos, length)
    setstr(h, 8 + 48, b"Sender Real")
    setstr(h, 8 + 85, b"Sender")
    setstr(h, 252, subject)
    return h


def brd(*msgs):
    out = bytearray()
    for text in msgs:
        out += header(len(out) + 344, len(text)) + text
    return out


def index(word4=3, word12=7):
    r = bytearray(25)
    struct.pack_into("<HH", r, 4, word4, 0)
    struct.pack_into("<H", r, 12, word12)
    r[14:20] = bytes([0x01, 0x80, 0xCF, 0x6D, 0xAF, 0x00])
    r[20] = 0x40
    return r


users = bytearray(2089)
users[381 + ord("1")] = 0x1E
name = b"\x0b\x031General Chat"
good = brd(b"Hi\r\nBye\r\n", b"one\ntwo\n")
mix = index() + index(0xFFFF)
put("brd_walk_fuzz", "good", parts(name, users, mix, good))
negative = brd(b"Hi\r\n") + header(-5, 4) + b"text"
put("brd_walk_fuzz", "negative-textpos", parts(name, b"", mix, negative))
stuck = bytearray(good)
struct.pack_into("<iH", stuck, 0, 0, 0)
put("brd_walk_fuzz", "not-forward", parts(name, users[:100], mix, stuck))
put("brd_walk_fuzz", "header-cut", parts(name, users, mix[:30], good + b"\x00" * 100))
beyond = brd(b"short")
struct.pack_into("<H", beyond, 4, 0xFFFF)
put("brd_walk_fuzz", "text-beyond-end", parts(b"\xff" + b"\x03" * 50, users, b"", beyond))
put("brd_walk_fuzz", "all-ff", parts(name, users, b"\xff" * 25, b"\xff" * 400))


# ---- record converters ---------------------------------------------------------
board = bytearray(223)
setstr(board, 0, b"\x031General")
setstr(board, 41, b"GENERAL")
setstr(board, 160, b"z" * 51)
board[157] = 0xFF
board[158] = 3
put("area_records_fuzz", "one-and-a-half", board + board[:111])
put("area_records_fuzz", "zero", bytes(223))
put("area_records_fuzz", "ff", b"\xff" * 446)
put("area_records_fuzz", "empty", b"")

put("message_header_fuzz", "good", header(344, 10) + index())
put("message_header_fuzz", "ff", b"\xff" * 369)
put("message_header_fuzz", "short", header(344, 10)[:100])

status = bytearray(5666)
setstr(status, 560, b"Wendmoor Point BBS" * 3)
status[2712] = 1
corvanta = bytearray(b"\x5a" * 6387)
modem = bytearray(229)
setstr(modem, 3, b"ATZ" * 20)
modem[211] = 0xFF
put("main_config_fuzz", "good", b"\x00" + parts(status, corvanta, modem))
put("main_config_fuzz", "short-status", b"\x00" + parts(status[:1000], corvanta, modem))
put("main_config_fuzz", "no-modem", b"\x04" + parts(status, corvanta, b""))
put("main_config_fuzz", "ff", b"\x00" + parts(b"\xff" * 5666, b"\xff" * 6387, b"\xff" * 229))

put("node_record_fuzz", "good", modem)
put("node_record_fuzz", "short", modem[:100])
put("node_record_fuzz", "ff", b"\xff" * 229)

network = bytearray(228)
setstr(network, 8, b"n" * 60)
setstr(network, 105, b"Origin line of the network")
put("network_record_fuzz", "good", network)
put("network_record_fuzz", "short", network[:50])
put("network_record_fuzz", "ff", b"\xff" * 228)

user = bytearray(2089)
setstr(user, 0, b"SYSOP")
setstr(user, 240, b"a" * 40)
struct.pack_into("<i", user, 393, 1)
user[584:590] = bytes([0x01, 0x80, 0xCF, 0x6D, 0xAF, 0x00])
macros = bytearray(964 * 2)
setstr(macros, 964, b"m" * 240)
other = bytearray(user)
struct.pack_into("<i", other, 393, -1)
huge = bytearray(user)
struct.pack_into("<i", huge, 393, 0x7FFFFFFF)
put("user_records_fuzz", "good", b"\x00" + parts(user + other, macros))
put("user_records_fuzz", "trailing-part", b"\x00" + parts(user + huge[:500], macros[:1000]))
put("user_records_fuzz", "no-macros", b"\x01" + parts(huge + user, b""))

area = bytearray(237)
setstr(area, 41, b"LIST")
same = bytearray(area)
same[163] = 0x04
setstr(same, 54, b"src\\data\\")
odd = bytearray(area)
setstr(odd, 41, b"..\\LIST")
entry = bytearray(146)
setstr(entry, 0, b"FILE.ZIP")
setstr(entry, 13, b"A file" + b"\xff" * 10)
entry[78] = 0x55
entry[136:146] = b"\x77" * 10
put("file_listings_fuzz", "good", parts(area + odd, entry * 3))
put("file_listings_fuzz", "same-file", parts(same, entry * 2))
put("file_listings_fuzz", "part-entry", parts(area, entry + entry[:50]))
put("file_listings_fuzz", "ff", parts(b"\xff" * 237, b"\xff" * 146))

put("record_copies_fuzz", "empty", b"")
put("record_copies_fuzz", "one", bytes(range(39)))
put("record_copies_fuzz", "part", bytes(range(100)))
put("record_copies_fuzz", "ff", b"\xff" * 500)

strings = bytearray(3263)
for off in range(81, 3000, 81):
    setstr(strings, off, b"Prompt text")
put("string_table_fuzz", "good", strings)
put("string_table_fuzz", "short", strings[:3000])
put("string_table_fuzz", "ff", b"\xff" * 3263)
