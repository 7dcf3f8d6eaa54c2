#!/usr/bin/env bash
# The picture viewer's Open dialog on a virtual X display: a click that xdotool makes on a
# file of the list and one on OK give that file's path. Skipped (77) when Xvfb or
# xdotool is missing, or when the dialog cannot be shown.
# Usage: xvfb_click_test.sh FILEDLGDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../dlgdemo/display.sh"

dir=$(cd "$work" && pwd -P)/pictures
mkdir -p "$dir/sub"
for name in A.rgb b.RGB c.tif Makefile; do : >"$dir/$name"; done

"$demo" --show "$dir" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
wait_shown "$work/out.txt" "$pid" "the dialog"
display_window
read -r _ _ ix iy iw ih < <(grep '^item c.tif ' "$work/out.txt")
click_at "$ix" "$iy" "$iw" "$ih"
read -r _ _ bx by bw bh < <(grep '^button 1 ' "$work/out.txt")
click_at "$bx" "$by" "$bw" "$bh"
wait_ended "$pid"
check "the program ends well" $?
grep -qx "result $dir/c.tif" "$work/out.txt"
check "a click on c.tif and OK give its path" $?
[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
