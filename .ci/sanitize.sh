#!/bin/sh
# Builds the core, the command-line tool and the tests with AddressSanitizer
# and UndefinedBehaviorSanitizer in a fresh build directory and runs ctest.
#
#   .ci/sanitize.sh [build dir]        (default: build-sanitize)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-sanitize"}

rm -rf "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORNA3_SANITIZE=ON -DVORNA3_GUI=OFF -DVORNA3_BENCH=OFF
cmake --build "$build" -j2

# Undefined behaviour already aborts (-fno-sanitize-recover); leaks fail too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure
