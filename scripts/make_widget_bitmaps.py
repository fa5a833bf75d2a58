#!/usr/bin/env python3
"""Draws the widget bitmaps (the note picture and the four port faces) as
PNG files in resources/bitmaps. Run it again after changing a picture."""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "bitmaps")


def png(path, rows):
    height = len(rows)
    width = len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def from_map(lines, palette):
    return [[palette[ch] for ch in line] for line in lines]


WHITE = (255, 255, 255)
NAVY = (0, 0, 128)

NOTE = [
    "......##......",
    "......#.##....",
    "......#...#...",
    "......#....#..",
    "......#....#..",
    "......#...#...",
    "......#.......",
    "......#.......",
    "....###.......",
    "..#####.......",
    ".#####........",
    "..###.........",
]

# Input ports: an arrow into the module. Output ports: a plug leaving it.
INPUT = [
    "##############",
    "#............#",
    "#............#",
    "#...X........#",
    "#...XX.......#",
    "#...XXX......#",
    "#...XXXX.....#",
    "#...XXXX.....#",
    "#...XXX......#",
    "#...XX.......#",
    "#...X........#",
    "#............#",
    "#............#",
    "##############",
]
OUTPUT = [
    "##############",
    "#............#",
    "#............#",
    "#......X.....#",
    "#......XX....#",
    "#..XXXXXXX...#",
    "#..XXXXXXXX..#",
    "#..XXXXXXXX..#",
    "#..XXXXXXX...#",
    "#......XX....#",
    "#......X.....#",
    "#............#",
    "#............#",
    "##############",
]

FRAME = (48, 48, 48)
FACES = {
    # unconnected: grey face, white mark; connected: lit face, dark mark
    # inputs: luPortBmp unconnected, rcPortBmp connected
    "luPortBmp": (INPUT, {"#": FRAME, ".": (176, 176, 176), "X": WHITE}),
    "rcPortBmp": (INPUT, {"#": FRAME, ".": (96, 220, 96), "X": (0, 64, 0)}),
    # outputs: ruPortBmp unconnected, lcPortBmp connected
    "ruPortBmp": (OUTPUT, {"#": FRAME, ".": (176, 176, 176), "X": WHITE}),
    "lcPortBmp": (OUTPUT, {"#": FRAME, ".": (255, 200, 40), "X": (96, 48, 0)}),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    png(os.path.join(OUT, "noteBmp.png"), from_map(NOTE, {"#": NAVY, ".": WHITE}))
    for name, (lines, palette) in FACES.items():
        png(os.path.join(OUT, name + ".png"), from_map(lines, palette))
    return 0


if __name__ == "__main__":
    sys.exit(main())
