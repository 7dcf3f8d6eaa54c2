#!/usr/bin/env bash
# Menus on a virtual X display: xdotool clicks "&File" on the menu bar and then "&Open..."
# in its pop-up, and in a second run presses Alt, E, M, H; each run gives the WM_COMMAND
# that the same input injected without a display gives. Skipped (77) when Xvfb or
# xdotool is missing, or when the window cannot be shown.
# Usage: xvfb_menu_test.sh DLGDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/display.sh"

for input in clicks keys; do
  (unset DISPLAY; "$demo" --menu --inject "$input") >"$work/injected-$input.txt" 2>>"$work/err.txt"
  check "the injected run ($input) ends" $?
done
grep -qx 'command 40000' "$work/injected-clicks.txt"
check "injected: clicks on File and Open give 40000" $?
grep -qx 'command 40010' "$work/injected-keys.txt"
check "injected: Alt, E, M, H gives 40010" $?

pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# Starts the demo on the display and waits until its window is up; sets $pid and $wid.
start() {
  "$demo" --menu >"$work/out-$1.txt" 2>>"$work/err.txt" &
  pid=$!
  wait_shown "$work/out-$1.txt" "$pid" "the window ($1)"
  display_window
}
finish_run() {
  wait_ended "$pid"
  check "the program ends well ($1)" $?
  pid=
  diff <(grep '^command ' "$work/injected-$1.txt") <(grep '^command ' "$work/out-$1.txt")
  check "xdotool's $1 give the command of injected input" $?
}

start clicks
read -r _ _ bx by bw bh < <(grep '^bar 0 ' "$work/out-clicks.txt")
xdotool mousemove --sync --window "$wid" $((bx + bw / 2)) $((by + bh / 2)) click 1
for ((i = 0; i < 100; i++)); do
  grep -q '^item 40000 ' "$work/out-clicks.txt" && break
  sleep 0.1
done
read -r _ _ ix iy iw ih < <(grep '^item 40000 ' "$work/out-clicks.txt")
xdotool mousemove --sync --window "$wid" $((ix + iw / 2)) $((iy + ih / 2)) click 1
finish_run clicks

start keys
# A click in the client area gives the display window the keyboard; it chooses nothing.
xdotool mousemove --sync --window "$wid" 300 300 click 1
sleep 0.3
xdotool key --delay 150 alt e m h
finish_run keys
[ "$failures" -eq 0 ] || { cat "$work"/out-*.txt "$work/err.txt"; exit 1; }
