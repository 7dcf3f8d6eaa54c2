#!/usr/bin/env bash
# formsdemo typing into fields through the window system's keys: a click puts the cursor
# in field 20, Ctrl+K cuts the end of "hello world" and Ctrl+Y types it again at the row's
# start; Tab notifies the row and moves input to the real field 21, which refuses 12
# (outside 0 to 10) on Return and takes 7.
# Usage: fields_test.sh FORMSDEMO FIELDS_FRM
set -uo pipefail
demo=$1
form=$2
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"

cat >"$work/typing.txt" <<'SCRIPT'
1000 form click 30 25
+300 key hello world
+300 key \<Home>\<Right>\<Right>\<Right>\<Right>\<Right>\<ctrl+k>\<Home>\<ctrl+y>\t
+300 key 12\r
+300 form click 30 65
+300 key 7\t
+500 end
SCRIPT
(cd "$work" && timeout 30 "$demo" "$form" --script typing.txt >out.txt 2>err.txt)
check "the script's end gives status 0" $?
cat >"$work/expected.txt" <<'OUT'
notify label=20 value=0
text label=20 text= worldhello
notify label=21 value=0
text label=21 text=7
OUT
grep -v '^event ' "$work/out.txt" | diff -u "$work/expected.txt" -
check "Tab notifies each field's row as typed; 12 is refused and notifies nothing" $?
finish
