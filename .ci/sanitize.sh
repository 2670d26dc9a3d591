#!/bin/sh
# Builds the core, the command-line tool, the window and every test with clang,
# warnings as errors, AddressSanitizer and UndefinedBehaviorSanitizer (the
# "sanitize" preset of CMakePresets.json) in a fresh build directory and runs
# ctest (the window tests on the offscreen platform).
#
#   .ci/sanitize.sh [build dir]        (default: build-sanitize)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-sanitize"}

rm -rf "$build"
cmake -S "$root" --preset sanitize -B "$build"
cmake --build "$build" -j2

# Undefined behaviour already aborts (-fno-sanitize-recover); leaks fail too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/.ci/lsan.supp}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure
