#!/usr/bin/env bash
# Starts or stops the X server the window tests run on.
#   xvfb.sh start DIR   starts Xvfb on a free display, writes its number to DIR/display and its
#                       process id to DIR/pid once the server is ready
#   xvfb.sh stop DIR    stops that server by its process id
set -euo pipefail
action=$1
dir=$2
mkdir -p "$dir"
case "$action" in
start)
  rm -f "$dir/display" "$dir/pid" "$dir/display.tmp"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display.tmp" >"$dir/xvfb.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do
    if [[ -s "$dir/display.tmp" ]]; then
      echo "$pid" >"$dir/pid"
      tr -d '\n' <"$dir/display.tmp" >"$dir/display"
      echo "Xvfb :$(cat "$dir/display") pid $pid"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
  ;;
stop)
  if [[ -f "$dir/pid" ]]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    rm -f "$dir/pid" "$dir/display" "$dir/display.tmp"
  fi
  ;;
esac
