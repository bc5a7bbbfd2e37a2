#!/usr/bin/env bash
# Makes the animated GIFs of the animation tests with real encoders (ImageMagick's convert and
# gifsicle), one per disposal method and one mixing all of them with transparency and offsets.
# The files are committed; run this again only to change them. The tests compare every
# composed frame with ImageMagick's -coalesce.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Small frames at different places, each a filled disc on a transparent square.
for i in 0 1 2 3 4; do
  convert -size 16x16 xc:none -fill "rgb($((40 + i * 50)),$((200 - i * 30)),$((i * 60)))" \
          -draw "circle 8,8 8,$((2 + i))" "$tmp/disc$i.png"
done
convert -size 40x30 gradient:white-skyblue "$tmp/back.png"

# ImageMagick, one disposal method per file: a full first frame, then discs moving right. The
# first frame keeps "none": "restore to previous" on a first frame has no agreed meaning
# (ImageMagick restores its background colour, browsers the empty screen).
for method in None Background Previous; do
  name=$(echo "$method" | tr 'A-Z' 'a-z')
  convert -loop 0 -delay 10 -dispose None -page 40x30+0+0 "$tmp/back.png" -dispose "$method" \
          -page +2+3 "$tmp/disc1.png" -page +10+8 "$tmp/disc2.png" -page +20+12 "$tmp/disc3.png" \
          "anim_dispose_$name.gif"
done

# ImageMagick, starting on an empty (transparent) screen with "restore to background".
convert -loop 2 -delay 5 -dispose Background -page 40x30+4+4 "$tmp/disc0.png" -page +18+6 "$tmp/disc1.png" \
        -page +24+14 "$tmp/disc4.png" anim_transparent_start.gif

# gifsicle, every disposal method in one file (none, asis, background, previous), frames
# with offsets and transparency, loop count 1.
for i in 0 1 2 3 4; do convert "$tmp/disc$i.png" -colors 16 "$tmp/disc$i.gif"; done
convert "$tmp/back.png" -colors 32 "$tmp/back.gif"
gifsicle --loopcount=1 --delay 7 \
  --disposal none "$tmp/back.gif" \
  --disposal asis --position 3,2 "$tmp/disc0.gif" \
  --disposal background --position 12,6 "$tmp/disc1.gif" \
  --disposal previous --position 20,10 "$tmp/disc2.gif" \
  --disposal none --position 14,12 "$tmp/disc3.gif" \
  --disposal previous --position 0,0 "$tmp/disc4.gif" \
  -o anim_gifsicle_mixed.gif

# A picture, a broken file and a file of an unknown kind for the dialog's selection table.
convert -size 24x16 xc:orange -fill navy -draw 'rectangle 4,4 19,11' picture.bmp
printf 'GIF89a\x10\x00' > broken.gif
printf 'not a picture' > notes.xyz
