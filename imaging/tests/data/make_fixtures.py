#!/usr/bin/env python3
"""Makes the picture fixtures of the imaging tests (run from this folder; the results are
committed, so the tests need no encoder).

Real encoders make the ordinary files: ImageMagick's `convert` for bitmaps, `icotool` (icoutils)
for icons. Variants no encoder writes (a 40-byte header with bit-field masks, 32-bit pixels
without masks, top-down rows, RLE4, a gap between colour table and pixels, truncation) are
derived from those files byte by byte below, and the metafiles are written field by field.

For every lossless bitmap, `convert` also writes the reference pixels as a binary PPM
(<name>.ppm): the tests compare our pixel reads with ImageMagick's decode.
"""
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BMP = os.path.join(HERE, "bmp")
ICO = os.path.join(HERE, "ico")
WMF = os.path.join(HERE, "metafile")


def run(*args):
    subprocess.run(args, check=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def reference(bmp, ppm=None):
    run("convert", bmp, "-depth", "8", "ppm:" + (ppm or bmp[:-4] + ".ppm"))


def bmp_parts(data):
    """(file header, info header, colour table, pixels) of a 40-byte-header bitmap."""
    off = struct.unpack_from("<I", data, 10)[0]
    hs = struct.unpack_from("<I", data, 14)[0]
    return data[:14], data[14:14 + hs], data[14 + hs:off], data[off:]


def make_bitmaps(tmp):
    os.makedirs(BMP, exist_ok=True)
    shapes = os.path.join(tmp, "shapes.png")  # 37 x 23: odd width, rows padded
    run("convert", "-size", "37x23", "xc:white", "-fill", "red", "-draw", "circle 18,11 18,3",
        "-fill", "#0000ff", "-draw", "rectangle 2,2 8,20", "-fill", "#00ff00", "-draw", "point 36,22", shapes)
    rose = "rose:"  # ImageMagick's built-in 70 x 46 photograph

    encoded = {
        "rgb24.bmp": ["convert", rose, "-type", "TrueColor", "BMP3:{}"],
        "v5-rgb24.bmp": ["convert", rose, "-type", "TrueColor", "BMP:{}"],
        "pal8.bmp": ["convert", rose, "-colors", "200", "-type", "Palette", "-compress", "None", "BMP3:{}"],
        "pal4.bmp": ["convert", shapes, "-type", "Palette", "BMP3:{}"],
        "mono1.bmp": ["convert", shapes, "-monochrome", "BMP3:{}"],
        "rle8.bmp": ["convert", rose, "-colors", "200", "-type", "Palette", "-compress", "RLE", "BMP3:{}"],
        "v5-rgb565.bmp": ["convert", shapes, "-define", "bmp:subtype=RGB565", "BMP:{}"],
        "v5-rgb555.bmp": ["convert", rose, "-define", "bmp:subtype=RGB555", "BMP:{}"],
        "core-pal8.bmp": ["convert", rose, "-colors", "200", "-type", "Palette", "-compress", "None", "BMP2:{}"],
    }
    for name, cmd in encoded.items():
        path = os.path.join(BMP, name)
        run(*[c.format(path) if "{}" in c else c for c in cmd])
        reference(path)

    # 40-byte header followed by the three 5-6-5 masks (bit-field compression).
    fh, ih, table, pixels = bmp_parts(read(os.path.join(BMP, "v5-rgb565.bmp")))
    masks = ih[40:52]
    info = bytearray(ih[:40])
    struct.pack_into("<I", info, 0, 40)
    data = bytearray(fh + info + masks + pixels)
    struct.pack_into("<I", data, 10, 14 + 40 + 12)
    struct.pack_into("<I", data, 2, len(data))
    write(os.path.join(BMP, "bitfields565.bmp"), data)
    shutil.copy(os.path.join(BMP, "v5-rgb565.ppm"), os.path.join(BMP, "bitfields565.ppm"))

    # 32 bits per pixel without masks; the fourth byte holds noise that must be ignored.
    fh, ih, table, pixels = bmp_parts(read(os.path.join(BMP, "rgb24.bmp")))
    w, h = struct.unpack_from("<ii", ih, 4)
    stride24 = (w * 24 + 31) // 32 * 4
    rows = bytearray()
    for y in range(h):
        row = pixels[y * stride24:y * stride24 + 3 * w]
        for x in range(w):
            rows += row[3 * x:3 * x + 3] + bytes([(x * 37 + y * 11) & 0xFF])
    info = bytearray(ih)
    struct.pack_into("<H", info, 14, 32)
    struct.pack_into("<I", info, 20, len(rows))
    data = bytearray(fh + info + rows)
    struct.pack_into("<I", data, 2, len(data))
    write(os.path.join(BMP, "rgb32.bmp"), data)
    shutil.copy(os.path.join(BMP, "rgb24.ppm"), os.path.join(BMP, "rgb32.ppm"))

    # Top-down rows: negative height, rows in reverse order.
    fh, ih, table, pixels = bmp_parts(read(os.path.join(BMP, "rgb24.bmp")))
    info = bytearray(ih)
    struct.pack_into("<i", info, 8, -h)
    flipped = b"".join(pixels[y * stride24:(y + 1) * stride24] for y in reversed(range(h)))
    write(os.path.join(BMP, "topdown24.bmp"), fh + info + table + flipped)
    shutil.copy(os.path.join(BMP, "rgb24.ppm"), os.path.join(BMP, "topdown24.ppm"))

    # A gap of 100 bytes between the colour table and the pixels, which the header's offset
    # points past.
    fh, ih, table, pixels = bmp_parts(read(os.path.join(BMP, "pal8.bmp")))
    data = bytearray(fh + ih + table + b"\xAA" * 100 + pixels)
    struct.pack_into("<I", data, 10, 14 + len(ih) + len(table) + 100)
    struct.pack_into("<I", data, 2, len(data))
    write(os.path.join(BMP, "gap8.bmp"), data)
    shutil.copy(os.path.join(BMP, "pal8.ppm"), os.path.join(BMP, "gap8.ppm"))

    # Cut in the middle of the pixel rows (bottom rows are first in the file).
    data = read(os.path.join(BMP, "rgb24.bmp"))
    write(os.path.join(BMP, "truncated24.bmp"), data[:54 + stride24 * 10 + 7])

    # RLE4, written by hand: a 8 x 4 picture with 16 colours. Rows bottom-up.
    #   row 0 (bottom): encoded run of 8 pixels alternating colours 1 and 2
    #   row 1: absolute run of 5 pixels 3 4 5 6 7, then end of line
    #   row 2: delta (2, 1) skips to row 3 column 2 ... leaving row 2 unpainted from column 0
    #   row 3: encoded run of 3 pixels of colour 15, end of bitmap
    table = b"".join(bytes([i * 16, 255 - i * 16, (i * 40) & 0xFF, 0]) for i in range(16))
    rle = bytes([
        8, 0x12,                   # 8 pixels: 1 2 1 2 1 2 1 2
        0, 0,                      # end of line
        0, 5, 0x34, 0x56, 0x70, 0,  # absolute: 5 pixels (3 bytes, padded to 4)
        0, 0,                      # end of line
        0, 2, 2, 1,                # delta: right 2, up 1 (to row 3, column 2)
        3, 0xFF,                   # 3 pixels of colour 15
        0, 1,                      # end of bitmap
    ])
    info = struct.pack("<IiiHHIIiiII", 40, 8, 4, 1, 4, 2, len(rle), 0, 0, 16, 0)
    fh = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(table) + len(rle), 0, 0, 14 + 40 + len(table))
    write(os.path.join(BMP, "rle4.bmp"), fh + info + table + rle)


def make_icons(tmp):
    os.makedirs(ICO, exist_ok=True)
    # 16 x 16 with transparent corners and four opaque colours.
    s16 = os.path.join(tmp, "s16.png")
    run("convert", "-size", "16x16", "xc:none", "-fill", "#ff0000", "-draw", "rectangle 4,4 11,11",
        "-fill", "#0000ff", "-draw", "rectangle 0,0 3,1", "-fill", "#00ff00", "-draw", "point 15,15", s16)
    run("icotool", "-c", "-b", "8", "-o", os.path.join(ICO, "icon16.ico"), s16)
    run("convert", s16, "-background", "white", "-alpha", "remove", "-depth", "8",
        "ppm:" + os.path.join(ICO, "icon16-on-white.ppm"))
    # A 256-colour entry followed by a 16-colour one of the same picture.
    s32 = os.path.join(tmp, "s32.png")
    run("convert", "-size", "32x32", "xc:#000080", "-fill", "#ffff00", "-draw", "circle 16,16 16,4", s32)
    run("icotool", "-c", "-b", "8", s32, "-b", "4", s32, "-o", os.path.join(ICO, "two-depths.ico"))


def make_metafiles():
    os.makedirs(WMF, exist_ok=True)
    # A Windows metafile body: METAHEADER (type 1, header 9 words, version 0x300, size in
    # words, 0 objects, largest record 3 words, no parameters) and the end record.
    eof = struct.pack("<IH", 3, 0)
    body = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(eof)) // 2, 0, 3, 0) + eof
    # Placeable header: key, handle 0, bounding box (0, 0) - (1440, 720) at 1440 units per inch
    # (1 x 0.5 inch), reserved 0, checksum = xor of the ten words before it.
    head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 1440, 720, 1440, 0)
    checksum = 0
    for i in range(10):
        checksum ^= struct.unpack_from("<H", head, 2 * i)[0]
    write(os.path.join(WMF, "placeable.wmf"), head + struct.pack("<H", checksum) + body)
    write(os.path.join(WMF, "bad-checksum.wmf"), head + struct.pack("<H", checksum ^ 1) + body)
    write(os.path.join(WMF, "no-key.wmf"), body * 4)

    # An enhanced metafile: ENHMETAHEADER (108 bytes: type 1, size 108, bounds, frame in
    # 0.01 mm = 5080 x 2540, " EMF", version, total bytes, 2 records, 1 handle, reserved, no
    # description, no palette, device 1024 x 768 pixels = 320 x 240 mm, pixel format 0,
    # OpenGL 0, 320000 x 240000 micrometres) and the EMR_EOF record (type 14, 20 bytes).
    emr_eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    total = 108 + len(emr_eof)
    header = struct.pack("<II4i4iIIIIHHIIIiiiiIIIii", 1, 108, 0, 0, 199, 99, 0, 0, 5080, 2540,
                         0x464D4520, 0x10000, total, 2, 1, 0, 0, 0, 0, 1024, 768, 320, 240, 0, 0, 0,
                         320000, 240000)
    assert len(header) == 108, len(header)
    write(os.path.join(WMF, "enhanced.emf"), header + emr_eof)
    write(os.path.join(WMF, "enhanced-named.wmf"), header + emr_eof)
    # The header promises more bytes than the file holds.
    write(os.path.join(WMF, "short.emf"), (header + emr_eof)[:110])


def main():
    with tempfile.TemporaryDirectory() as tmp:
        make_bitmaps(tmp)
        make_icons(tmp)
    make_metafiles()


if __name__ == "__main__":
    main()
