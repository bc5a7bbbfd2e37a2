#!/usr/bin/env bash
# Makes the GIF fixtures of the reader tests with real encoders: ImageMagick's convert,
# gifsicle and giflib's gifbuild. The files are committed; run this again only to change them.
# The tests compare our first frame with what ImageMagick decodes from the same file.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A dithered photo-like picture with a full 256-colour map (long LZW runs, clear codes).
convert -seed 7 -size 160x120 plasma:fractal -dither FloydSteinberg -colors 256 photo_dither.gif

# Interlaced, by gifsicle from an ImageMagick picture with 64 colours; height not a multiple of 8.
convert -seed 3 -size 61x47 plasma:fractal -colors 64 "$tmp/plain.gif"
gifsicle --interlace "$tmp/plain.gif" -o interlaced.gif

# Transparent single frame covering the screen.
convert -size 40x30 xc:red -fill blue -draw 'circle 20,15 20,5' -fill green -draw 'rectangle 0,0 9,9' \
        -transparent red transparent.gif

# Two colours (minimum code size 2).
convert -size 33x17 pattern:checkerboard -monochrome two_colour.gif

# Animation with frames of different sizes and offsets; the first frame is 20 x 10 at (5, 7)
# on a 50 x 40 screen, so the conversion draws it onto white. Loop extension, comment.
convert -seed 5 -size 20x10 plasma:fractal "$tmp/a.png"
convert -size 50x40 gradient:navy-orange "$tmp/b.png"
convert -size 15x15 xc:lime -fill black -draw 'line 0,0 14,14' "$tmp/c.png"
convert -comment "three frames" -dispose none -delay 20 -loop 0 \
        -page 50x40+5+7 "$tmp/a.png" -page 50x40+0+0 "$tmp/b.png" -page 50x40+30+20 "$tmp/c.png" \
        animated_offsets.gif

# gifsicle's optimised animation: later frames are cropped, transparent and offset; loop count 3.
for i in 0 1 2 3; do
  convert -size 48x36 xc:white -fill "rgb($((i * 60)),90,200)" -draw "circle $((10 + i * 8)),18 $((10 + i * 8)),8" \
          -colors 16 "$tmp/f$i.gif"
done
gifsicle --loopcount=3 --delay 8 -O2 "$tmp"/f0.gif "$tmp"/f1.gif "$tmp"/f2.gif "$tmp"/f3.gif -o gifsicle_anim.gif

# giflib's gifbuild: no global map, local maps on both frames, a comment, a plain-text
# extension and a loop extension; the first frame covers the screen.
cat > "$tmp/local.txt" <<'TXT'
screen width 12
screen height 8
screen background 0
netscape loop 0

comment
made by gifbuild
end

plaintext
\x00\x00\x00\x00\x0c\x00\x08\x00\x06\x08\x01\x00
hello
end

image
image left 0
image top 0
image map
	rgb 255 000 000 is r
	rgb 000 255 000 is g
	rgb 000 000 255 is b
	rgb 010 020 030 is k
end
image bits 12 by 8
rrrrggggbbbb
rrrrggggbbbb
kkkkkkkkkkkk
rgbkrgbkrgbk
bbbbggggrrrr
bbbbggggrrrr
kkkkkkkkkkkk
krgbkrgbkrgb

image
image left 2
image top 2
image map
	rgb 200 200 000 is y
	rgb 000 200 200 is c
end
image bits 4 by 4
ycyc
cycy
ycyc
cycy
TXT
gifbuild "$tmp/local.txt" > local_maps.gif
# gifbuild flags a 256-entry global map in the screen descriptor without writing one; the
# packed byte (offset 10) is set to "no global map" so the file says what it holds.
printf '\x70' | dd of=local_maps.gif bs=1 seek=10 conv=notrunc status=none
