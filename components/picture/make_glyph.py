#!/usr/bin/env python3
"""Draws the preview button's 16 x 16, 16-colour glyph ("PREVIEWGLYPH": a magnifying glass over a
small landscape) and prints it as the hex of its BMP file, for the picture panel's text form. The
bottom-left pixel (fuchsia) is the transparent colour."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "newversion"))
from make_glyphs import BG, BLACK, GREEN, TEAL, WHITE, DGREY, bmp, canvas  # noqa: E402


def preview():
    c = canvas()
    for y in range(1, 9):  # the picture: sky over grass, framed
        for x in range(1, 11):
            c[y][x] = DGREY if x in (1, 10) or y in (1, 8) else (TEAL if y < 5 else GREEN)
    for y in range(4, 13):  # the lens: a white glass in a black rim
        for x in range(4, 13):
            d = math.hypot(x - 8, y - 8)
            if d <= 4.3:
                c[y][x] = BLACK if d > 3.2 else WHITE
    for i in range(4):  # the handle
        c[11 + i][11 + i] = c[12 + i][11 + i] = BLACK
    assert c[15][0] == BG
    return c


if __name__ == "__main__":
    data = bmp(preview()).hex().upper()
    for i in range(0, len(data), 64):
        print("  " + data[i:i + 64])
