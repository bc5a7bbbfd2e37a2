#!/usr/bin/env bash
# Makes the GIF benchmark's inputs with ImageMagick (seeded, so every build gets the same
# files): a 4000 x 3000 photo-like picture dithered to 256 colours, and a 200-frame 320 x 240
# animation whose frames carry local colour maps.
set -euo pipefail
out=$1
convert -seed 11 -size 4000x3000 plasma:fractal -blur 0x1 -dither FloydSteinberg -colors 256 "$out/gif_photo.gif"
convert -seed 2 -size 320x240 plasma:fractal -duplicate 199 -virtual-pixel tile -distort SRT '%[fx:t*1.8]' \
        -dither FloydSteinberg -colors 255 -loop 0 -delay 4 "$out/gif_anim.gif"
