#!/usr/bin/env bash
# jobpanel on a virtual X display: with the region and a grid of 4 divisions shown for a
# 640 x 480 view, clicks that xdotool makes in the preview's cells set the cell as the
# region, which Accept writes into the still job's response file (the spooler is
# fakerender, recording the list it was given). Skipped (77) when Xvfb or xdotool is
# missing.
# Usage: xvfb_grid_test.sh JOBPANEL FAKERENDER BUILD_DIR
set -uo pipefail
panel=$1 fake=$2 built=$3
. "$(dirname "$0")/../../tests/support/dlgdemo/display.sh"
export XDG_RUNTIME_DIR="$work" ORVANTA_WINDIR="$work/settings" ORVANTA="$work/root"
export FAKERENDER_RECORD="$work/record.txt"
unset ORVANTA_INPUT_SCRIPT
have import || { echo "skipped: import (imagemagick) is missing"; exit 77; }
mkdir -p "$work/root/bin" "$work/root/orvant" "$work/run"
ln -s "$built/orvant/forms_a" "$work/root/orvant/forms_a"
ln -s "$built/fonts" "$work/root/fonts"
ln -s "$fake" "$work/root/bin/spooler"
printf 'design' >"$work/run/house.dgn"
printf 'Name = front\nFrame = 0\nX_max = 639\nY_max = 479\n' >"$work/run/house.kxa"

start_panel() {
  (cd "$work/run" && exec "$panel" >"$work/out.txt" 2>"$work/err.txt") &
  pid=$!
}
start_panel
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
display_window
# On a busy machine the presenter has been seen not to reach the display it was given
# (it then says so and runs without one): that start is made once more, said in the log.
if [ -z "$wid" ] && grep -q "presenter: no display" "$work/err.txt"; then
  echo "the presenter could not reach the display; starting the program again:"
  cat "$work/err.txt"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  start_panel
  display_window
fi
[ -n "$wid" ]
check "xdotool finds the presenter's window" $?
xdotool windowfocus --sync "$wid" 2>/dev/null
# The form is centred on the 1024 x 768 screen below the screen window's caption: its
# point 0, 0 is the display's 282, 162. The window shows before the form is drawn in it,
# and a click made before then is lost: wait until the form is up.
wait_drawn "460x480+282+162"
check "the job form comes up on the display" $?
at() {  # X Y of the form
  xdotool mousemove --sync --window "$wid" $(($1 + 282)) $(($2 + 162)) click 1
  sleep 0.5
}
at 200 88
xdotool type --delay 20 "$work/run/house.dgn"
xdotool key Return
sleep 0.5
at 60 62
at 200 88
xdotool type --delay 20 out.rgb
xdotool key Return
sleep 0.5
at 20 325    # the region
at 325 230   # the grid
at 430 230
xdotool key End BackSpace BackSpace 4 Return
sleep 0.5

cells=("310 250:0 0 159 119" "430 338:480 360 639 479" "370 250:320 0 479 119")
for cell in "${cells[@]}"; do
  read -r x y <<<"${cell%%:*}"
  read -r left top right bottom <<<"${cell#*:}"
  rm -f "$FAKERENDER_RECORD"
  at "$x" "$y"
  at 170 445   # Accept
  for ((i = 0; i < 100; i++)); do grep -qx end "$FAKERENDER_RECORD" 2>/dev/null && break; sleep 0.1; done
  list=$(sed -n 3p "$FAKERENDER_RECORD" 2>/dev/null)
  job=$(dirname "$list" 2>/dev/null)/qzx0.cmd
  got=$(tr -d '\r' <"$job" 2>/dev/null | grep -E '^-[XxYy] ' | tr '\n' ' ')
  [ "$got" = "-X $right -x $left -Y $bottom -y $top " ]
  check "a click at $x, $y of the grid gives the region $left, $top to $right, $bottom (got: $got)" $?
done
xdotool key Escape
wait_ended "$pid"
check "Escape ends the program with status 0" $?
[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
