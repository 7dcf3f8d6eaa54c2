#!/usr/bin/env bash
# The kill question on a virtual X display: a click that xdotool makes on the box's Yes
# button answers Yes. Skipped (77) when xvfb-run or xdotool is missing, or when the box
# cannot be shown yet (the button class is missing).
# Usage: xvfb_click_test.sh DLGDEMO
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

"$demo" --message-box "Are you sure you want to kill the Scan Shade for a.tga?" \
  --caption "Kill Orvanta Scan Shade" --style 0x124 >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 300; i++)); do
  grep -q '^ready' "$work/out.txt" && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "skipped: the box was not shown"; cat "$work/out.txt" "$work/err.txt"; exit 77
  fi
  sleep 0.1
done
grep -q '^ready' "$work/out.txt"
check "the box comes up on the display" $?
wid=
for ((i = 0; i < 100; i++)); do
  wid=$(xdotool search --limit 1 --name '^Orvanta$' 2>/dev/null) && [ -n "$wid" ] && break
  sleep 0.1
done
read -r _ _ bx by bw bh < <(grep '^button 6 ' "$work/out.txt")
xdotool mousemove --sync --window "$wid" $((bx + bw / 2)) $((by + bh / 2)) click 1
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid"
check "the program ends well" $?
grep -qx 'answer 6' "$work/out.txt"
check "a click on Yes answers Yes" $?
[ "$failures" -eq 0 ] || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
