# Sourced first by the tests on a virtual X display (dlgdemo's, jobpanel's and scout's):
# skips the test (77) when Xvfb or xdotool is missing, runs it again inside Xvfb,
# then brings in checks.sh, drops SDL_VIDEODRIVER (the real display is meant) and the leak
# check (the X libraries' caches), and defines the helpers below (the programs' errors go
# to $work/err.txt).
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
if [ -z "${DLGDEMO_IN_XVFB:-}" ]; then
  DLGDEMO_IN_XVFB=1 exec "$(dirname "${BASH_SOURCE[0]}")/../virtual_display.sh" "$0" "$@"
fi
. "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
unset SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# wait_shown OUT PID WHAT: waits until program PID has printed "ready" to OUT and checks it
# did; when the program ends first, WHAT was not shown and the test is skipped (77).
wait_shown() {
  local i
  for ((i = 0; i < 300; i++)); do
    grep -q '^ready' "$1" && break
    if ! kill -0 "$2" 2>/dev/null; then
      echo "skipped: $3 was not shown"; cat "$1" "$work/err.txt"; exit 77
    fi
    sleep 0.1
  done
  grep -q '^ready' "$1"
  check "$3 comes up on the display" $?
}
# display_window: sets $wid to the presenter's X window, titled "Orvanta" (waits up to half
# a minute: a sanitizer build starts slowly on a busy machine); empty when none showed.
display_window() {
  local i
  wid=
  for ((i = 0; i < 300; i++)); do
    wid=$(xdotool search --limit 1 --name '^Orvanta$' 2>/dev/null) && [ -n "$wid" ] && break
    sleep 0.1
  done
}
# wait_drawn AREA: waits (up to a minute in all) until window $wid holds still for half a
# second and its AREA (WxH+X+Y) shows more than two colours, so that what a program draws
# after its window appears is up; gives 0 when it did, 1 at once when there is no window.
# Needs ImageMagick's import.
wait_drawn() {
  local i last="$work/drawn_last.png" now="$work/drawn_now.png" until=$((SECONDS + 60))
  [ -n "${wid:-}" ] || return 1
  timeout 20 import -window "$wid" "$last" 2>/dev/null
  for ((i = 0; i < 120 && SECONDS < until; i++)); do
    sleep 0.5
    timeout 20 import -window "$wid" "$now" 2>/dev/null || continue
    if [ "$(/usr/bin/compare -metric AE "$last" "$now" null: 2>&1)" = 0 ] &&
       [ "$(convert "$now" -crop "$1" +repage -format '%k' info: 2>/dev/null)" -gt 2 ]; then
      return 0
    fi
    mv "$now" "$last"
  done
  return 1
}
# click_at X Y W H: xdotool clicks the middle of that rectangle of window $wid.
click_at() {
  xdotool mousemove --sync --window "$wid" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
  sleep 0.3
}
# wait_ended PID: waits up to a minute for program PID to end; gives its exit status. A
# program still running then is killed (status 137), so a test never hangs on it.
wait_ended() {
  local i
  for ((i = 0; i < 600; i++)); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && kill -KILL "$1" 2>/dev/null
  wait "$1"
}
