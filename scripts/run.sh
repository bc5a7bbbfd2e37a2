#!/usr/bin/env bash
# The product's main job for `make run`.
set -euo pipefail
build=${1:-build}
echo "nothing to run yet"
