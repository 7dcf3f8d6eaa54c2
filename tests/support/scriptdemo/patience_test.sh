#!/usr/bin/env bash
# A script line the program never takes ends the run after 30 s of real time with status 3
# and the line on standard error: a line whose time has come (scriptdemo --busy sleeps for
# ever inside the click without looking for messages, while its clock runs on), and a "+N"
# line whose time never comes (scriptdemo --held repeats a command while the button is held
# and never waits, so its clock stands still at the press). A held press released by a "+0"
# line, which comes at the loop's first look that finds nothing, ends as the script says.
# The two slow runs go side by side.
# Usage: patience_test.sh SCRIPTDEMO
set -uo pipefail
demo=$(readlink -f "$1")
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

# start NAME OPTION SCRIPT: runs scriptdemo OPTION on the script in the background (a run
# still going after 60 s is stopped, status 124); output in NAME.out, errors in NAME.err,
# status in NAME.status, seconds taken in NAME.took.
start() {
  local name=$1 option=$2
  printf "$3" >"$work/$name.txt"
  (
    begin=$(date +%s)
    ORVANTA_INPUT_SCRIPT=$work/$name.txt timeout 60 "$demo" "$option" >"$work/$name.out" \
      2>"$work/$name.err"
    echo $? >"$work/$name.status"
    echo $(($(date +%s) - begin)) >"$work/$name.took"
  ) &
}
# ended NAME STATUS: the run ended with that status after 30 to 45 s.
ended() {
  local took
  took=$(cat "$work/$1.took")
  [ "$(cat "$work/$1.status")" -eq "$2" ] && [ "$took" -ge 30 ] && [ "$took" -lt 45 ]
}

start busy --busy '100 click 250 170\n200 mark late\n'
start held --held '100 press 250 170\n+500 release 250 170\n'
wait

ended busy 3 &&
  grep -qx "input script $work/busy.txt:2: did not run within 30 s of its time: 200 mark late" "$work/busy.err" &&
  grep -qx "WM_LBUTTONDOWN 0x1 149 71 t=100" "$work/busy.out" && ! grep -q '^mark' "$work/busy.out"
result=$?
check "a due line not run ends the run with status 3 after $(cat "$work/busy.took") s ($(cat "$work/busy.err"))" $result

ended held 3 &&
  grep -qx "input script $work/held.txt:2: its time did not come within 30 s (the program never waited, so its clock stood still): +500 release 250 170" "$work/held.err" &&
  grep -qx "WM_LBUTTONDOWN 0x1 149 71 t=100" "$work/held.out" && ! grep -q '^released' "$work/held.out"
result=$?
check "a line whose time never comes ends the run with status 3 after $(cat "$work/held.took") s ($(cat "$work/held.err"))" $result

printf '100 press 250 170\n+0 release 250 170\n+0 mark after\n' >"$work/released.txt"
ORVANTA_INPUT_SCRIPT=$work/released.txt timeout 60 "$demo" --held >"$work/released.out" 2>"$work/released.err"
[ $? -eq 0 ] && [ ! -s "$work/released.err" ] && grep -qx "released t=100" "$work/released.out" &&
  grep -qx "mark after t=100" "$work/released.out" && grep -qx "quit t=100" "$work/released.out"
check "a held press released by the script ends as the script says" $?
finish
