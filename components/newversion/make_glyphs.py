#!/usr/bin/env python3
"""Draws the New Version window's five 16 x 16, 16-colour button glyphs and prints each as the
hex of its BMP file, for the text form. The bottom-left pixel (fuchsia) is the transparent colour."""
import math
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BG, BLACK, DGREEN, NAVY, GREY, DGREY, RED, GREEN, BLUE, WHITE, MAROON, TEAL, YELLOW = 13, 0, 2, 4, 7, 8, 9, 10, 12, 15, 1, 6, 11


def canvas():
    return [[BG] * 16 for _ in range(16)]


def disc(c, rim_at, rim, fill):
    """A disc of radius 7 in the middle, its rim beyond rim_at."""
    for y in range(16):
        for x in range(16):
            d = math.hypot(x - 7.5, y - 7.5)
            if d <= 7.0:
                c[y][x] = rim if d > rim_at else fill


def get():  # a green arrow down onto a tray: fetch the news
    c = canvas()
    for y in range(1, 8):
        for x in range(6, 10):
            c[y][x] = DGREEN if x in (6, 9) else GREEN
    for i, y in enumerate(range(8, 13)):
        for x in range(2 + i, 14 - i):
            c[y][x] = GREEN if 2 + i < x < 13 - i else DGREEN
    for x in range(1, 15):
        c[14][x] = DGREY
    c[13][1] = c[13][14] = DGREY
    return c


def abort():  # a red stop sign with a white bar
    c = canvas()
    disc(c, 6.0, MAROON, RED)
    for y in range(7, 9):
        for x in range(3, 13):
            c[y][x] = WHITE
    return c


def settings():  # two sliders on grey rails
    c = canvas()
    for y in (4, 11):
        for x in range(1, 15):
            c[y][x] = DGREY
    for y in range(2, 7):
        for x in range(9, 12):
            c[y][x] = BLACK if x in (9, 11) or y in (2, 6) else GREY
    for y in range(9, 14):
        for x in range(3, 6):
            c[y][x] = BLACK if x in (3, 5) or y in (9, 13) else GREY
    return c


def site():  # a blue globe with meridians
    c = canvas()
    disc(c, 6.2, NAVY, BLUE)
    for y in range(2, 14):
        c[y][7] = c[y][8] = TEAL
    for x in range(1, 15):
        if c[7][x] != BG:
            c[7][x] = c[8][x] = TEAL
    for y in range(3, 13):
        dx = int(round(3.5 * math.sqrt(max(0.0, 1 - ((y - 7.5) / 5.5) ** 2))))
        for x in (7 - dx, 8 + dx):
            if c[y][x] != BG:
                c[y][x] = TEAL
    return c


def download():  # a yellow package with a green arrow into it
    c = canvas()
    for y in range(8, 15):
        for x in range(2, 14):
            c[y][x] = BLACK if x in (2, 13) or y in (8, 14) else YELLOW
    for y in range(9, 14):
        c[y][7] = c[y][8] = MAROON
    for y in range(0, 5):
        for x in range(7, 9):
            c[y][x] = GREEN
    for i, y in enumerate(range(4, 8)):
        for x in range(4 + i, 12 - i):
            c[y][x] = GREEN
    return c


def bmp(c):
    rows = b""
    for y in range(15, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(0, 16, 2):
            row.append(c[y][x] << 4 | c[y][x + 1])
        rows += bytes(row)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 4, 0, len(rows), 0, 0, 16, 0)
    return header + info + palette + rows


if __name__ == "__main__":
    for name, draw in [("get", get), ("abort", abort), ("settings", settings), ("site", site), ("download", download)]:
        data = bmp(draw()).hex().upper()
        print(name)
        for i in range(0, len(data), 64):
            print("  " + data[i:i + 64])
