#!/usr/bin/env python3
"""Draws the main window's pictures as PNG files in resources/bitmaps: the
start-up picture (promoBmp), the two logo strips (logoBmp, midiBmp: eight
40 x 40 frames stacked vertically) and the seven command faces (mainbmp0 to
mainbmp4, mainbmp6, mainbmp7). Run it again after changing a picture.

Shapes are drawn with 4 x 4 supersampling, so edges are smooth."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "bitmaps")
SS = 4

NAVY = (14, 20, 48)
INK = (24, 30, 52)
CYAN = (40, 200, 235)
AMBER = (255, 186, 48)
MAGENTA = (232, 70, 160)
WHITE = (255, 255, 255)
RED = (214, 52, 48)
GREEN = (60, 190, 110)
BLUE = (40, 96, 200)


def png(path, pixels, width, height):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(int(max(0, min(255, round(c)))) for c in pixels[y * width + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0)):
        self.w = width
        self.h = height
        self.px = [list(colour) for _ in range(width * height)]

    def save(self, name):
        png(os.path.join(OUT, name + ".png"), self.px, self.w, self.h)

    def blend(self, x, y, colour, alpha):
        if 0 <= x < self.w and 0 <= y < self.h and alpha > 0:
            p = self.px[y * self.w + x]
            for i in range(3):
                p[i] += (colour[i] - p[i]) * alpha

    def cover(self, inside, box, colour, opacity=1.0):
        """Paints every pixel of box (x0, y0, x1, y1) by the share of its
        subsamples for which inside(x, y) holds."""
        x0, y0, x1, y1 = box
        x0 = max(0, int(math.floor(x0)))
        y0 = max(0, int(math.floor(y0)))
        x1 = min(self.w, int(math.ceil(x1)) + 1)
        y1 = min(self.h, int(math.ceil(y1)) + 1)
        step = 1.0 / SS
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            hits += 1
                if hits:
                    col = colour(x, y) if callable(colour) else colour
                    self.blend(x, y, col, opacity * hits / (SS * SS))

    def vgradient(self, box, top, bottom):
        x0, y0, x1, y1 = box
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
            for x in range(x0, x1):
                self.px[y * self.w + x] = list(c)

    # ---- shapes ------------------------------------------------------

    def rect(self, x0, y0, x1, y1, colour, radius=0.0, opacity=1.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius + 1e-9

        self.cover(inside, (x0, y0, x1, y1), colour, opacity)

    def disc(self, cx, cy, r, colour, opacity=1.0):
        self.cover(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r,
                   (cx - r, cy - r, cx + r, cy + r), colour, opacity)

    def ring(self, cx, cy, r, width, colour, start=None, end=None, opacity=1.0):
        """A circle outline; with start and end (degrees, clockwise from
        3 o'clock, y down) only that arc."""
        lo, hi = (r - width / 2) ** 2, (r + width / 2) ** 2

        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if not lo <= d <= hi:
                return False
            if start is None:
                return True
            a = math.degrees(math.atan2(y - cy, x - cx)) % 360
            s, e = start % 360, end % 360
            return s <= a <= e if s <= e else a >= s or a <= e

        R = r + width
        self.cover(inside, (cx - R, cy - R, cx + R, cy + R), colour, opacity)

    def line(self, x0, y0, x1, y1, width, colour, opacity=1.0):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-9
        half2 = (width / 2) ** 2

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= half2

        m = width
        self.cover(inside, (min(x0, x1) - m, min(y0, y1) - m, max(x0, x1) + m, max(y0, y1) + m),
                   colour, opacity)

    def polygon(self, points, colour, opacity=1.0):
        def inside(x, y):
            hit = False
            n = len(points)
            for i in range(n):
                ax, ay = points[i]
                bx, by = points[(i + 1) % n]
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
            return hit

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.cover(inside, (min(xs), min(ys), max(xs), max(ys)), colour, opacity)

    def polyline(self, points, width, colour, opacity=1.0):
        for a, b in zip(points, points[1:]):
            self.line(a[0], a[1], b[0], b[1], width, colour, opacity)

    # ---- text --------------------------------------------------------

    def text(self, x, y, words, scale, colour, opacity=1.0):
        """Capital letters of the 5 x 7 font below, each dot a rounded
        square of `scale` pixels."""
        for ch in words:
            glyph = FONT.get(ch)
            if glyph is None:
                x += 4 * scale
                continue
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == "#":
                        self.rect(x + col * scale, y + row * scale, x + (col + 1) * scale,
                                  y + (row + 1) * scale, colour, radius=scale * 0.3, opacity=opacity)
            x += 6 * scale
        return x


FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
}


# ---- the start-up picture ------------------------------------------------

def module_box(c, x, y, w, h, caption_colour):
    c.rect(x + 2, y + 3, x + w + 2, y + h + 3, (0, 0, 0), radius=3, opacity=0.45)  # shadow
    c.rect(x, y, x + w, y + h, (236, 240, 248), radius=3)
    c.rect(x, y, x + w, y + 9, caption_colour, radius=3)
    c.rect(x, y + 5, x + w, y + 9, caption_colour)


def port(c, x, y, colour):
    c.disc(x, y, 3.2, colour)
    c.disc(x, y, 1.4, WHITE)


def promo():
    c = Canvas(366, 193)
    c.vgradient((0, 0, 366, 193), (26, 34, 82), (6, 8, 22))
    # A faint staff of lines across the picture.
    for k in range(5):
        c.line(0, 128 + 9 * k, 366, 128 + 9 * k, 0.8, (90, 110, 180), opacity=0.25)
    # Title and subtitle.
    c.text(22, 22, "TESSARAND", 4, (0, 0, 0), opacity=0.5)
    c.text(20, 20, "TESSARAND", 4, WHITE)
    c.text(21, 62, "MUSIC AND DATA NETWORKS", 2, AMBER)
    c.line(20, 84, 346, 84, 1.2, CYAN, opacity=0.6)

    # A small network: a wave source feeds a key fitter, which feeds MIDI.
    boxes = [(28, 112, 86, 50, CYAN), (150, 100, 86, 50, MAGENTA), (272, 112, 68, 50, AMBER)]
    for x, y, w, h, col in boxes:
        module_box(c, x, y, w, h, col)
    # Wires first leave the output port (right side) of one module and end at
    # the input port (left side) of the next.
    wires = [((114 + 4, 137), (150 - 4, 125)), ((236 + 4, 125), (272 - 4, 137))]
    for (ax, ay), (bx, by) in wires:
        pts = []
        for i in range(21):
            t = i / 20
            s = t * t * (3 - 2 * t)
            pts.append((ax + (bx - ax) * t, ay + (by - ay) * s))
        c.polyline(pts, 2.2, WHITE, opacity=0.9)
    for (ax, ay), (bx, by) in wires:
        port(c, ax, ay, GREEN)
        port(c, bx, by, RED)
    # The source shows a sine wave.
    x0, y0 = 34, 124
    wave = [(x0 + i * 0.74, y0 + 17 - 12 * math.sin(i / 74 * 4 * math.pi)) for i in range(101)]
    c.polyline(wave, 1.8, BLUE)
    # The key fitter shows the same wave in steps.
    for k in range(8):
        v = math.sin((k + 0.5) / 8 * 2 * math.pi)
        top = 126 - 10 * v
        c.rect(156 + k * 9.4, top, 156 + k * 9.4 + 7.6, top + 3.4, MAGENTA, radius=1)
    # The MIDI sink shows notes.
    for k, (dx, dy) in enumerate([(6, 19), (22, 14), (38, 23), (54, 10)]):
        nx, ny = 272 + dx + 3, 112 + 16 + dy
        c.disc(nx, ny, 3.3, INK)
        c.line(nx + 2.8, ny, nx + 2.8, ny - 14, 1.3, INK)
    c.save("promoBmp")


# ---- the logo strips -------------------------------------------------------

def project(p, angle, tilt=0.42, size=11.0, cx=20.0, cy=20.5):
    x, y, z = p
    ca, sa = math.cos(angle), math.sin(angle)
    x, z = x * ca + z * sa, -x * sa + z * ca
    ct, st = math.cos(tilt), math.sin(tilt)
    y, z = y * ct - z * st, y * st + z * ct
    persp = 3.2 / (3.2 + z)
    return cx + x * size * persp, cy + y * size * persp, z


CUBE = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
EDGES = [(a, b) for a in range(8) for b in range(a + 1, 8)
         if sum(CUBE[a][i] != CUBE[b][i] for i in range(3)) == 1]


def logo_frame(c, top, k):
    """A tesseract's shadow: an outer and an inner cube with their corners
    joined, turned a little further in each frame (8 frames make a quarter
    turn, after which the picture repeats)."""
    angle = k * (math.pi / 2) / 8 + 0.3
    outer = [project(p, angle, size=10.5) for p in CUBE]
    inner = [project(tuple(0.5 * v for v in p), -angle, size=10.5) for p in CUBE]
    outer = [(x, y + top, z) for x, y, z in outer]
    inner = [(x, y + top, z) for x, y, z in inner]
    for a in range(8):
        c.line(outer[a][0], outer[a][1], inner[a][0], inner[a][1], 0.9, (110, 120, 200), opacity=0.7)
    for a, b in EDGES:
        depth = (inner[a][2] + inner[b][2]) / 2
        c.line(inner[a][0], inner[a][1], inner[b][0], inner[b][1], 1.1, AMBER, opacity=0.75 - 0.2 * depth)
    for a, b in EDGES:
        depth = (outer[a][2] + outer[b][2]) / 2
        c.line(outer[a][0], outer[a][1], outer[b][0], outer[b][1], 1.4, CYAN, opacity=0.8 - 0.25 * depth)
    for x, y, z in outer:
        c.disc(x, y, 1.5, WHITE, opacity=0.9 - 0.3 * z)


def midi_frame(c, top, k):
    """Two beamed notes sending out sound rings that move out frame by
    frame."""
    c.vgradient((0, top, 40, top + 40), (30, 10, 40), (8, 4, 14))
    for r in range(3):
        radius = 4 + ((k + r * 8 / 3) % 8) * 1.6
        fade = 1 - (radius - 4) / 14
        c.ring(26, top + 19, radius, 1.5, MAGENTA if r % 2 == 0 else AMBER, start=-55, end=55,
               opacity=max(0.0, fade))
    bob = math.sin(k / 8 * 2 * math.pi) * 1.2
    y = top + bob
    for hx, hy in ((9, 30), (21, 27)):
        c.polygon([(hx - 4.2, y + hy + 1.2), (hx + 3.6, y + hy - 2.2), (hx + 4.2, y + hy + 0.4),
                   (hx - 3.6, y + hy + 3.6)], WHITE)
        c.disc(hx, y + hy + 0.7, 3.4, WHITE)
    c.line(12.6, y + 29.6, 12.6, y + 9.5, 1.6, WHITE)
    c.line(24.6, y + 26.6, 24.6, y + 6.5, 1.6, WHITE)
    c.polygon([(11.8, y + 9.5), (25.4, y + 6.5), (25.4, y + 10.5), (11.8, y + 13.5)], WHITE)


def strips():
    logo = Canvas(40, 320)
    midi = Canvas(40, 320)
    for k in range(8):
        logo.vgradient((0, 40 * k, 40, 40 * k + 40), (16, 20, 44), (2, 2, 8))
        logo_frame(logo, 40 * k, k)
        midi_frame(midi, 40 * k, k)
    logo.save("logoBmp")
    midi.save("midiBmp")


# ---- the command faces -----------------------------------------------------

def face_base():
    c = Canvas(40, 40, (0, 0, 0))
    c.rect(0.5, 0.5, 39.5, 39.5, (70, 76, 96), radius=6)

    def shade(x, y):
        t = max(0.0, min(1.0, (y - 2) / 35))
        return (226 - 70 * t, 230 - 66 * t, 240 - 50 * t)

    c.rect(2, 2, 38, 38, shade, radius=4.5)
    c.line(7, 3.2, 33, 3.2, 1.0, WHITE, opacity=0.8)  # light edge at the top
    return c


def face_help():
    c = face_base()
    c.ring(20, 14.5, 7, 4.2, BLUE, start=165, end=40)
    c.line(25.4, 19, 20, 23, 4.2, BLUE)
    c.line(20, 23, 20, 26, 4.2, BLUE)
    c.disc(20, 32.2, 2.6, BLUE)
    c.save("mainbmp0")


def face_duplicate():
    c = face_base()
    for x, y, col in ((7, 8, (150, 160, 190)), (15, 15, CYAN)):
        c.rect(x + 1, y + 1.5, x + 19, y + 18.5, (0, 0, 0), radius=2, opacity=0.3)
        c.rect(x, y, x + 18, y + 17, WHITE, radius=2)
        c.rect(x, y, x + 18, y + 5, col, radius=2)
        c.rect(x, y + 3, x + 18, y + 5, col)
    c.line(24, 24, 24, 30, 2.2, INK)
    c.line(21, 27, 27, 27, 2.2, INK)
    c.save("mainbmp1")


def face_delete():
    c = face_base()
    c.rect(11, 13, 29, 33, RED, radius=2)
    c.rect(9, 9.5, 31, 12.5, RED, radius=1.5)
    c.rect(16.5, 6.5, 23.5, 10, RED, radius=1.5)
    for x in (15, 20, 25):
        c.line(x, 16, x, 30, 1.6, (255, 210, 205))
    c.save("mainbmp2")


def face_save():
    c = face_base()
    c.polygon([(8, 8), (28, 8), (32, 12), (32, 32), (8, 32)], BLUE)
    c.rect(13, 8, 27, 16, (210, 220, 240), radius=1)
    c.rect(22, 9.5, 25, 14.5, BLUE)
    c.rect(11.5, 20, 28.5, 32, WHITE, radius=1)
    for y in (24, 27.5):
        c.line(14, y, 26, y, 1.0, (150, 160, 190))
    c.save("mainbmp3")


def face_open():
    c = face_base()
    c.polygon([(7, 11), (15, 11), (18, 14), (31, 14), (31, 31), (7, 31)], (200, 140, 30))
    c.polygon([(11, 19), (35, 19), (31, 31), (7, 31)], AMBER)
    c.line(21, 26, 21, 6, 2.4, GREEN)
    c.polygon([(15.5, 11), (21, 4.5), (26.5, 11)], GREEN)
    c.save("mainbmp4")


def face_fire():
    c = face_base()
    bolt = [(23, 4), (10, 22), (19, 22), (15, 36), (30, 16), (21, 16), (26, 4)]
    c.polygon([(x + 1, y + 1) for x, y in bolt], (0, 0, 0), opacity=0.25)
    c.polygon(bolt, (255, 150, 20))
    inner = [(22.6, 7), (13.6, 20), (21, 20), (18.6, 29), (26.8, 18), (19.4, 18), (23.4, 7)]
    c.polygon(inner, (255, 230, 90))
    c.save("mainbmp6")


def face_quit():
    c = face_base()
    c.ring(20, 21.5, 10.5, 3.6, RED, start=-50, end=230)
    c.line(20, 7, 20, 20, 3.6, RED)
    c.save("mainbmp7")


def main():
    os.makedirs(OUT, exist_ok=True)
    promo()
    strips()
    face_help()
    face_duplicate()
    face_delete()
    face_save()
    face_open()
    face_fire()
    face_quit()


if __name__ == "__main__":
    main()
