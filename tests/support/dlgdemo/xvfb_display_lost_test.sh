#!/usr/bin/env bash
# A program showing its window when the display goes away (the X server ends, as at the
# end of a session): it ends within seconds instead of staying behind. dlgdemo shows a
# message box on an X server of this test's own, which the test then stops. Skipped (77)
# when Xvfb is missing.
# Usage: xvfb_display_lost_test.sh DLGDEMO
set -uo pipefail
dlgdemo=$1
command -v Xvfb >/dev/null 2>&1 || { echo "skipped: Xvfb is missing"; exit 77; }
. "$(dirname "$0")/../checks.sh"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null; [ -n "${shown:-}" ] && kill -9 "$shown" 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 100; i++)); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAILED: the X server did not start"; cat "$work/server.log"; exit 1; }

DISPLAY=":$(head -n 1 "$work/display")" "$dlgdemo" --message-box "Still here?" >"$work/out.txt" 2>&1 &
shown=$!
for ((i = 0; i < 300; i++)); do grep -qs '^ready' "$work/out.txt" && break; sleep 0.1; done
grep -q '^ready' "$work/out.txt"
check "the message box comes up on the display" $?

kill "$server"
wait "$server" 2>/dev/null
for ((i = 0; i < 100; i++)); do kill -0 "$shown" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$shown" 2>/dev/null
check "the program ends once its display has gone" $?
finish
