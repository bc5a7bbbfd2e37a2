#!/usr/bin/env bash
# Runs each libFuzzer target of a build folder for a bounded time (seconds, default 60).
# Seeds come from fuzz/seeds/<target>/ (committed); the growing corpus lives in
# fuzz/corpus-work/<target>/ (not committed). A crash is written to fuzz/crashes/ and must
# become a test file of the reader it broke. A target that crashes (or fails in any other way)
# makes the run fail once every target has had its turn.
set -uo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
mkdir -p "$root/fuzz/crashes"
# The sanitized builds' leak suppressions: only leaks inside system libraries are listed there.
export LSAN_OPTIONS=suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}
status=0
for f in "$build"/fuzz/fuzz_*; do
  [[ -x "$f" && -f "$f" ]] || continue
  name=$(basename "$f")
  work="$root/fuzz/corpus-work/$name"
  mkdir -p "$work"
  seeds=()
  [[ -d "$root/fuzz/seeds/$name" ]] && seeds=("$root/fuzz/seeds/$name")
  echo "== $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1536 -print_final_stats=1 \
       -artifact_prefix="$root/fuzz/crashes/$name-" "$work" "${seeds[@]}" 2>&1 |
    grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Done'
  # The fuzzer's own status, taken before anything else replaces PIPESTATUS.
  code=${PIPESTATUS[0]}
  if [[ $code -ne 0 ]]; then
    echo "!! $name failed (exit status $code)"
    status=1
  fi
done
exit $status
