#!/usr/bin/env bash
# formsdemo on the value gadgets' form: the step-toward-high button of a vertical scroll
# bar of 0..1000 held two seconds from the moment the bar takes the press steps once at
# once, once at the first expiry of the half-second timer and then once per 16 ms tick
# (1 + 94 steps); a slider drag reports values snapped to tens, and its linked text shows
# the value the slider ends at.
# Usage: values_test.sh FORMSDEMO VALUES_FRM
set -uo pipefail
demo=$1
form=$2
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"

# The press at 1000 is the bar's 211 ms later (the click interval), held 2000 ms more.
cat >"$work/hold.txt" <<'SCRIPT'
1000 form press 20 187
3211 form release 20 187
4000 end
SCRIPT
(cd "$work" && timeout 30 "$demo" "$form" --script hold.txt >out.txt 2>err.txt)
check "the script's end gives status 0" $?
[ "$(grep -c '^value label=20 ' "$work/out.txt")" -eq 95 ]
check "the held button steps 1 + 94 times" $?
grep -qx 'notify label=20 value=95' "$work/out.txt"
check "the bar notifies its value after 95 steps of 1" $?

cat >"$work/drag.txt" <<'SCRIPT'
1000 form press 60 30
1400 form move 120 30
1500 form move 170 30
1600 form move 230 30
1700 form move 289 30
1800 form release 289 30
2500 end
SCRIPT
(cd "$work" && timeout 30 "$demo" "$form" --script drag.txt >out.txt 2>err.txt)
check "the drag script's end gives status 0" $?
values=$(sed -n 's/^value label=21 value=//p' "$work/out.txt" | tr '\n' ' ')
[ -n "$values" ] && /usr/bin/python3 - "$values" <<'PY'
import sys
v = [float(x) for x in sys.argv[1].split()]
assert all(x % 10 == 0 for x in v), v
assert v == sorted(v) and len(set(v)) == len(v), v
assert v[-1] == 100, v
PY
check "the drag reports rising values snapped to tens, ending at 100" $?
grep -qx 'notify label=21 value=100' "$work/out.txt"
check "the slider notifies its last value" $?
grep -qx 'linked label=22 text=100' "$work/out.txt"
check "the linked text follows the slider" $?
finish
