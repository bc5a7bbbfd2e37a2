#!/usr/bin/env bash
# The product's main job for `make run`: turn the bundled sample picture into a region file
# and a mask picture in build/out/, and show what was made.
set -euo pipefail
build=${1:-build}
out="$build/out"
mkdir -p "$out"
"$build/tools/rgn/zelvora-rgn" --mask "$out/turtle-mask.png" tools/rgn/samples/turtle.bmp -o "$out/turtle.rgn"
"$build/tools/rgn/zelvora-rgn" --info "$out/turtle.rgn"
