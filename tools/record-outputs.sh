#!/usr/bin/env bash
# Records what vorna3-decode prints and writes for a set of inputs, so that two
# builds can be compared byte for byte (diff -r of two output folders).
#
#   tools/record-outputs.sh DECODER OUTDIR INPUT...
#
# A .log input is loaded as a server log, anything else as a KISS capture
# (SERVERLOG=1 loads every input as a server log).
# For every input: the frame log, hex dump, census, value display at two
# sample indexes, channel histories, and the TLM and CSV files (written next
# to a copy of the input), with stdout, stderr and the exit status of each run.
set -uo pipefail

# The decoder's full path: the TLM and CSV run happens in another folder.
decoder=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$2
shift 2
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

channels=${CHANNELS:-"196 197 198 254 255 256 257 258 259 886 887 888 889 890 891 892 893 894 959 960 961 962 0 500"}

run() {  # name, args...
  local name=$1
  shift
  "$decoder" "$@" >"$dest/$name.out" 2>"$dest/$name.err"
  echo $? >"$dest/$name.rc"
}

for input in "$@"; do
  base=$(basename "$input")
  dest=$out/$base
  mkdir -p "$dest"
  mode=()
  case "$input" in *.log) mode=(--serverlog) ;; esac
  [ "${SERVERLOG:-0}" = 1 ] && mode=(--serverlog)
  run texts "${mode[@]}" --frame-log --hexdump --census --values -- "$input"
  run sample5 "${mode[@]}" --sample 5 --values -- "$input"
  run sample999 "${mode[@]}" --sample 999 --values -- "$input"
  for c in $channels; do run "history$c" "${mode[@]}" --history "$c" -- "$input"; done
  cp "$input" "$work/$base"
  (cd "$work" && "$decoder" "${mode[@]}" --sample 3 --tlm --csv -- "$base" >"$dest/write.out" 2>"$dest/write.err"; echo $? >"$dest/write.rc")
  stem=${base%.*}
  for ext in tlm csv; do
    [ -f "$work/$stem.$ext" ] && mv "$work/$stem.$ext" "$dest/written.$ext"
  done
  rm -f "$work/$base"
  LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$decoder" "${mode[@]}" --sample 2 --values -- "$input" >"$dest/values_de.out" 2>&1
done
