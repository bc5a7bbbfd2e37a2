#!/usr/bin/env bash
# scripts/fuzz.sh fails when a fuzz target fails, and passes when every target passes. The
# script runs from a copy in a folder of its own, with stand-ins for the fuzz programs (one
# that crashes after printing what libFuzzer prints, one that finishes cleanly).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build/fuzz"
cp "$here/../fuzz.sh" "$work/scripts/fuzz.sh"

cat >"$work/build/fuzz/fuzz_fine" <<'SH'
#!/usr/bin/env bash
echo "Done 10 runs in 1 second(s)"
SH
cat >"$work/build/fuzz/fuzz_crash" <<'SH'
#!/usr/bin/env bash
echo "==1==ERROR: AddressSanitizer: SEGV on unknown address" >&2
echo "SUMMARY: AddressSanitizer: SEGV" >&2
kill -SEGV $$
SH
chmod +x "$work/build/fuzz/fuzz_fine" "$work/build/fuzz/fuzz_crash"

if out=$(bash "$work/scripts/fuzz.sh" "$work/build" 1 2>&1); then
  echo "fuzz.sh exited 0 although fuzz_crash crashed:"; echo "$out"; exit 1
fi
grep -q '!! fuzz_crash failed' <<<"$out" || { echo "no failure line:"; echo "$out"; exit 1; }

rm "$work/build/fuzz/fuzz_crash"
out=$(bash "$work/scripts/fuzz.sh" "$work/build" 1 2>&1) || { echo "fuzz.sh failed with every target fine:"; echo "$out"; exit 1; }
echo "ok"
