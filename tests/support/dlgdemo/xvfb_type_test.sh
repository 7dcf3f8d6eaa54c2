#!/usr/bin/env bash
# Typing into an edit on a virtual X display: a click that xdotool makes in the print
# options dialog's origin field, "12", Tab and Enter give the notifications that the same
# input injected without a display gives. Skipped (77) when Xvfb or xdotool is
# missing, or when the dialog cannot be shown.
# Usage: xvfb_type_test.sh DLGDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/display.sh"

(unset DISPLAY; "$demo" --print-options --inject) >"$work/injected.txt" 2>"$work/err.txt"
check "the injected run ends" $?
grep -qx 'answer 1' "$work/injected.txt" && grep -qx 'text 807 12' "$work/injected.txt"
check "injected: Enter prints with 12 typed into 807" $?

"$demo" --print-options >"$work/out.txt" 2>>"$work/err.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
wait_shown "$work/out.txt" "$pid" "the dialog"
display_window
read -r _ _ ex ey ew eh < <(grep '^edit 807 ' "$work/out.txt")
xdotool mousemove --sync --window "$wid" $((ex + ew / 2)) $((ey + eh / 2)) click 1
sleep 0.3
xdotool type --delay 100 12
sleep 0.3
xdotool key --delay 100 Tab Return
wait_ended "$pid"
check "the program ends well" $?
diff <(grep -E '^(notify|text|answer) ' "$work/injected.txt") \
     <(grep -E '^(notify|text|answer) ' "$work/out.txt")
check "xdotool's input gives the notifications of injected input" $?
[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
