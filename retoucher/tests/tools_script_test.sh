#!/usr/bin/env bash
# retoucher's tools as a process, headless under input scripts: the defaults file's
# Warnings on standard error, the Histogram commands' band maps against numpy models of
# their formulas (levels_model.py), their band and level questions, and recursion; the
# blur brush against a model of its steps, and the colour mixer typed into and drawn.
# Usage: tools_script_test.sh RETOUCHER_SCRIPT
set -uo pipefail
driver=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA RETOUCHER
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1
model() { /usr/bin/python3 "$here/levels_model.py" "$@"; }

# run NAME SCRIPT-TEXT [--depth N] [editor arguments]: output in NAME.out, NAME.err,
# status in $status.
run() {
  local name=$1 text=$2 depth=24
  shift 2
  if [ "${1:-}" = --depth ]; then depth=$2; shift 2; fi
  printf '%b' "$text" >"$name.txt"
  "$driver" --depth "$depth" "$name.txt" -- "$@" >"$name.out" 2>"$name.err"
  status=$?
}

# Test images: a grey one of a hump of levels, a colour one whose bands differ.
/usr/bin/python3 - <<'EOF' || { echo "FAILED: the test images"; exit 1; }
import numpy as np
rng = np.random.default_rng(5)
g = rng.normal(110, 25, (30, 40)).clip(0, 255).astype(np.uint8)
open("grey.pgm", "wb").write(b"P5 40 30 255\n" + g.tobytes())
c = np.stack([rng.normal(m, s, (24, 32)).clip(0, 255) for m, s in ((90, 20), (160, 30), (60, 10))], axis=2)
open("colour.ppm", "wb").write(b"P6 32 24 255\n" + c.astype(np.uint8).tobytes())
EOF
identity=$(seq 0 255 | tr '\n' ' ' | sed 's/ $//')

# The defaults file: each bad line a Warning on standard error, the rest read.
printf 'misc:gamma=2\n\nwindow: overview=maybe\nmisc:undo=off\n' >bad.def
run defaults '+0 menu 40005\n' -d bad.def grey.pgm
# Each Warning: the line number, the line as read and the code's message, a line each.
[ "$status" -eq 0 ] &&
  [ "$(grep -A2 "error on line 1 of defaults file" defaults.err | tail -2)" = "$(printf '  misc:gamma=2\n  expected floating point value')" ] &&
  [ "$(grep -A2 "error on line 3 of defaults file" defaults.err | tail -2)" = "$(printf '  window: overview=maybe\n  expected ON/OFF switch')" ] &&
  [ "$(grep -c "error on line" defaults.err)" -eq 2 ]
check "the defaults file's bad lines give their Warnings on standard error" $?

# Stretches and scales of a grey image (no band question) equal the models.
while read -r name keyins op; do
  text="+100 command $name\n"
  for k in ${keyins//,/ }; do [ "$k" = - ] || text+="+100 keyin $k\n"; done
  run "$name" "$text+0 maps\n+0 state\n" grey.pgm
  [ "$status" -eq 0 ] && [ "$(grep '^map r' "$name.out")" = "$(model grey.pgm $op | grep '^map r')" ] &&
    grep -q "^window 1 modified 1" "$name.out"
  check "$name of a grey image equals the model of $op" $?
done <<'CASES'
stretch_hist_1percent - stretch_percent 1
stretch_hist_2percent - stretch_percent 2
stretch_full_hist - stretch_full
scale_hist 2.0,128 scale 2.0 128
scale_hist 0.5,0 scale 0.5 0
shift_hist 300 shift 300
shift_hist -300 shift -300
CASES
# (The keyins of a case are separated by commas in its table.)

# Scale 2.0 about 128 maps 100 to 72 and 200 to 255; 0.5 about 0 maps 101 to 50.
run scale2 '+100 command scale_hist\n+100 keyin 2.0\n+100 keyin 128\n+0 maps\n' grey.pgm
read -ra m <<<"$(grep '^map r' scale2.out)"
[ "${m[102]}" = 72 ] && [ "${m[202]}" = 255 ]
check "scale 2.0 about 128: 100 to 72, 200 to 255" $?

# A colour image asks for the band: red by keyin, then a reset ends the passes; the other
# bands keep their maps.
run colour '+100 command stretch_hist_2percent\n+100 keyin r\n+100 reset\n+0 maps\n' colour.ppm
[ "$status" -eq 0 ] && [ "$(grep '^map r' colour.out)" = "$(model colour.ppm stretch_percent 2 | grep '^map r')" ] &&
  [ "$(grep '^map g' colour.out)" = "map g $identity" ] && [ "$(grep '^map b' colour.out)" = "map b $identity" ]
check "a 2% stretch of the red band changes only its map, as the model" $?
run all '+100 command stretch_hist_1percent\n+100 keyin a\n+0 maps\n' colour.ppm
[ "$status" -eq 0 ] && [ "$(grep '^map' all.out)" = "$(model colour.ppm stretch_percent 1)" ]
check "a 1% stretch of all bands equals the model on each" $?

# Recursion off: the stretch starts from the unmapped data, and a cancel puts the shifted
# maps back.
shifted=$(seq 0 255 | awk '{ v = $1 + 17; if (v > 255) v = 255; printf("%s%d", (NR > 1 ? " " : ""), v) }')
run recursion '+100 command shift_hist\n+100 keyin a\n+100 keyin 17\n+100 command disable_recursion\n+100 command stretch_full_hist\n+100 reset\n+0 maps\n' colour.ppm
[ "$status" -eq 0 ] && [ "$(grep -c "^map [rgb] $shifted\$" recursion.out)" -eq 3 ]
check "with recursion off a cancelled stretch restores the maps" $?

# The display rotation: at zoom 1 a quarter turn counter-clockwise shows pamflip -r90 of
# the image through the gamma table (display_golden.py's rules on the turned image). The
# image is as tall as the window is wide and of even width, so that the turned image's
# centre and fit (zoom 1) are the window's.
probe_w=$( "$driver" <(printf '+1 command debug_window\n+1 menu 40005\n') -- grey.pgm 2>/dev/null |
  sed -n 's/^    window size(x,y)=\([0-9]*\),.*/\1/p')
/usr/bin/python3 - "$probe_w" <<'EOF2'
import sys
w, h = 100, int(sys.argv[1])
data = bytearray()
for y in range(h):
    for x in range(w):
        data += bytes([(x * 37) % 256, (y * 23) % 256, ((x + y) * 11) % 256])
open("tall.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + data)
EOF2
run rotate '+100 command zoom_out_full\n+100 command set_xform_mtx\n+100 keyin 90\n+1 command debug_window\n+1 dump rotate.ppm\n+1 menu 40005\n' tall.ppm
pamflip -r90 tall.ppm >turned.ppm
size=$(sed -n 's/^    window size(x,y)=\([0-9]*\),\([0-9]*\)$/\1 \2/p' rotate.out)
# shellcheck disable=SC2086
diff=$(/usr/bin/python3 "$here/display_golden.py" turned.ppm rotate.ppm $size 2.2 rotate.golden.ppm)
[ "$status" -eq 0 ] && [ "$diff" = 0 ] && grep -qx "    zoom=1.000000" rotate.out
check "a 90-degree display rotation at zoom 1 shows pamflip -r90 through the gamma ($diff pixels differ)" $?

# Colour bands off (an 8-bit colour table): one band always stays on; planes: nine planes
# on an 8-plane screen does nothing, eight planes mixes the grey ramp in.
run bandoff '+100 command band_off\n+100 keyin b\n+100 keyin r\n+100 command band_off\n+100 command nine_planes\n+100 command debug_display_mode\n+100 command eight_planes\n+100 command debug_display_mode\n+1 menu 40005\n' --depth 8 colour.ppm
modes=$(grep "^display_mode" bandoff.out | tr '\n' ' ')
[ "$status" -eq 0 ] && [ "$modes" = "display_mode: 293 display_mode: 297 " ]
check "band_off leaves green alone and stops; nine_planes on 8 planes does nothing, eight_planes mixes ($modes)" $?

# Mono: red to mono on a grey display does nothing; green to mono shows the green band
# alone and back to colour restores the window's bands.
run mono '+100 command red_to_mono\n+100 command debug_window\n+1 menu 40005\n' grey.pgm
run mono2 '+100 command green_to_mono\n+100 command debug_window\n+100 command mono_to_color\n+100 command debug_window\n+1 menu 40005\n' colour.ppm
bands_lines=$(grep "rgb band numbers" mono2.out | tr -s ' ' | tr '\n' ',')
[ "$status" -eq 0 ] && grep -q "rgb band numbers 0 0 0" mono.out &&
  [ "$bands_lines" = " rgb band numbers 1 0 2, rgb band numbers 0 1 2," ]
check "mono bands swap into the red slot and back ($bands_lines)" $?

# The colour brush paints while the data button is held (Return paints, Escape leaves its
# panel); Open chosen mid-stroke waits until the brush has ended (its save question then
# cancelled), and undo takes the stroke back.
/usr/bin/python3 -c "open('flat.ppm', 'wb').write(b'P6\\n32 24\\n255\\n' + bytes([10, 20, 30]) * (32 * 24))"
run brush '+100 command mod_pixel_color\n+300 key \\r\n+300 pixel press 10 10\n+100 pixel move 12 10\n+100 menu 40000\n+100 pixel release 12 10\n+100 bands painted.ppm\n+100 state\n+100 reset\n+300 key \\e\n+300 key \\e\n+300 command undo\n+300 bands undone.ppm\n' flat.ppm
/usr/bin/python3 - <<'EOF2'
import sys
def pixels(path):
    return open(path, "rb").read().split(b"\n", 3)[3]
p, u = pixels("painted.ppm"), pixels("undone.ppm")
red = [(i % 32, i // 32) for i in range(32 * 24) if p[3 * i:3 * i + 3] == b"\xff\x00\x00"]
rest = all(p[3 * i:3 * i + 3] == bytes([10, 20, 30]) for i in range(32 * 24) if (i % 32, i // 32) not in red)
sys.exit(0 if red == [(10, 10), (12, 10)] and rest and u == bytes([10, 20, 30]) * (32 * 24) else 1)
EOF2
[ $? -eq 0 ] && [ "$status" -eq 0 ] && grep -q "^panel none" brush.out && grep -q "Save changes to" brush.err
check "a brush stroke paints its pixels, Open waits for the brush to end, undo restores" $?

# Tune accepted at once (Return) without moving a point leaves the maps and the image as
# they were.
cp colour.ppm tune_in.ppm
run tune '+100 command tune\n+300 dump tune.ppm\n+300 key \\r\n+300 maps\n+100 state\n' tune_in.ppm
[ "$status" -eq 0 ] && [ "$(grep -c "^map [rgb] $identity\$" tune.out)" -eq 3 ] && grep -q "^window 1 modified 0" tune.out &&
  [ -s tune.ppm ]
check "an untouched Accept in Tune leaves the maps and the modified flag" $?

# Density slicing on an 8-bit colour table: six spectrum slices over the occupied levels
# 10..249 of a grey image, turned into three bands: a sliced level takes its slot's colour
# through the inverse of the grey image's gamma (1.6), here the reserved red, yellow, green
# and blue; the slots past the reserved colours show the colour table's colour.
/usr/bin/python3 - <<'EOF2' || { echo "FAILED: the slice image"; exit 1; }
import numpy as np
levels = np.arange(10, 250, dtype=np.uint8)
img = np.resize(levels, (12, 20))
open("ramp.pgm", "wb").write(b"P5 20 12 255\n" + img.tobytes())
gamma = 1.6
table = [int(255 * (v / 255) ** (1 / gamma) + 0.5) for v in range(256)]
inverse = [255] * 256
for i in range(256):
    inverse[table[i]] = i
inverse[0] = 0
for n in range(254, 0, -1):
    if inverse[n] == 255:
        inverse[n] = inverse[n + 1]
reserved = {8: (255, 0, 0), 4: (255, 255, 0), 9: (0, 255, 0), 10: (0, 0, 255)}
slots = [8, 4, 9, 15, 10, 16]
with open("slice_want.txt", "w") as out:
    for i, p in enumerate(img.ravel()):
        slot = slots[(int(p) - 10) // 40]
        if slot in reserved:
            print(i, *(inverse[c] for c in reserved[slot]), file=out)
EOF2
run slice '+100 command spectrum6_full\n+100 command density_slice_to_3_bands\n+0 state\n+0 bands slice.ppm\n' --depth 8 ramp.pgm
/usr/bin/python3 - <<'EOF2'
import sys
data = open("slice.ppm", "rb").read().split(b"\n", 3)
pixels = data[3]
ok = data[0] == b"P6" and data[1] == b"20 12"
for line in open("slice_want.txt"):
    i, r, g, b = map(int, line.split())
    ok = ok and tuple(pixels[3 * i:3 * i + 3]) == (r, g, b)
sys.exit(0 if ok else 1)
EOF2
[ $? -eq 0 ] && [ "$status" -eq 0 ] && [ "$(grep -c "^window [0-9]* modified 0 codes 0 0 0 size 20x12" slice.out)" -eq 2 ]
check "six spectrum slices of a grey image become three bands in the slices' colours" $?
# A binary band keeps packed bits, not a byte a pixel: it takes no slices, whether asked for
# by levels or turned on, and so makes no colour image of them.
convert -size 45x21 xc:white -fill black -draw 'rectangle 3,2 20,9' -type bilevel -compress group4 fax.tif ||
  { echo "FAILED: ImageMagick made no bilevel image"; exit 1; }
while read -r name script; do
  run "binary_$name" "$script+100 command density_slice_to_3_bands\n+0 state\n+0 fields\n" --depth 8 fax.tif
  [ "$status" -eq 0 ] && [ "$(grep -c '^window' "binary_$name.out")" -eq 1 ] &&
    grep -qx "field 2 No density slice defined for active window" "binary_$name.out"
  check "$name leaves a binary band without slices" $?
done <<'CASES'
spectrum6_clip +100 command spectrum6_clip\n+100 keyin 0\n+100 keyin 255\n
density_slice_on +100 command density_slice_on\n
CASES

# The equalisation's contrast and the asked percentage come from the value slider (item 8
# its field, item 4 accept); the maps equal the models.
while read -r name value op; do
  run "$name$value" "+100 command $name\n+300 item 8\n+300 key \\\\b\\\\b\\\\b\\\\b\\\\b\\\\b$value\\\\r\n+300 item 4\n+300 maps\n+100 state\n" grey.pgm
  [ "$status" -eq 0 ] && [ "$(grep '^map r' "$name$value.out")" = "$(model grey.pgm $op | grep '^map r')" ] &&
    grep -q "^window 1 modified 1" "$name$value.out"
  check "$name at $value on the slider equals the model of $op" $?
done <<'CASES'
equalize_full_hist 0 equalize 0
equalize_full_hist 0.5 equalize 0.5
equalize_full_hist 1 equalize 1
stretch_hist_other 5 stretch_percent 5
CASES

# The blur brush of size 3 pressed on one pixel of a spike: each pixel of the square, row
# by row, moves its neighbours that differ by more than 7 a sixteenth of the difference
# (rounded toward minus infinity), and itself the other way.
/usr/bin/python3 - <<'EOF2' || { echo "FAILED: the blur model"; exit 1; }
import numpy as np
img = np.full((12, 16), 60, dtype=np.int64)
img[5, 7], img[6, 8], img[4, 6] = 200, 10, 130
open("spike.pgm", "wb").write(b"P5 16 12 255\n" + img.astype(np.uint8).tobytes())
b = img.copy()
for y in range(6 - 1, 6 - 1 + 3):
    for x in range(7 - 1, 7 - 1 + 3):
        c, e = b[y, x], b[y, x]
        for dy, dx in ((-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)):
            ny, nx = y + dy, x + dx
            if 0 <= ny < 12 and 0 <= nx < 16:
                d = c - b[ny, nx]
                if d > 7 or d < -7:
                    b[ny, nx] += d >> 4
                    e -= d >> 4
        b[y, x] = e
open("blur_want.pgm", "wb").write(b"P5\n16 12\n255\n" + b.astype(np.uint8).tobytes())
EOF2
run blur '+100 command blurr\n+300 item 4\n+300 pixel press 7 6\n+100 pixel release 7 6\n+100 bands blurred.pgm\n+100 reset\n+300 item 3\n+100 state\n' spike.pgm
[ "$status" -eq 0 ] && cmp -s <(tail -c 192 blurred.pgm) <(tail -c 192 blur_want.pgm) && grep -q "^window 1 modified 1" blur.out
check "the blur brush blurs its 3 x 3 square around the pressed pixel as the model" $?

# The colour mixer from the colour brush: typed values (hexadecimal, above 255, and one
# that a level's 1/255 steps would lose) become the brush colour; the screen shows the
# swatch and the red, green, blue and hue bars as the layout and gradients give them.
run mixer '+100 command mod_pixel_color\n+300 item 13\n+300 dump mixer_red.ppm\n+300 item 8\n+300 key \\b\\b\\b\\b0x21\\r\n+300 item 10\n+300 key \\b\\b\\b\\b300\\r\n+300 item 12\n+300 key \\b\\b\\b\\b0x10\\r\n+300 dump mixer_typed.ppm\n+300 item 4\n+300 key \\r\n+300 pixel point 5 5\n+300 reset\n+300 key \\e\n+300 bands mixed.ppm\n' flat.ppm
golden_red=$(/usr/bin/python3 "$here/mixer_golden.py" mixer_red.ppm 255 0 0)
golden_typed=$(/usr/bin/python3 "$here/mixer_golden.py" mixer_typed.ppm 33 255 16)
[ "$status" -eq 0 ] && [ "$(/usr/bin/python3 -c "
d = open('mixed.ppm', 'rb').read().split(b'\n', 3)[3]
i = 5 * 32 + 5
print(*d[3 * i:3 * i + 3])")" = "33 255 16" ] && [ "$golden_red" = 0 ] && [ "$golden_typed" = 0 ]
check "the mixer's typed values paint (33, 255, 16); its bars as documented ($golden_red, $golden_typed pixels differ)" $?

# Without popups (-C) the mixer is a window of its own; the brush panel takes the keyboard
# again after it.
run mixer_plain '+300 command mod_pixel_color\n+300 item 13\n+300 item 8\n+300 key \\b\\b\\b\\b0x21\\r\n+300 item 4\n+300 key \\r\n+300 pixel point 5 5\n+300 reset\n+300 key \\e\n+300 bands mixed_plain.ppm\n' -C flat.ppm
[ "$status" -eq 0 ] && [ "$(/usr/bin/python3 -c "
d = open('mixed_plain.ppm', 'rb').read().split(b'\\n', 3)[3]
i = 5 * 32 + 5
print(*d[3 * i:3 * i + 3])")" = "33 0 0" ]
check "without popups the mixer's colour paints (33, 0, 0)" $?

finish
