#!/bin/sh
# Builds the fuzz targets with clang (the "fuzz" preset of CMakePresets.json)
# in a fresh build directory and runs each for a short, bounded time from the
# committed seeds. Any crash, sanitizer report or leak fails the script.
#
#   .ci/fuzz-smoke.sh [build dir]      (default: build-fuzz-smoke)
#   FUZZ_SECONDS=30                    run time of each target
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-fuzz-smoke"}
seconds=${FUZZ_SECONDS:-30}

rm -rf "$build"
cmake -S "$root" --preset fuzz -B "$build"
cmake --build "$build" -j2 --target fuzz_kiss_reader fuzz_server_log fuzz_kiss_stream fuzz_live_reception \
  fuzz_archive_blobs

# The seeds are copied: what the fuzzer adds stays out of the source tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pair in kiss_reader:kiss server_log:serverlog kiss_stream:kiss live_reception:kiss \
  archive_blobs:archive; do
  target=fuzz_${pair%%:*}
  corpus=$work/$target
  cp -r "$root/fuzz/corpus/${pair#*:}" "$corpus"
  echo "== $target, $seconds s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
      -artifact_prefix="$build/$target-" -print_final_stats=1 "$corpus" 2> "$work/$target.log"; then
    tail -n 60 "$work/$target.log"
    echo "$target failed; the input that did it is in $build/$target-*" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|#[0-9]+ +DONE)' "$work/$target.log" || true
done
echo "fuzz smoke: no crashes"
