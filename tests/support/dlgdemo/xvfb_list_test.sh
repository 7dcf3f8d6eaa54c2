#!/usr/bin/env bash
# A list on a virtual X display: a double click that xdotool makes on an item gives the
# dialog the same notifications (LBN_SELCHANGE, then LBN_DBLCLK, with the item selected)
# as the same double click injected without a display. Skipped (77) when Xvfb or
# xdotool is missing, or when the dialog cannot be shown.
# Usage: xvfb_list_test.sh DLGDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/display.sh"
item=3

env -u DISPLAY -u WAYLAND_DISPLAY "$demo" --list --double-click $item >"$work/injected.txt" 2>"$work/err.txt"
check "injected input ends the dialog" $?

"$demo" --list >"$work/out.txt" 2>>"$work/err.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
wait_shown "$work/out.txt" "$pid" "the dialog"
display_window
read -r _ _ ix iy iw ih < <(grep "^item $item " "$work/out.txt")
xdotool mousemove --sync --window "$wid" $((ix + iw / 2)) $((iy + ih / 2)) click --repeat 2 --delay 60 1
wait_ended "$pid"
check "the program ends well" $?
grep -E '^(notify|result) ' "$work/out.txt" >"$work/clicked.txt"
cmp -s "$work/injected.txt" "$work/clicked.txt"
check "the same notifications as injected input" $?
grep -qx "result $item" "$work/clicked.txt"
check "the double-clicked item is the result" $?
[ "$failures" -eq 0 ] || { cat "$work/injected.txt" "$work/out.txt" "$work/err.txt"; exit 1; }
