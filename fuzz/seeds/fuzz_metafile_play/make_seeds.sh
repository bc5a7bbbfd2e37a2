#!/usr/bin/env bash
# Seeds of fuzz_metafile_play from the metafile fixtures: a first byte 0 (Windows) or 1
# (enhanced), then the body the reader keeps (a placeable file without its 22-byte header).
set -euo pipefail
cd "$(dirname "$0")"
data=../../../components/tests/data/metafile
for f in "$data"/*.wmf; do { printf '\x00'; tail -c +23 "$f"; } > "$(basename "$f").seed"; done
for f in "$data"/*.emf; do { printf '\x01'; cat "$f"; } > "$(basename "$f").seed"; done
