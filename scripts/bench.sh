#!/usr/bin/env bash
# Runs every benchmark program of a build folder. Each benchmark measures our code and a
# reference in the same run and prints the ratios.
set -euo pipefail
build=${1:-build-bench}
shopt -s nullglob
status=0
for b in "$build"/bench/bench_*; do
  [[ -x "$b" && -f "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 ${BENCH_ARGS:-} || status=1
done
exit $status
