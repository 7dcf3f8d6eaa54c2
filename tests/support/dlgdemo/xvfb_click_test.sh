#!/usr/bin/env bash
# The kill question on a virtual X display: a click that xdotool makes on the box's Yes
# button answers Yes. Skipped (77) when Xvfb or xdotool is missing, or when the box
# cannot be shown yet (the button class is missing).
# Usage: xvfb_click_test.sh DLGDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/display.sh"

"$demo" --message-box "Are you sure you want to kill the Scan Shade for a.tga?" \
  --caption "Kill Orvanta Scan Shade" --style 0x124 >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
wait_shown "$work/out.txt" "$pid" "the box"
display_window
read -r _ _ bx by bw bh < <(grep '^button 6 ' "$work/out.txt")
xdotool mousemove --sync --window "$wid" $((bx + bw / 2)) $((by + bh / 2)) click 1
wait_ended "$pid"
check "the program ends well" $?
grep -qx 'answer 6' "$work/out.txt"
check "a click on Yes answers Yes" $?
[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
