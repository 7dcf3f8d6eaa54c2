#!/usr/bin/env bash
# A property sheet on a virtual X display: xdotool clicks the second tab, ticks its check
# box with Space and clicks OK; the pages hear kill-active and set-active in turn and the
# sheet ends with OK on the second page, the box ticked. Skipped (77) when Xvfb or
# xdotool is missing, or when the sheet cannot be shown.
# Usage: xvfb_click_test.sh SHEETDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../dlgdemo/display.sh"

"$demo" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
wait_shown "$work/out.txt" "$pid" "the sheet"
display_window
read -r _ _ tx ty tw th < <(grep '^tab 1 ' "$work/out.txt")
click_at "$tx" "$ty" "$tw" "$th"
xdotool key --window "$wid" space
sleep 0.3
read -r _ _ bx by bw bh < <(grep '^button 1 ' "$work/out.txt")
click_at "$bx" "$by" "$bw" "$bh"
wait_ended "$pid"
check "the program ends well" $?
expected='set-active Timing
kill-active Timing
set-active Options
kill-active Options
result 1
active 1
minutes 5
wide 1'
[ "$(grep -Ev '^(ready$|tab |button )' "$work/out.txt")" = "$expected" ]
check "a click on the second tab, Space and OK switch pages and take the box" $?
[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
