#!/usr/bin/env bash
# The demo refuses what it cannot show, with a message and a non-zero exit.
set -u
demo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
expect() {  # expected-exit expected-text args...
  local code=$1 text=$2
  shift 2
  out=$("$demo" "$@" 2>&1)
  rc=$?
  if [[ $rc -ne $code || "$out" != *"$text"* ]]; then
    echo "FAIL: $* -> exit $rc, output: $out (wanted exit $code and '$text')"
    fail=1
  fi
}
printf 'Corrupt resource data.' >"$tmp/bad.rgn"
expect 2 "usage:"
expect 2 "usage:" "$tmp/bad.rgn" --style round
expect 1 "Cannot open file" "$tmp/missing.rgn"
expect 1 "The file holds no region data." "$tmp/bad.rgn"
exit $fail
