#!/usr/bin/env bash
# Takes docs/open-picture-dialog.png: the open-picture dialog previewing a picture, on an Xvfb
# of its own with twm for the window frame. Usage: docs/make_screenshot.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1000x640x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $dialog $wm $xvfb 2>/dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 100); do [[ -s "$dir/display" ]] && break; sleep 0.05; done
export DISPLAY=:$(cat "$dir/display")
twm >/dev/null 2>&1 &
wm=$!
sleep 0.5
QT_QPA_PLATFORM=xcb "$build/components/zelvora-open-picture" "$root/components/tests/data/metafile" >/dev/null 2>&1 &
dialog=$!
for _ in $(seq 100); do xdotool search --class zelvora-open-picture >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
# twm asks where to put a new window: a click places it.
xdotool mousemove 20 20 click 1
sleep 1
# twm gives the focus to the window under the pointer; the file name box has the dialog's.
window=$(xdotool search --onlyvisible --class zelvora-open-picture | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool type --delay 30 shapes_fig2dev.emf
sleep 1.5
import -window root "$root/docs/open-picture-dialog.png"
echo "docs/open-picture-dialog.png"
