#!/usr/bin/env bash
# layerdemo on a virtual X display: a click that xdotool makes at window 1's origin +
# (17, 11) is one button event of window 1 at 17, 11, button 1, transition 2 (a click);
# End is the keyboard event 5; --timeout ends the program with status 0. Skipped (77)
# when Xvfb or xdotool is missing, or when the screen cannot be presented.
# Usage: xvfb_test.sh LAYERDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../dlgdemo/display.sh"
export ORVANTA_WINDIR="$work/settings"

"$demo" --timeout 4000 >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
wait_shown "$work/out.txt" "$pid" "the screen"
display_window
read -r _ _ _ wx wy < <(grep '^window 1 at ' "$work/out.txt")
xdotool mousemove --sync --window "$wid" $((wx + 17)) $((wy + 11)) click 1
sleep 0.5
xdotool key --delay 100 End
start=$SECONDS
wait_ended "$pid"
check "--timeout ends the program with status 0" $?
[ $((SECONDS - start)) -lt 10 ]
check "the program ends within the timeout" $?
grep -q '^BUTTON_EVENT 1 17 11 1 2 ' "$work/out.txt"
check "the click is BUTTON_EVENT 1 17 11 1 2" $?
grep -qx 'KEYBOARD_EVENT 5' "$work/out.txt"
check "End is KEYBOARD_EVENT 5" $?
grep -E '^(BUTTON|KEYBOARD)_EVENT' "$work/out.txt"
[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
