#!/bin/sh
# The real program in a real X session (Xvfb, no window manager): started
# with a copy of the sample capture on its command line, its window found by
# the title, Ctrl+T writes the report next to the capture, Ctrl+Q ends the
# program with exit status 0. Settings go to a temporary home.
#
#   real_x_test.sh VORNA3_PROGRAM SAMPLE.kss
set -eu

if [ "${1:-}" != "--inside" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/home"
  cp "$2" "$work/pass.kss"
  timeout 60 xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" --inside "$1" "$work"
  exit
fi

program=$2
work=$3
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb
fail() {
  echo "FAIL: $*"
  cat "$work/stderr"
  kill "$pid" 2>/dev/null || true
  exit 1
}

"$program" "$work/pass.kss" 2>"$work/stderr" &
pid=$!

title="VORNA-3 Telemetry Decoder (TERVO) — pass.kss"
window=$(timeout 20 xdotool search --sync --name '^VORNA-3 Telemetry Decoder \(TERVO\) — pass\.kss$' |
  head -n 1) || fail "no window titled '$title'"
# The whole title as X has it: no second product name appended.
[ "$(xdotool getwindowname "$window")" = "$title" ] ||
  fail "title is '$(xdotool getwindowname "$window")'"

# Without a window manager the window gets the keyboard by a click (here on
# the status line).
xdotool mousemove --window "$window" 300 600 click 1
xdotool key --clearmodifiers ctrl+t
for _ in $(seq 100); do
  [ -s "$work/pass.tlm" ] && break
  sleep 0.1
done
[ -s "$work/pass.tlm" ] || fail "Ctrl+T wrote no pass.tlm"

xdotool key --clearmodifiers ctrl+q
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running after Ctrl+Q"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "real X session: window '$title', Ctrl+T wrote pass.tlm, Ctrl+Q ended it"
