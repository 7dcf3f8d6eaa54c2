#!/usr/bin/env bash
# The presenter's cursor, pointer rectangle and drop tests on a virtual X display, where
# SDL really makes the cursors (the dummy driver makes none). Skipped (77) when Xvfb
# is missing. Usage: xvfb_present_test.sh PLATFORM_WIN_SDL_TESTS
set -uo pipefail
tests=$1
command -v Xvfb >/dev/null 2>&1 || { echo "skipped: Xvfb is missing"; exit 77; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# -noreset: each test closes its display connection, and a server that resets when its last
# client goes would refuse the next test's for a moment.
exec "$(dirname "$0")/../../../../tests/support/virtual_display.sh" -s "-screen 0 1280x1024x24 -noreset" env SDL_VIDEODRIVER=x11 "$tests" \
  --gtest_filter='Present.*Cursor*:Present.AFrames*:Present.*Drop*:Present.TheCursor*'
