#!/usr/bin/env bash
# Makes the JPEG test files with real encoders: cjpeg (libjpeg-turbo-progs) and ImageMagick.
# The damaged and hostile files are made from those by patching single bytes (python3).
# Run it here again after changing it, and commit the files together with this script.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Sources: a seeded fractal at an odd size (no dimension is a multiple of 8 or 16), a larger
# one for cutting in the middle of the scan data, and a single pixel.
convert -size 67x45 -seed 4 plasma:fractal "$tmp/colour.ppm"
convert -size 160x120 -seed 9 plasma:fractal "$tmp/large.ppm"
convert -size 1x1 xc:'#3080c0' "$tmp/pixel.ppm"

cjpeg -quality 85 "$tmp/colour.ppm" > baseline.jpg                      # 4:2:0
cjpeg -quality 85 -progressive "$tmp/colour.ppm" > progressive.jpg
# 24 scans: more than progressive display shows as coarse passes.
{ echo '0,1,2: 0-0, 0, 0;'; for k in $(seq 1 20); do echo "0: $k-$k, 0, 0;"; done
  echo '0: 21-63, 0, 0;'; echo '1: 1-63, 0, 0;'; echo '2: 1-63, 0, 0;'; } > "$tmp/bands.txt"
cjpeg -quality 85 -scans "$tmp/bands.txt" "$tmp/colour.ppm" > many_bands.jpg
cjpeg -quality 85 -grayscale "$tmp/colour.ppm" > grey.jpg
cjpeg -quality 85 -grayscale -progressive "$tmp/colour.ppm" > grey_progressive.jpg
cjpeg -quality 90 -sample 1x1 -restart 1 "$tmp/colour.ppm" > restart.jpg  # 4:4:4, a restart marker every row
cjpeg -quality 90 -rgb "$tmp/colour.ppm" > rgb.jpg                     # stored as RGB, not YCbCr
cjpeg -quality 95 "$tmp/pixel.ppm" > pixel.jpg
convert "$tmp/colour.ppm" -colorspace CMYK -quality 90 ycck.jpg        # Adobe YCCK (inverted CMYK)
cjpeg -quality 85 "$tmp/large.ppm" > "$tmp/large.jpg"
cjpeg -quality 85 -progressive "$tmp/large.ppm" > "$tmp/large_progressive.jpg"
head -c $(( $(stat -c %s "$tmp/large.jpg") * 2 / 3 )) "$tmp/large.jpg" > truncated.jpg
# The 1/8 preview's own decoder: each sampling it handles, several qualities, optimised
# Huffman tables, restart intervals ending inside MCU rows; no dimension a multiple of 8 or 16.
convert -size 203x131 -seed 11 plasma:fractal "$tmp/odd.ppm"
cjpeg -quality 50 -sample 1x1 "$tmp/odd.ppm" > eighth_444_q50.jpg
cjpeg -quality 95 -sample 2x1 "$tmp/odd.ppm" > eighth_422_q95.jpg
cjpeg -quality 75 -sample 1x2 "$tmp/odd.ppm" > eighth_440_q75.jpg
cjpeg -quality 100 "$tmp/odd.ppm" > eighth_420_q100.jpg
cjpeg -quality 90 -optimize "$tmp/odd.ppm" > eighth_420_optimized.jpg
cjpeg -quality 85 -restart 5B "$tmp/odd.ppm" > eighth_420_restart.jpg
cjpeg -quality 90 -sample 2x1 -restart 1B "$tmp/odd.ppm" > eighth_422_restart.jpg
head -c $(( $(stat -c %s "$tmp/large_progressive.jpg") * 2 / 3 )) "$tmp/large_progressive.jpg" > truncated_progressive.jpg
printf 'This is a text file, not a picture.\n' > text.jpg
: > empty.jpg

python3 - "$tmp" <<'PY'
import sys

def segments(data):
    """Yields (offset, marker) of every marker segment up to the first scan, then of every SOS."""
    i = 2
    while i + 4 <= len(data):
        if data[i] != 0xFF:
            i += 1
            continue
        marker = data[i + 1]
        if marker in (0x00, 0xFF) or 0xD0 <= marker <= 0xD7:
            i += 1
            continue
        yield i, marker
        if marker == 0xD9:
            return
        i += 2 + ((data[i + 2] << 8) | data[i + 3])

def with_size(data, width, height):
    out = bytearray(data)
    for at, marker in segments(data):
        if marker in (0xC0, 0xC1, 0xC2):
            out[at + 5:at + 9] = bytes([height >> 8, height & 0xFF, width >> 8, width & 0xFF])
            return bytes(out)
    raise SystemExit("no frame header")

def sos_offsets(data):
    return [at for at, marker in segments(data) if marker == 0xDA]

base = open("baseline.jpg", "rb").read()
prog = open("progressive.jpg", "rb").read()
grey_prog = open("grey_progressive.jpg", "rb").read()

# Colour output of 30000 x 30000 needs 2.7 GB: refused before anything is allocated.
open("huge.jpg", "wb").write(with_size(base, 30000, 30000))
# Greyscale output of 32000 x 32000 fits under 1 GiB, but the progressive coefficient buffer
# (2 bytes a pixel) does not: libjpeg's memory limit refuses it.
open("huge_grey_progressive.jpg", "wb").write(with_size(grey_prog, 32000, 32000))

# The second scan header claims five components: the header reads, decoding fails.
out = bytearray(prog)
second = sos_offsets(prog)[1]
out[second + 4] = 5
open("bad_scan.jpg", "wb").write(bytes(out))

# The shortest scan of a progressive file repeated until there are 1200 scans: libjpeg only warns
# about such a progression, so only the reader's scan limit stops it.
sos = sos_offsets(prog)
end = prog.rindex(b"\xff\xd9")
scans = [prog[a:b] for a, b in zip(sos, sos[1:] + [end])]
many = prog[:end] + min(scans, key=len) * (1200 - len(sos)) + b"\xff\xd9"
open("many_scans.jpg", "wb").write(many)
PY
ls -l
