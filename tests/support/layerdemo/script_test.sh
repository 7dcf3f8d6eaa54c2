#!/usr/bin/env bash
# layerdemo driven by an input script as a process: a click at window 1's origin + (17, 11)
# and End give the events injected input gives, a dump writes the screen, and an end at
# 600,000 ms of the script's clock ends the program with status 0 in a few seconds of real
# time; a malformed line ends the run with status 3 and names the line.
# Usage: script_test.sh LAYERDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"

# Window 1's drawing area starts at 100, 118 of the screen (the headless test checks it).
cat >"$work/click.txt" <<'SCRIPT'
1000 click 117 129
1500 key \<End>
2000 dump screen.ppm
600000 end
SCRIPT
start=$SECONDS
(cd "$work" && ORVANTA_INPUT_SCRIPT="$work/click.txt" timeout 30 "$demo" >out.txt 2>err.txt)
check "the script's end gives status 0" $?
[ $((SECONDS - start)) -lt 20 ]
check "600,000 ms of the script's clock pass in seconds" $?
grep -q '^BUTTON_EVENT 1 17 11 1 2 ' "$work/out.txt"
check "the click is window 1's button event at 17, 11" $?
grep -qx 'KEYBOARD_EVENT 5' "$work/out.txt"
check "End is keyboard event 5" $?
[ "$(head -c 15 "$work/screen.ppm" 2>/dev/null)" = "$(printf 'P6\n1024 768\n255')" ]
check "the dump, named from the starting folder, is the whole screen" $?

printf '1000 click 117\n' >"$work/bad.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT="$work/bad.txt" timeout 30 "$demo" >out.txt 2>err.txt)
[ $? -eq 3 ]
check "a malformed line ends the run with status 3" $?
grep -q '1000 click 117' "$work/err.txt"
check "the error names the line" $?
finish
