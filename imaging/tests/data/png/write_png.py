#!/usr/bin/env python3
"""A plain PNG writer of our own (zlib and struct only), for the reader's fixtures.

It writes every colour type at every bit depth the format allows, with and without Adam7
interlacing, with palette and colour-key transparency (tRNS), and cycles the five row filters
so that each of them is decoded. The pictures are small patterns that reach the extremes of
every sample (0 and the largest value) and, with alpha, fully transparent, half and opaque.

    write_png.py OUTDIR
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 19, 13  # odd sizes: partial bytes at low depths, ragged Adam7 passes

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def sample(x, y, c, depth):
    """A pattern value of channel c at (x, y) covering 0 .. 2^depth - 1."""
    top = (1 << depth) - 1
    if depth <= 8:
        return (x * 3 + y * 5 + c * 7 + (x * y) % 3) % (top + 1)
    v = ((x * 4099 + y * 6151 + c * 1021) * 37 + x * y * 257) & 0xFFFF
    if (x + y) % 7 == 0:
        v = top
    if (x + 2 * y) % 11 == 0:
        v = 0
    return v


def alpha(x, y, depth):
    top = (1 << depth) - 1
    k = (x + y) % 6
    return [0, top, top // 2, top // 3, top, (top * 5) // 6][k] if depth == 8 else \
        [0, top, top // 2 + 1, 0x1234, top, 0xFEDC][k]


def pixel(x, y, ctype, depth):
    if ctype == 6:
        return [sample(x, y, c, depth) for c in range(3)] + [alpha(x, y, depth)]
    if ctype == 4:
        return [sample(x, y, 0, depth), alpha(x, y, depth)]
    if ctype == 2:
        return [sample(x, y, c, depth) for c in range(3)]
    return [sample(x, y, 0, depth)]


def pack_row(values, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if depth == 8:
        return bytes(values)
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    out = bytearray([kind])
    for i, byte in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev else 0
        c = prev[i - bpp] if prev and i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((byte - pred) & 0xFF)
    return bytes(out)


def image_data(ctype, depth, interlaced, palette_index=None):
    bpp = max(1, CHANNELS[ctype] * depth // 8)
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw, n = bytearray(), 0
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, WIDTH, dx))
        if not xs:
            continue
        prev = None
        for y in range(y0, HEIGHT, dy):
            values = []
            for x in xs:
                values += [palette_index(x, y)] if ctype == 3 else pixel(x, y, ctype, depth)
            row = pack_row(values, depth)
            raw += filter_row(n % 5, row, prev, bpp)
            prev, n = row, n + 1
    return zlib.compress(bytes(raw), 9)


def write(path, ctype, depth, interlaced=False, trns=None, palette=None, palette_index=None):
    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, depth, ctype, 0, 0, 1 if interlaced else 0)
    write_chunks(path, ihdr, image_data(ctype, depth, interlaced, palette_index), trns, palette)


def write_chunks(path, ihdr, data, trns=None, palette=None):
    parts = [b"\x89PNG\r\n\x1a\n", chunk(b"IHDR", ihdr)]
    if palette is not None:
        parts.append(chunk(b"PLTE", b"".join(bytes(rgb) for rgb in palette)))
    if trns is not None:
        parts.append(chunk(b"tRNS", trns))
    # Two IDAT chunks: the reader must join them.
    half = len(data) // 2
    parts += [chunk(b"IDAT", data[:half]), chunk(b"IDAT", data[half:]), chunk(b"IEND", b"")]
    with open(path, "wb") as f:
        f.write(b"".join(parts))


def main(out):
    os.makedirs(out, exist_ok=True)
    depths = {0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16]}
    names = {0: "grey", 2: "rgb", 3: "palette", 4: "greyalpha", 6: "rgba"}
    for ctype, ds in depths.items():
        for depth in ds:
            for interlaced in (False, True):
                name = "raw-%s%d%s" % (names[ctype], depth, "-adam7" if interlaced else "")
                kw = {}
                if ctype == 3:
                    count = min(1 << depth, 200)  # an 8-bit palette shorter than 256 entries
                    kw["palette"] = [((i * 67) % 256, (i * 151 + 30) % 256, (i * 29 + 200) % 256) for i in range(count)]
                    kw["palette_index"] = lambda x, y, count=count: (x * 7 + y * 3) % count
                write(os.path.join(out, name + ".png"), ctype, depth, interlaced, **kw)
    # Colour-key and palette transparency.
    write(os.path.join(out, "raw-grey4-trns.png"), 0, 4, trns=struct.pack(">H", 5))
    write(os.path.join(out, "raw-grey16-trns.png"), 0, 16, trns=struct.pack(">H", sample(3, 2, 0, 16)))
    write(os.path.join(out, "raw-rgb8-trns-adam7.png"), 2, 8, True, trns=struct.pack(">HHH", *pixel(4, 1, 2, 8)))
    write(os.path.join(out, "raw-rgb16-trns.png"), 2, 16, trns=struct.pack(">HHH", *pixel(2, 2, 2, 16)))
    pal = [((i * 67) % 256, (i * 151 + 30) % 256, (i * 29 + 200) % 256) for i in range(16)]
    # tRNS shorter than the palette: the entries beyond it are opaque.
    write(os.path.join(out, "raw-palette4-trns.png"), 3, 4, trns=bytes([0, 255, 128, 64, 1, 254]),
          palette=pal, palette_index=lambda x, y: (x * 7 + y * 3) % 16)
    write(os.path.join(out, "raw-palette2-trns-adam7.png"), 3, 2, True, trns=bytes([200, 0]),
          palette=pal[:4], palette_index=lambda x, y: (x + y) % 4)
    # Every (grey, alpha) pair of 8 bits, and every 16-bit grey value: 256 x 256 each, so that
    # the composition onto white and the reduction to 8 bits are checked for all values.
    rows = [b"\0" + bytes(v for c in range(256) for v in (c, a)) for a in range(256)]
    write_chunks(os.path.join(out, "raw-greyalpha8-every-value.png"), struct.pack(">IIBBBBB", 256, 256, 8, 4, 0, 0, 0),
                 zlib.compress(b"".join(rows), 9))
    rows = [b"\0" + b"".join(struct.pack(">H", y * 256 + x) for x in range(256)) for y in range(256)]
    write_chunks(os.path.join(out, "raw-grey16-every-value.png"), struct.pack(">IIBBBBB", 256, 256, 16, 0, 0, 0, 0),
                 zlib.compress(b"".join(rows), 9))


if __name__ == "__main__":
    main(sys.argv[1])
