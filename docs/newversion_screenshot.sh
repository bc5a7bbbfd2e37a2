#!/usr/bin/env bash
# Takes docs/newversion.png: the New Version window after Get fetched a product-information
# document from a local nginx, on an X server of its own with twm framing the window (the window
# carries no region, so the window manager's frame is its frame), cut to the window.
#   docs/newversion_screenshot.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/docs/newversion.png
work=$(mktemp -d)
python3 "$root/net/tests/servers.py" start nginx "$work" >/dev/null
port=$(cat "$work/nginx.port")
mkdir -p "$work/nginx/www/cgi-bin"
cat >"$work/news.rtf" <<'RTF'
{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss DejaVu Sans;}}{\colortbl ;\red0\green0\blue160;\red0\green128\blue0;}
\pard\qc\b\fs32\cf1 Zelvora 2.0b is out\cf0\b0\fs20\par
\pard\par
What is new:\par
\bullet  The region scanner is {\b twice as fast} on large pictures.\par
\bullet  Region files are {\i smaller}.\par
\bullet  GIF animation in the open dialog.\par
\par
Press the {\ul globe} button for the web page, or the {\ul package} button to download the release.\par
\pard\qr\cf2 Thank you for using Zelvora!\cf0\par
}
RTF
"$build/tools/productinfo/zelvora-productinfo" write "$work/nginx/www/cgi-bin/productinfo.cgi" \
  --version 2.0 --suffix b --web-page "http://127.0.0.1:$port/" --download-name zelvora-2.0b.tar.gz \
  --download-url "http://127.0.0.1:$port/zelvora-2.0b.tar.gz" --rtf "$work/news.rtf" --min-size 120x300
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=:$(tr -d '\n' <"$work/display")
xsetroot -solid '#3a6ea5'
twm >/dev/null 2>&1 &
wm=$!
sleep 1
ZELVORA_PRODUCT_INFO_URL="http://127.0.0.1:$port/cgi-bin/productinfo.cgi?zelvora" \
  "$build/components/zelvora-newversion" "$work/zvnewversion.dat" &
app=$!
sleep 2
win=$(xdotool search --onlyvisible --name "^New Version$" | head -1)
# Where the client area lies on the screen (twm's frame is around it).
X=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print $NF}')
Y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ {print $NF}')
WIDTH=$(xwininfo -id "$win" | awk '/Width:/ {print $NF}')
HEIGHT=$(xwininfo -id "$win" | awk '/Height:/ {print $NF}')
# The Get button is the first one, 4 pixels in from the client's top-left corner.
xdotool mousemove --window "$win" 14 14 click 1
sleep 2
xdotool mousemove 5 595
sleep 1
import -window root "$work/root.png"
# The frame twm draws lies around the client area (its title bar above): keep it, with a margin
# of the desktop.
x0=$((X - 30)); y0=$((Y - 50)); x1=$((X + WIDTH + 30)); y1=$((Y + HEIGHT + 40))
convert "$work/root.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$out"
kill "$app" "$wm" "$xvfb" 2>/dev/null || true
wait "$app" "$wm" "$xvfb" 2>/dev/null || true
python3 "$root/net/tests/servers.py" stop nginx "$work" >/dev/null
rm -rf "$work"
echo "$out"
