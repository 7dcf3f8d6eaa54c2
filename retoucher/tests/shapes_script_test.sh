#!/usr/bin/env bash
# The shape tools as a process under input scripts: a cut by block shown in its own window
# against the documented cut (rows sampled at their centres, the buffer 16 wide), a keyed
# paste that marks its image modified and writes only inside its rectangle, text placed at
# a point, menu choices made while a cut waits for its second corner, which wait until
# the cut has ended, and the tools' colour mixer buttons filling their fields (run under
# AddressSanitizer in the sanitizer tree).
# Usage: shapes_script_test.sh RETOUCHER_SCRIPT
set -uo pipefail
driver=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA RETOUCHER
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1

run() {
  local name=$1 text=$2
  shift 2
  printf '%b' "$text" >"$name.txt"
  "$driver" "$name.txt" -- "$@" >"$name.out" 2>"$name.err"
  status=$?
}

# A 40 x 30 colour image (red 6x, green 8y, blue 100) and the cut of the block from pixel
# (10, 5) to (19, 14): the block's edges run through the pixel centres, so rows 5 to 13 and
# columns 10 to 19 are inside; the buffer is 16 wide and 10 high, the rest 0.
/usr/bin/python3 - <<'PY' || { echo "FAILED: the test images"; exit 1; }
w, h = 40, 30
px = lambda x, y: bytes([x * 6, y * 8, 100])
open("colour.ppm", "wb").write(b"P6\n40 30\n255\n" + b"".join(px(x, y) for y in range(h) for x in range(w)))
cut = b"".join(px(10 + i, 5 + j) if i <= 9 and j <= 8 else bytes(3) for j in range(10) for i in range(16))
open("cut_want.ppm", "wb").write(b"P6\n16 10\n255\n" + cut)
PY

cut_block='+300 command cut\n+300 item 6\n+300 item 4\n+300 pixel point 10 5\n'
run cut "$cut_block+300 pixel point 19 14\n+300 command display_cut\n+300 bands cut.ppm\n+300 state\n" colour.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/compare -metric AE cut.ppm cut_want.ppm null: 2>&1)" = 0 ] &&
  grep -q "^window 2 " cut.out
check "a cut by block shows the documented cut in its own window" $?

# Cut Mask with the background (72, 40, 100), the source pixel (12, 5): only cut pixel
# (2, 0) leaves the cut; undo brings it back.
/usr/bin/python3 - <<'PY' || { echo "FAILED: the cut mask model"; exit 1; }
d = bytearray(open("cut_want.ppm", "rb").read())
d[len(d) - 16 * 10 * 3 + 2 * 3:len(d) - 16 * 10 * 3 + 3 * 3] = bytes(3)
open("mask_want.ppm", "wb").write(bytes(d))
PY
run mask "$cut_block+300 pixel point 19 14\n+300 command display_cut\n+300 command cut_bgcolor\n+300 item 7\n+300 key \\\\b\\\\b\\\\b\\\\b72\\\\r\n+300 key \\\\b\\\\b\\\\b\\\\b40\\\\r\n+300 key \\\\b\\\\b\\\\b\\\\b100\\\\r\n+300 item 4\n+300 bands masked.ppm\n+300 command undo\n+300 bands unmasked.ppm\n" colour.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/compare -metric AE masked.ppm mask_want.ppm null: 2>&1)" = 0 ] &&
  [ "$(/usr/bin/compare -metric AE unmasked.ppm cut_want.ppm null: 2>&1)" = 0 ]
check "Cut Mask takes the background pixel out of the cut, and undo puts it back" $?

# Re-Read and Transpose chosen while the cut waits for its second corner run once it ended.
run held "$cut_block+300 menu 40007\n+300 menu 40033\n+300 pixel point 19 14\n+300 command display_cut\n+300 bands held.ppm\n" colour.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/compare -metric AE held.ppm cut_want.ppm null: 2>&1)" = 0 ] &&
  ! grep -q "AddressSanitizer" held.err
check "menu choices made while a cut waits for a point wait until it ended" $?

# A keyed paste at (2, 3): the image is modified, and nothing changes outside the paste
# buffer's 17 x 11 rectangle from there.
run paste "$cut_block+300 pixel point 19 14\n+300 command paste\n+300 item 16\n+300 item 19\n+300 key 2\\\\r\n+300 key 3\\\\r\n+300 item 4\n+300 item 3\n+300 state\n+300 bands pasted.ppm\n" colour.ppm
outside=$(/usr/bin/python3 - <<'PY'
def load(p):
    d = open(p, "rb").read()
    parts = d.split(b"\n", 3)
    return parts[3]
a, b = load("colour.ppm"), load("pasted.ppm")
inside = outside = 0
for y in range(30):
    for x in range(40):
        i = (y * 40 + x) * 3
        if a[i:i + 3] != b[i:i + 3]:
            if 2 <= x < 19 and 3 <= y < 14:
                inside += 1
            else:
                outside += 1
print(outside if inside else -1)
PY
)
[ "$status" -eq 0 ] && grep -q "^window 1 modified 1" paste.out && [ "$outside" = 0 ]
check "a keyed paste marks its image modified and writes inside its rectangle ($outside outside)" $?

# Place Graphics: a filled white block from pixel (3, 5) to (12, 10), accepted: the mask
# fills rows 5 to 9 and the outline draws row 10 too, columns 3 to 12.
/usr/bin/python3 - <<'PY' || { echo "FAILED: the block model"; exit 1; }
px = lambda x, y: b"\xff\xff\xff" if 3 <= x <= 12 and 5 <= y <= 10 else bytes([x * 6, y * 8, 100])
open("block_want.ppm", "wb").write(b"P6\n40 30\n255\n" + b"".join(px(x, y) for y in range(30) for x in range(40)))
PY
run block '+300 command graphics\n+300 item 15\n+300 item 25\n+300 pixel point 3 5\n+300 pixel point 12 10\n+300 pixel point 20 20\n+300 item 3\n+300 state\n+300 bands block.ppm\n' colour.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/compare -metric AE block.ppm block_want.ppm null: 2>&1)" = 0 ] &&
  grep -q "^window 1 modified 1" block.out
check "a filled block of Place Graphics covers its rows from the mask and its last row from the outline" $?

# Keyed with an empty y field: the placement is dynamic, at the point then given.
run dynamic "$cut_block+300 pixel point 19 14\n+300 command paste\n+300 item 16\n+300 item 19\n+300 key 2\\\\r\n+300 item 4\n+300 pixel point 25 20\n+300 reset\n+300 item 3\n+300 bands dynamic.ppm\n" colour.ppm
where=$(/usr/bin/python3 -c "
a=open('colour.ppm','rb').read().split(b'\n',3)[3]; b=open('dynamic.ppm','rb').read().split(b'\n',3)[3]
c=[(i%40,i//40) for i in range(1200) if a[i*3:i*3+3]!=b[i*3:i*3+3]]
print(min(x for x,y in c), min(y for x,y in c)) if c else print('none')")
# (The paste buffer is one pixel larger than the cut, centred on it: its first column and
# row may stay outside the mask.)
[ "$status" -eq 0 ] && case "$where" in "25 20" | "26 20" | "25 21" | "26 21") true ;; *) false ;; esac
check "a keyed paste without a y value places at the point given instead (first change at $where)" $?

# A polygon of one point has a one-pixel box: it is dropped without "Accept or reject".
run point '+300 command graphics\n+300 item 26\n+300 pixel point 5 5\n+300 reset\n+300 state\n+300 item 3\n+300 state\n+300 bands point.ppm\n' colour.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/compare -metric AE point.ppm colour.ppm null: 2>&1)" = 0 ] &&
  [ "$(grep -c '^panel Place Graphics' point.out)" = 1 ] && grep -q "^window 1 modified 0" point.out
check "a one-point polygon places nothing and the panel comes back at once" $?

# Text typed as a keyin and placed at a point: white pixels appear right of the point.
run text '+300 command place_text\n+300 keyin H\n+300 pixel point 5 25\n+300 reset\n+300 state\n+300 bands text.ppm\n' colour.ppm
white=$(/usr/bin/python3 -c "
d=open('text.ppm','rb').read().split(b'\n',3)[3]
print(sum(1 for y in range(30) for x in range(40) if d[(y*40+x)*3:(y*40+x)*3+3]==b'\xff\xff\xff' and 5<=x<30 and y<=25))")
[ "$status" -eq 0 ] && grep -q "^window 1 modified 1" text.out && [ "$white" -gt 20 ]
check "place_text writes the typed string at the point ($white white pixels)" $?
# Text Setup: height 64 and "alias", then PLACE TEXT: the letter is taller, and every
# pixel it changes takes the text colour itself.
run setup '+300 command text_setup\n+300 item 11\n+300 key \\b\\b\\b\\b\\b\\b\\b\\b64\\r\n+300 item 50\n+300 item 49\n+300 keyin H\n+300 pixel point 2 29\n+300 reset\n+300 state\n+300 bands setup.ppm\n' colour.ppm
counts=$(/usr/bin/python3 -c "
a=open('colour.ppm','rb').read().split(b'\n',3)[3]; b=open('setup.ppm','rb').read().split(b'\n',3)[3]
px=lambda d,i: d[i*3:i*3+3]
changed=[i for i in range(1200) if px(a,i)!=px(b,i)]
rows=len(set(i//40 for i in changed))
print(rows, sum(1 for i in changed if px(b,i)!=b'\xff\xff\xff'))")
[ "$status" -eq 0 ] && [ "${counts% *}" -ge 28 ] && [ "${counts#* }" = 0 ]
check "Text Setup's height and alias reach place_text (rows and off-colour pixels: $counts)" $?

# Hue Replacement from red to the green picked from the image, tolerance 5 %: the
# documented pixels.
printf 'P6\n4 1\n255\n\310\062\062\310\170\062\200\200\200\000\377\000' >hues.ppm
printf 'P6\n4 1\n255\n\061\307\061\310\170\062\200\200\200\000\377\000' >hues_want.ppm
run hue '+300 command hue_repl\n+300 item 30\n+300 pixel point 3 0\n+300 item 4\n+300 state\n+300 bands hue.ppm\n' hues.ppm
[ "$status" -eq 0 ] && cmp -s <(tail -c 12 hue.ppm) <(tail -c 12 hues_want.ppm) && grep -q "^window 1 modified 1" hue.out
check "Hue Replacement turns (200, 50, 50) into (49, 199, 49) and keeps (200, 120, 50) and grey" $?
# Tint of a square working area toward the colour of pixel (39, 0), (234, 0, 100), picked
# through the mixer's "Select from image" (item 5), at the amount 50 % twice in one command:
# each masked value becomes trunc(C x 0.5) + trunc(old x 0.5), the rest stays; one undo takes
# both back. The mixer's Cancel (item 3) ends the command.
/usr/bin/python3 - <<'PY' || { echo "FAILED: the tint models"; exit 1; }
w, h = 40, 30
px = lambda x, y: [x * 6, y * 8, 100]
C = px(39, 0)
def tinted(x, y):
    v = px(x, y)
    if 5 <= x <= 15 and 5 <= y <= 14:
        for _ in range(TIMES):
            v = [int(c * 0.5) + int(o * 0.5) for c, o in zip(C, v)]
    return bytes(v)
for TIMES, name in ((2, "tint_want.ppm"), (1, "tint_once.ppm")):
    open(name, "wb").write(b"P6\n40 30\n255\n" + b"".join(tinted(x, y) for y in range(h) for x in range(w)))
C, TIMES = [255, 0, 0], 1
open("tint_red.ppm", "wb").write(b"P6\n40 30\n255\n" + b"".join(tinted(x, y) for y in range(h) for x in range(w)))
PY
area='+300 command tint\n+300 pixel point 5 5\n+300 pixel point 15 5\n+300 pixel point 15 15\n+300 pixel point 5 15\n+300 reset\n+300 reset\n'
again='+300 item 5\n+300 pixel point 39 0\n+300 item 4\n'
run tint "$area$again$again+300 item 3\n+300 state\n+300 bands tinted.ppm\n+300 command undo\n+300 bands untinted.ppm\n" colour.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/compare -metric AE tinted.ppm tint_want.ppm null: 2>&1)" = 0 ] &&
  [ "$(/usr/bin/compare -metric AE untinted.ppm colour.ppm null: 2>&1)" = 0 ] && grep -q "^window 1 modified 1" tint.out
check "two tints of one working area blend the masked pixels twice and undo as one" $?

# The same area toward (255, 0, 0) typed into the mixer's fields and accepted.
mixed='+300 item 8\n+300 key \\b\\b\\b\\b255\\r\n+300 item 10\n+300 key \\b\\b\\b\\b0\\r\n+300 item 12\n+300 key \\b\\b\\b\\b0\\r\n+300 item 4\n+300 item 4\n'
run tint_mixed "$area$mixed+300 item 3\n+300 bands tint_mixed.ppm\n" colour.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/compare -metric AE tint_mixed.ppm tint_red.ppm null: 2>&1)" = 0 ]
check "a colour mixed and accepted tints the working area toward it" $?

# A tint whose working area is left without a shape ends: the last tint's mask is not used.
run tint_none "$area$again+300 item 3\n+300 command tint\n+300 reset\n+300 pixel point 39 0\n+300 state\n+300 bands tint_none.ppm\n" colour.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/compare -metric AE tint_none.ppm tint_once.ppm null: 2>&1)" = 0 ] &&
  grep -qx "panel none" tint_none.out
check "a tint without a working area ends without taking the last one's" $?

# The "mix color" and "mix hue" buttons: the mixer starts from the panel's fields; a colour
# typed there and accepted fills them, a later mix cancelled keeps them. The hue tools ask
# for a pure hue: (200, 100, 50) less its grey is (150, 50, 0), times 16384 / 150 = 109 is
# (16350, 5450, 0), scaled to 255 and rounded (254, 85, 0).
bs='\\b\\b\\b\\b'
typed="+300 item 8\n+300 key ${bs}200\\\\r\n+300 item 10\n+300 key ${bs}100\\\\r\n+300 item 12\n+300 key ${bs}50\\\\r\n"
while read -r name before command mix red green blue want; do
  [ "$before" = - ] && before='' || before="$cut_block+300 pixel point 19 14\n+300 command display_cut\n"
  run "mix_$name" "$before+300 command $command\n+300 item $mix\n$typed+300 item 4\n+300 texts\n+300 item $mix\n+300 item 8\n+300 key ${bs}7\\\\r\n+300 item 3\n+300 texts\n+300 state\n+300 item 3\n+300 state\n" colour.ppm
  got() { grep "^text $1 " "mix_$name.out" | cut -d' ' -f3 | tr '\n' ' '; }
  twice=''
  for v in ${want//_/ }; do twice+="$v $v "; done
  [ "$status" -eq 0 ] && [ "$(got "$red")$(got "$green")$(got "$blue")" = "$twice" ] &&
    [ "$(grep -c '^panel ' "mix_$name.out")" = 2 ] && ! grep -q '^panel Mix\|^panel Select' "mix_$name.out"
  check "$command: the mixer's accepted colour fills fields $red $green $blue with ($want), a cancel keeps them" $?
done <<'CASES'
cut_mask cut cut_bgcolor 14 7 9 11 200_100_50
graphics - graphics 14 7 9 11 200_100_50
text - text_setup 31 24 26 28 200_100_50
shadow - text_setup 48 41 43 45 200_100_50
hue_old - mod_pixel_hue 14 7 9 11 254_85_0
hue_new - mod_pixel_hue 31 24 26 28 254_85_0
replace - hue_repl 14 7 9 11 254_85_0
CASES
finish
