#!/usr/bin/env bash
# The demonstration on a virtual X display: a click that xdotool makes on its SDL window
# reaches the program as WM_LBUTTONDOWN at the client point under the pointer, Escape
# ends it, and a capture of the root window shows the same pixels as the program's own
# dump of its screen. Skipped (77) when Xvfb, xdotool or ImageMagick is missing.
# Usage: xvfb_click_test.sh WINDEMO [DEPTH]
set -uo pipefail
demo=$1
depth=${2:-24}
for tool in Xvfb xdotool /usr/bin/import /usr/bin/compare /usr/bin/convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
# Inside the display from here on (a true-colour root larger than the emulated screen).
if [ -z "${WINDEMO_IN_XVFB:-}" ]; then
  WINDEMO_IN_XVFB=1 exec "$(dirname "$0")/../virtual_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/../checks.sh"
unset SDL_VIDEODRIVER
# SDL's X11 video keeps a D-Bus connection that the system's library never frees (SDL 2.26
# has no way to shut it down); leaks are checked in the dummy-driver run instead.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Waits up to $2 tenths of a second for a line matching $1 in the program's output.
wait_for() {
  local i
  for ((i = 0; i < $2; i++)); do
    grep -q -- "$1" "$work/out.txt" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { grep -q -- "$1" "$work/out.txt"; return; }
    sleep 0.1
  done
  return 1
}

"$demo" --depth "$depth" --timeout 60000 --dump "$work/screen.ppm" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
wait_for '^ready' 300
check "the program comes up on the display" $?
wid=
for ((i = 0; i < 100; i++)); do
  wid=$(xdotool search --limit 1 --name '^Orvanta$' 2>/dev/null) && [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ]
check "its SDL window is on the display" $?

# A point 17 pixels right of and 11 below the front window's client origin.
read -r _ _ _ cx cy _ _ < <(grep '^window front client' "$work/out.txt")
xdotool mousemove --sync --window "$wid" $((cx + 17)) $((cy + 11)) click 1
wait_for '^WM_LBUTTONDOWN 17 11$' 100
check "the click arrives as WM_LBUTTONDOWN 17 11" $?
# The program answers each click with "shown" once a frame with its mark is presented.
wait_for '^shown 1$' 100
check "the mark is presented" $?

timeout 20 /usr/bin/import -window root "$work/root.png"
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X, Y, WIDTH, HEIGHT of the window
xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key Escape
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  check "Escape ends the program" 1
fi
wait "$pid"
check "the program ends well" $?

/usr/bin/convert "$work/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/shown.ppm"
differing=$(/usr/bin/compare -metric AE "$work/screen.ppm" "$work/shown.ppm" null: 2>&1)
[ "$differing" = 0 ]
check "the display shows the program's screen ($differing pixels differ)" $?

[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
