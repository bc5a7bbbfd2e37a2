#!/usr/bin/env bash
# Runs every test of a build made with -DZELVORA_SANITIZE=ON (clang's AddressSanitizer and
# UndefinedBehaviorSanitizer): any memory error, undefined behaviour or leak fails its test.
#   check-sanitize.sh BUILD-FOLDER JOBS
set -euo pipefail
build=${1:-build-sanitize}
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
# Leaks are checked (detect_leaks); system libraries' own leaks are listed in lsan.supp.
# Tests that size their pictures near the 1 GiB caps need the allocator to fail politely.
# Strict string checks stay off: libxkbcommon-x11 (under every Qt program on X) rightly hands
# strndup a name that has no ending zero byte, which the strict check reads past.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/sanitize/lsan.supp:print_suppressions=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
