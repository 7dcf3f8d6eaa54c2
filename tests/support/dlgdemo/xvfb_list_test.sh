#!/usr/bin/env bash
# A list on a virtual X display: a double click that xdotool makes on an item gives the
# dialog the same notifications (LBN_SELCHANGE, then LBN_DBLCLK, with the item selected)
# as the same double click injected without a display. Skipped (77) when xvfb-run or
# xdotool is missing, or when the dialog cannot be shown.
# Usage: xvfb_list_test.sh DLGDEMO
set -uo pipefail
demo=$1
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done
if [ -z "${DLGDEMO_IN_XVFB:-}" ]; then
  DLGDEMO_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
. "$(dirname "$0")/../checks.sh"
unset SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
item=3

env -u DISPLAY -u WAYLAND_DISPLAY "$demo" --list --double-click $item >"$work/injected.txt" 2>"$work/err.txt"
check "injected input ends the dialog" $?

"$demo" --list >"$work/out.txt" 2>>"$work/err.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 300; i++)); do
  grep -q '^ready' "$work/out.txt" && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "skipped: the dialog was not shown"; cat "$work/out.txt" "$work/err.txt"; exit 77
  fi
  sleep 0.1
done
grep -q '^ready' "$work/out.txt"
check "the dialog comes up on the display" $?
wid=
for ((i = 0; i < 100; i++)); do
  wid=$(xdotool search --limit 1 --name '^Orvanta$' 2>/dev/null) && [ -n "$wid" ] && break
  sleep 0.1
done
read -r _ _ ix iy iw ih < <(grep "^item $item " "$work/out.txt")
xdotool mousemove --sync --window "$wid" $((ix + iw / 2)) $((iy + ih / 2)) click --repeat 2 --delay 60 1
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"
check "the program ends well" $?
grep -E '^(notify|result) ' "$work/out.txt" >"$work/clicked.txt"
cmp -s "$work/injected.txt" "$work/clicked.txt"
check "the same notifications as injected input" $?
grep -qx "result $item" "$work/clicked.txt"
check "the double-clicked item is the result" $?
[ "$failures" -eq 0 ] || { cat "$work/injected.txt" "$work/out.txt" "$work/err.txt"; exit 1; }
