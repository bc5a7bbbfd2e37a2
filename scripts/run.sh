#!/usr/bin/env bash
# `make run`: starts zelvora on the user's display. Without one (no DISPLAY) it starts the
# program on a private Xvfb, waits until the main window is up and the splash has gone, saves a
# screenshot to build/out/zelvora.png, says where it is, and ends the program.
set -euo pipefail
build=${1:-build}
program="$build/app/zelvora"
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$program"
fi

out="$build/out"
mkdir -p "$out"
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [[ -s "$work/display" ]] && break
  sleep 0.05
done
[[ -s "$work/display" ]] || { echo "run: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$work/display")"

# The screenshot shows the main window alone: the program's files go to the work folder, with a
# cached product information, so the start-up does not offer the New Version window.
"$build/tools/productinfo/zelvora-productinfo" write "$work/zvnewversion.dat" --expires-in-days 1 >/dev/null
ZELVORA_PROGRAM_FOLDER="$work" "$program" &
program_pid=$!
# The main window shows after the splash's pause; the splash hides by its timer (4 s).
main=""
for _ in $(seq 1 150); do
  main=$(xdotool search --onlyvisible --name '^Zelvora 1\.0Beta \[Quenbrooke\]$' 2>/dev/null | head -1 || true)
  splash=$(xdotool search --onlyvisible --name '^Zelvora 1\.0Beta$' 2>/dev/null | head -1 || true)
  [[ -n "$main" && -z "$splash" ]] && break
  kill -0 "$program_pid" 2>/dev/null || { echo "run: zelvora ended early" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$main" ]] || { echo "run: the main window did not show" >&2; exit 1; }
sleep 0.5
import -window root "$out/zelvora.png"
echo "zelvora ran on the private display $DISPLAY; screenshot of its main window: $out/zelvora.png"
