#!/usr/bin/env bash
# A line whose time has come but that the program never runs (scriptdemo --busy sleeps for
# ever inside the click without looking for messages, while its clock runs on) ends the
# run after 30 s of real time with status 3 and the line on standard error.
# Usage: patience_test.sh SCRIPTDEMO
set -uo pipefail
demo=$(readlink -f "$1")
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
printf '100 click 250 170\n200 mark late\n' >"$work/busy.txt"
start=$(date +%s)
ORVANTA_INPUT_SCRIPT=$work/busy.txt "$demo" --busy >"$work/out.txt" 2>"$work/err.txt"
status=$?
took=$(($(date +%s) - start))
[ $status -eq 3 ] && [ $took -ge 30 ] && [ $took -lt 45 ] &&
  grep -qx "input script $work/busy.txt:2: did not run within 30 s of its time: 200 mark late" "$work/err.txt" &&
  grep -qx "WM_LBUTTONDOWN 0x1 149 71 t=100" "$work/out.txt" && ! grep -q '^mark' "$work/out.txt"
result=$?
check "the line not run ends the run with status 3 after $took s ($(cat "$work/err.txt"))" $result
finish
