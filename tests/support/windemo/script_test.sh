#!/usr/bin/env bash
# The demonstration driven by an input script from its first message loop, with a display
# present (SDL's dummy driver): no presenter opens, a scripted click reaches the back
# window at its client point, a +0 dump shows the mark it drew, and the program ends after
# the last line with status 0 though neither --frames nor --timeout was given.
# Usage: script_test.sh WINDEMO
set -uo pipefail
demo=$(readlink -f "$1")
. "$(dirname "$0")/../checks.sh"
need_tools "python3 (scripts/install-deps.sh)" /usr/bin/python3
cd "$work" || exit 1
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$demo" --frames 1 >layout.txt 2>&1
read -r _ _ _ cx cy _ _ < <(grep '^window back client' layout.txt)
printf '100 click %d %d\n+0 dump shot.ppm\n' $((cx + 30)) $((cy + 30)) >script.txt
SDL_VIDEODRIVER=dummy ORVANTA_INPUT_SCRIPT=script.txt timeout 20 "$demo" >out.txt 2>&1
status=$?
[ $status -eq 0 ] && grep -qx "presenter off" out.txt && grep -qx "WM_LBUTTONDOWN 30 30" out.txt
check "scripted: no presenter, the click at 30, 30 of the back window, status 0 ($status)" $?
mark=$(pixel shot.ppm $((cx + 30)) $((cy + 30)))
[ "$mark" = "255 0 0" ]
check "the dump shows the red mark where the click landed ($mark)" $?
finish
