#!/usr/bin/env bash
# Takes docs/preview.png: the preview of a sample picture beside its tool window, on an X server
# of its own (no window manager: both windows draw their own frames), cut to the two windows.
#   docs/preview_screenshot.sh BUILD_DIR [PICTURE]
set -euo pipefail
build=${1:?build dir}
picture=${2:-$(dirname "$0")/../tools/rgn/samples/turtle.bmp}
out=$(dirname "$0")/preview.png
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=:$(tr -d '\n' <"$work/display")
# A desktop colour, so the shape shows.
convert -size 800x600 xc:'#3a6ea5' "$work/desktop.png"
display -window root "$work/desktop.png" || true
"$build/tools/preview-demo/zelvora-preview-demo" "$picture" &
demo=$!
sleep 2
# The preview keeps the keyboard; move the pointer out of the way.
xdotool mousemove 5 595
sleep 1
import -window root "$work/root.png"
# The union of both windows' rectangles, with a margin of the desktop around it.
read -r x0 y0 x1 y1 < <(
  for w in $(xdotool search --onlyvisible --name "^Preview( Tools)?$"); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "$X $Y $((X + WIDTH)) $((Y + HEIGHT))"
  done | awk 'NR == 1 { a = $1; b = $2; c = $3; d = $4 }
              { if ($1 < a) a = $1; if ($2 < b) b = $2; if ($3 > c) c = $3; if ($4 > d) d = $4 }
              END { print a - 16, b - 16, c + 16, d + 16 }')
convert "$work/root.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$out"
kill "$demo" "$xvfb" 2>/dev/null || true
wait "$demo" "$xvfb" 2>/dev/null || true
rm -rf "$work"
echo "$out"
