#!/usr/bin/env bash
# Makes the PNG reader's fixtures in this folder (run by hand; the files are committed).
#   raw-*   our own plain writer (write_png.py): every colour type and depth, Adam7, tRNS,
#           all five row filters, the image data split over two IDAT chunks
#   im-*    ImageMagick's encoder, colour type and depth forced, Adam7, palette with tRNS
#   opt-*   optipng's and pngcrush's re-encodings of ImageMagick's files (they pick their own
#           colour types, depths, filters and compression)
# The tests compare every file with ImageMagick's reading of it, composed onto white.
set -euo pipefail
cd "$(dirname "$0")"
rm -f raw-*.png im-*.png opt-*.png
python3 write_png.py .

# A picture with colour everywhere and alpha from opaque (centre) to clear (corners).
src=$(mktemp --suffix=.png)
trap 'rm -f "$src"' EXIT
convert -size 41x27 -seed 7 plasma:fractal \
        \( -size 41x27 radial-gradient:white-black \) -alpha off -compose copy_opacity -composite \
        -define png:bit-depth=16 "$src"

im() {  # im NAME COLOR-TYPE BIT-DEPTH [convert options...]
  local name=$1 type=$2 depth=$3
  shift 3
  convert "$src" "$@" -define png:color-type="$type" -define png:bit-depth="$depth" "im-$name.png"
}
im rgba8 6 8
im rgba16-adam7 6 16 -interlace PNG
im rgb8 2 8 -background white -flatten
im rgb16 2 16 -background white -flatten
im grey8 0 8 -background white -flatten -colorspace gray
im grey2 0 2 -background white -flatten -colorspace gray
im greyalpha8-adam7 4 8 -colorspace gray -interlace PNG
im greyalpha16 4 16 -colorspace gray
# Palette with tRNS: binary alpha, at most 256 colours.
convert "$src" -channel A -threshold 50% +channel -colors 200 PNG8:im-palette8-trns.png

optipng -quiet -o2 -out opt-optipng-rgba8.png im-rgba8.png
optipng -quiet -o2 -out opt-optipng-grey8.png im-grey8.png
optipng -quiet -o2 -out opt-optipng-palette.png im-palette8-trns.png
pngcrush -q -brute im-rgb16.png opt-pngcrush-rgb16.png
pngcrush -q -brute im-greyalpha16.png opt-pngcrush-greyalpha16.png

for f in raw-*.png im-*.png opt-*.png; do
  printf '%-30s %s\n' "$f" "$(identify -format '%[png:IHDR.color-type-orig] %[png:IHDR.bit-depth-orig] %[png:IHDR.interlace_method]' "$f" 2>/dev/null | head -1)"
done
