#!/usr/bin/env bash
# Draws the sample picture `make run` turns into a region: a turtle on a white ground,
# written by ImageMagick as a 24-bit bitmap.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 200x140 xc:white \
  -fill '#2e7d32' -draw "ellipse 100,70 62,42 0,360" \
  -fill '#66bb6a' -draw "circle 176,62 190,62" \
  -fill '#1b5e20' -draw "ellipse 60,112 12,16 0,360" -draw "ellipse 140,112 12,16 0,360" \
                  -draw "ellipse 60,28 12,16 0,360" -draw "ellipse 140,28 12,16 0,360" \
  -fill '#1b5e20' -draw "polygon 36,70 14,62 14,78" \
  -fill '#a5d6a7' -draw "polygon 80,50 100,38 120,50 120,90 100,102 80,90" \
  -fill black -draw "circle 182,58 184,58" \
  -type TrueColor BMP3:turtle.bmp
