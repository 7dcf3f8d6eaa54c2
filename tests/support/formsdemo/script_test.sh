#!/usr/bin/env bash
# formsdemo driven by input scripts: presses on a gauge (a type without an input step)
# notify its label and value, a press on a disabled button and on a rectangle of 3-D style
# 1 notify nothing, the right button reaches no gadget; a form that does not load prints
# its status; a 200 x 100 form placed centred on the 1024 x 768 screen goes to 412, 334.
# Usage: script_test.sh FORMSDEMO FORM_FILE_PY
set -uo pipefail
demo=$1
writer=$2
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"
/usr/bin/python3 "$writer" "$work/forms" || { echo "FAILED: the fixtures"; exit 1; }

# The demo form (docs/forms.md "formsdemo"): gauge 12 (value 3) at 10,10-60,30, disabled
# button 13 at 70,10-120,30, button 14 at 130,10-180,30, rectangle 15 (style 1) at 10,50.
cat >"$work/presses.txt" <<'SCRIPT'
1000 form click 30 20
2000 form press 30 20
2500 form release 30 20
3000 form click 90 20
4000 form click 30 70
5000 form click 150 20 right
6000 form click 150 20
7000 end
SCRIPT
(cd "$work" && timeout 30 "$demo" forms/demo.frm --script presses.txt >out.txt 2>err.txt)
check "the script's end gives status 0" $?
[ "$(grep -c '^notify label=12 value=3$' "$work/out.txt")" -eq 2 ]
check "a click and a press-release on the gauge each notify label 12, value 3" $?
! grep -q 'label=13\|label=15' "$work/out.txt"
check "the disabled button and the style-1 rectangle are not hit" $?
[ "$(grep -c '^notify label=14 ' "$work/out.txt")" -eq 1 ]
check "the right button runs no gadget, the left one does" $?
grep -qx 'event code=3' "$work/out.txt"
check "the painted form reports window event 3" $?

printf '1000 start 12\n1500 form click 30 20\n2000 end\n' >"$work/start.txt"
(cd "$work" && timeout 30 "$demo" forms/demo.frm --script start.txt >out.txt 2>err.txt)
check "start on a gauge (no input) is taken" $?
grep -qx 'notify label=12 value=3' "$work/out.txt"
check "the program goes on after the start request" $?

printf '1000 start 99\n' >"$work/nogadget.txt"
(cd "$work" && timeout 30 "$demo" forms/demo.frm --script nogadget.txt >out.txt 2>err.txt)
[ $? -eq 3 ]
check "start on a label no gadget has ends the run with status 3" $?

(cd "$work" && timeout 30 "$demo" forms/magic_case.frm >out.txt 2>err.txt)
[ $? -eq 1 ] && grep -qx 'load status=15' "$work/out.txt"
check "a file that is not a form file prints load status=15 and ends with 1" $?

printf '1000 end\n' >"$work/end.txt"
(cd "$work" && timeout 30 "$demo" forms/empty_form.frm --place 0x20 --script end.txt >out.txt 2>err.txt)
grep -qx 'location 412 334' "$work/out.txt"
check "--place 0x20 centres a 200 x 100 form at 412, 334" $?
finish
