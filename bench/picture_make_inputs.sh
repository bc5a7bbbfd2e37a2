#!/usr/bin/env bash
# Makes the picture benchmark's animation with ImageMagick (seeded): 200 frames of 500 x 500,
# optimised into partial frames with transparency and disposal methods, 4/100 s apart.
set -euo pipefail
out=$1
convert -seed 5 -size 500x500 plasma:fractal -duplicate 199 -virtual-pixel tile \
        -distort SRT '%[fx:t*1.8]' -colors 255 -dispose Background -loop 0 -delay 4 \
        -layers OptimizePlus "$out/picture_anim_500.gif"
