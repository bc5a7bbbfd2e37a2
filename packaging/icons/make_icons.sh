#!/usr/bin/env bash
# Renders zelvora.svg into the hicolor theme's bitmap sizes (run by hand; the PNGs are
# committed so that building needs no SVG renderer).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" zelvora.svg -o "zelvora-$size.png"
  optipng -quiet -o2 "zelvora-$size.png"
done
