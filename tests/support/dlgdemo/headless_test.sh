#!/usr/bin/env bash
# dlgdemo without a display: the kill question (style 0x124) prints its text and answers
# No at once; a template's controls lie where its dialog units put them, with positions
# worked out here from the progress dialog's table and the font's base units (7 by 13),
# for scanshade's and ray's resources.
# Usage: headless_test.sh DLGDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

for style in 0x124 292; do
  out=$("$demo" --message-box "Are you sure you want to kill the Scan Shade for a.tga?" \
        --caption "Kill Orvanta Scan Shade" --style "$style" 2>"$work/err.txt")
  [ "$out" = "answer 7" ]
  check "style $style answers No at once ($out)" $?
  grep -qx "Kill Orvanta Scan Shade: Are you sure you want to kill the Scan Shade for a.tga?" "$work/err.txt"
  check "style $style prints caption and text" $?
done
out=$("$demo" --message-box "No caption" 2>"$work/err.txt")
[ "$out" = "answer 1" ] && grep -qx "Error: No caption" "$work/err.txt"
check "a null caption reads Error and MB_OK answers OK" $?
"$demo" --message-box x --style 0xZZ >/dev/null 2>&1
[ $? -eq 2 ]
check "a bad style is refused" $?

for module in scanshade ray; do
"$demo" --template $module 102 --rects >"$work/rects.txt" 2>"$work/err.txt"
check "$module's template 102 lays out" $?
/usr/bin/python3 - "$work/rects.txt" <<'PY'
import sys
def muldiv(a, b, c):
    q, r = divmod(a * b, c)
    return q + (1 if 2 * r >= c else 0)
table = [(1004, 186, 6, 50, 14), (1007, 5, 10, 21, 8), (1008, 30, 10, 154, 8),
         (1012, 5, 25, 231, 13), (1010, 5, 47, 72, 8), (1001, 78, 44, 35, 13),
         (1011, 5, 63, 72, 8), (1000, 78, 59, 35, 13), (65535, 5, 76, 72, 8),
         (1006, 78, 74, 35, 13), (65535, 128, 47, 72, 8), (1003, 201, 44, 35, 13),
         (65535, 128, 63, 72, 8), (1002, 201, 59, 35, 13), (65535, 128, 76, 72, 8),
         (1009, 201, 74, 35, 13), (1014, 2, 94, 237, 64)]
want = ["base-units 7 13"] + ["control %d %d %d %d %d" % (i, muldiv(x, 7, 4), muldiv(y, 13, 8),
        muldiv(cx, 7, 4), muldiv(cy, 13, 8)) for i, x, y, cx, cy in table]
got = [l for l in open(sys.argv[1]).read().split("\n")[:-1] if not l.startswith("client-origin ")]
if got != want:
    print("\n".join("want %s / got %s" % p for p in zip(want, got)))
    sys.exit(1)
PY
check "$module: base units and the 17 controls in template order" $?
done
# The edits of the dump, where the dialog's client area lies on the screen, against the
# golden image written from their documented look (magenta: not an edit, not compared).
golden="$(dirname "$0")/../../../platform/win/tests/golden/edit_template102.ppm"
for depth in 8 24; do
  "$demo" --template scanshade 102 --rects --depth $depth --dump "$work/d$depth.ppm" >"$work/r$depth.txt" 2>&1 &&
    [ "$(head -c 2 "$work/d$depth.ppm")" = P6 ]
  check "a dump at $depth bits" $?
  /usr/bin/python3 - "$work/d$depth.ppm" "$golden" "$work/r$depth.txt" <<'PY'
import sys
def ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]
sw, sh, screen = ppm(sys.argv[1])
gw, gh, golden = ppm(sys.argv[2])
ox, oy = next(map(int, l.split()[1:]) for l in open(sys.argv[3]) if l.startswith("client-origin "))
bad = compared = 0
for y in range(gh):
    for x in range(gw):
        want = golden[3 * (y * gw + x):3 * (y * gw + x) + 3]
        if want == b"\xff\x00\xff":
            continue
        compared += 1
        i = 3 * ((oy + y) * sw + ox + x)
        if screen[i:i + 3] != want:
            if bad < 5:
                print("pixel %d,%d: want %s got %s" % (x, y, tuple(want), tuple(screen[i:i + 3])))
            bad += 1
sys.exit(1 if bad or not compared else 0)
PY
  check "template 102's edits at $depth bits match the golden image" $?
done
# The message log as the progress dialog fills it: scrolled by its line count less 7, so
# that with 10 lines (9 messages and the empty line after the last break) the fourth is
# at the top; past 31,999 characters lines are dropped.
for case in "9 10 3" "10 11 4" "6 7 0"; do
  set -- $case
  out=$("$demo" --template scanshade 102 --log "$1" | grep '^log ')
  [ "$(echo "$out" | cut -d' ' -f2-3)" = "$2 $3" ]
  check "the log after $1 messages: $2 lines, top line $3 ($out)" $?
done
out=$("$demo" --template scanshade 102 --log 3000 | grep '^log ')
read -r _ lines first length <<<"$out"
[ "$length" -le 31999 ] && [ "$length" -gt 31900 ] && [ "$first" -eq $((lines - 7)) ]
check "a full log keeps at most 31,999 characters and shows its last 7 lines ($out)" $?
"$demo" --template nowhere 102 --rects >/dev/null 2>&1
[ $? -eq 1 ]
check "an unknown module fails" $?
"$demo" --template ray 7 --rects >/dev/null 2>"$work/err.txt"
[ $? -eq 1 ] && grep -q "no dialog template #7" "$work/err.txt"
check "a template the module lacks fails" $?
finish
