#!/usr/bin/env bash
# The spooler on a virtual X display: while its first job runs, Alt+F4 closes the window,
# which asks "Are you sure you want to kill the Job Spooler?" (captioned "Kill Orvanta
# Job Spooler") on the display; "y" (Yes) leaves the second job unstarted and the program
# ends with its first job, "n" (No) lets the queue run on. Skipped (77) when Xvfb or
# xdotool is missing.
# Usage: xvfb_close_test.sh SPOOLER FAKERENDER
set -uo pipefail
spooler=$1 fake=$2
. "$(dirname "$0")/../../tests/support/dlgdemo/display.sh"
export XDG_RUNTIME_DIR="$work" ORVANTA_WINDIR="$work"
unset SPOOLER_EXIT

for answer in y n; do
  record="$work/$answer.record"
  printf -- '--record %s --sleep 5000 --post 2 m.dgn i.rgb\r\n' "$record" >"$work/$answer-1.cmd"
  printf -- '--record %s --post 2 m.dgn i.rgb\r\n' "$record" >"$work/$answer-2.cmd"
  printf '%s @%s\r\n%s @%s\r\n' "$fake" "$work/$answer-1.cmd" "$fake" "$work/$answer-2.cmd" \
    >"$work/$answer.bat"
  "$spooler" "$work/$answer.bat" >"$work/$answer.log" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
  for ((i = 0; i < 100; i++)); do
    grep -q '^pid' "$record" 2>/dev/null && break
    sleep 0.1
  done
  display_window
  [ -n "$wid" ]
  check "$answer: xdotool finds the presenter's window" $?
  xdotool windowfocus --sync "$wid" 2>/dev/null
  # The spooler looks at its messages once a second while a job runs.
  xdotool key alt+F4
  sleep 2
  xdotool key "$answer"
  for ((i = 0; i < 200; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if [ "$answer" = y ]; then
    wait "$pid"
    check "y: the spooler ends once its running job has ended" $?
    [ "$(grep -c '^pid' "$record")" = 1 ]
    check "y: the second job never starts" $?
  else
    # No: the queue runs on to its second job; the window then waits to be closed.
    [ "$(grep -c '^pid' "$record")" = 2 ]
    check "n: the second job runs" $?
    kill -0 "$pid" 2>/dev/null
    check "n: the window stays after the last job" $?
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
done
[ "$failures" -eq 0 ] || { cat "$work"/*.log "$work/err.txt" 2>/dev/null; exit 1; }
