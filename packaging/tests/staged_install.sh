#!/usr/bin/env bash
# `cmake --install` into a staging folder (DESTDIR), then what a desktop system gets from it:
# programs and man pages, icons in the hicolor sizes, a valid desktop entry, and region files
# recognised through shared-mime-info.
#   staged_install.sh BUILD-FOLDER PACKAGING-SOURCE-FOLDER
set -euo pipefail
build=$1
source=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr > "$stage.log" 2>&1 || { cat "$stage.log"; rm -f "$stage.log"; exit 1; }
rm -f "$stage.log"
. "$source/tests/desktop_checks.sh"
check_desktop_tree "$stage/usr" "$source"
echo "staged install: ok"
