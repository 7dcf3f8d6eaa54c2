#!/usr/bin/env bash
# retoucher as a process, headless under input scripts: the display depth it takes from the
# screen (true colour at 24 bits, an 8-bit table below, -e on a true-colour screen), the
# fonts it loads by screen height (the large ones from 720 rows), a missing symbol file or
# font ending the start with its message and a failure status, and Exit from the menu
# ending the run with status 0; a bilevel fax file opening as a binary band that the 8-bit
# tools leave as it is.
# Usage: script_test.sh RETOUCHER_SCRIPT BUILD_DIR
set -uo pipefail
driver=$(realpath "$1")
build=$(realpath "$2")
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA RETOUCHER
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1

# run NAME [driver options] -- [editor arguments]: runs the script $work/NAME.txt; output
# in NAME.out, NAME.err, status in $status.
run() {
  local name=$1
  shift
  "$driver" "$@" >"$name.out" 2>"$name.err"
  status=$?
}

# Without an image the Read Image form opens first: the script cancels it.
printf '+300 item 3\n+300 command debug_display_mode\n+0 menu 40005\n' >mode.txt
# Depth, options, display_mode: TC on a true-colour screen, IFB on an 8-bit one, and -e
# turns a true-colour display into the 8-bit table.
while read -r depth opts want; do
  [ "$opts" = - ] && opts=
  run mode --depth "$depth" mode.txt -- $opts
  [ "$status" -eq 0 ] && grep -qx "display_mode: $want" mode.out
  check "display_mode $want at $depth bits ${opts:-without options}" $?
done <<'CASES'
24 - 7d2
8 - 793
24 -e 793
CASES
grep -qx "    TC" <(run mode --depth 24 mode.txt; cat mode.out)
check "the dump names the TC flag" $?

# The menu's Exit ends the editor with status 0 before the script's next line; without it
# that line runs.
printf '+0 menu 40005\n+100 state\n' >exit.txt
run exit exit.txt
[ "$status" -eq 0 ] && ! grep -q "panel none" exit.out
check "Exit from the menu ends the editor with status 0" $?
printf '+0 state\n' >state.txt
run state state.txt
[ "$status" -eq 0 ] && [ "$(cat state.out)" = "panel Read Image" ]
check "without an image no picture window is open and the Read Image form waits" $?

# The Read Image form lists the directory's raster files; the first entry picked and the
# accept button read it, its pixels ImageMagick's decode and its kind that of an LZW TIFF.
mkdir -p "$work/images" && cd "$work/images" || exit 1
convert -size 37x23 gradient:red-blue -depth 8 -compress lzw pic.tif && convert pic.tif want.ppm ||
  { echo "FAILED: ImageMagick made no test image"; exit 1; }
printf 'not an image\n' >notes.txt
# The list's first row lies 20 pixels into the list; the form sits at the caption height
# (18) of the screen window's drawing area, which starts below the caption and the menu.
list_x=$(( (11 + 40) * 3 / 2 )) list_y=$(( 36 + 18 + 130 * 3 / 2 + 10 ))
printf '+300 click %d %d\n+300 item 4\n+300 state\n+0 bands got.ppm\n' "$list_x" "$list_y" >open.txt
run open open.txt
[ "$status" -eq 0 ] && grep -qx "window 1 modified 0 codes 6 0 0 size 37x23 increment 1" open.out &&
  grep -qx "panel none" open.out && [ "$(/usr/bin/compare -metric AE got.ppm want.ppm null: 2>&1)" = 0 ]
check "an image picked in the Read Image form and accepted is read with its source kind" $?
# Typed into the fields, also in a plain window (-C): a name; an area whose corners are
# typed in hexadecimal and octal, in either order, the typing going on from x0 to y1.
convert want.ppm -crop 10x6+3+2 +repage area.ppm
while read -r name opts script want_file; do
  [ "$opts" = - ] && opts=
  printf '%b' "$script" >typed.txt
  rm -f got.ppm
  run typed typed.txt -- $opts
  [ "$status" -eq 0 ] && grep -q "^window 1 modified 0 codes 6 0 0" typed.out &&
    [ "$(/usr/bin/compare -metric AE got.ppm "$want_file" null: 2>&1)" = 0 ]
  check "the Read Image form reads $name" $?
done <<'CASES'
a-typed-name - +300\x20item\x207\n+300\x20key\x20pic.tif\\r\n+300\x20item\x204\n+300\x20state\n+0\x20bands\x20got.ppm\n want.ppm
a-typed-name-in-a-plain-window -C +300\x20item\x207\n+300\x20key\x20pic.tif\\r\n+300\x20item\x204\n+300\x20state\n+0\x20bands\x20got.ppm\n want.ppm
a-typed-area - +300\x20item\x207\n+300\x20key\x20pic.tif\\r\n+300\x20item\x2026\n+300\x20item\x2029\n+300\x20key\x200xc\\r\n+300\x20key\x2007\\r\n+300\x20key\x203\\r\n+300\x20key\x202\\r\n+300\x20item\x204\n+300\x20state\n+0\x20bands\x20got.ppm\n area.ppm
CASES
printf '+300 item 3\n+300 state\n' >cancel.txt
run cancel cancel.txt
[ "$status" -eq 0 ] && [ "$(cat cancel.out)" = "panel none" ]
check "cancel closes the Read Image form without reading" $?

# A file of a data type that no reader takes (a TIFF of red, green, blue and alpha: four
# bands) is named in field 2, typed into the Read Image form (which then shows again) or
# named on the command line (the form opens instead of a picture window).
convert -size 37x23 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel \
  -type TrueColorAlpha -depth 8 rgba.tif || { echo "FAILED: ImageMagick made no RGBA image"; exit 1; }
while read -r name script args; do
  printf '%b' "$script" >rgba.txt
  run rgba rgba.txt -- $args
  [ "$status" -eq 0 ] && [ "$(grep -c '^window' rgba.out)" = 0 ] && grep -qx "panel Read Image" rgba.out &&
    grep -qx "field 2 Unable to read file \(.*/\)\?rgba.tif: not an RGB, 8-bit grey or bilevel image" rgba.out
  check "a four-band TIFF $name is refused with a message" $?
done <<'CASES'
typed-into-the-form +300\x20item\x207\n+300\x20key\x20rgba.tif\\r\n+300\x20item\x204\n+300\x20state\n+0\x20fields\n
on-the-command-line +300\x20state\n+0\x20fields\n rgba.tif
CASES

# Screens smaller than the frames, caption and message strip: the editor starts, shows the
# image named on the command line in a picture window, and ends with status 0.
printf '+300 state\n+0 menu 40005\n' >tiny.txt
for size in 20x20 1x1; do
  run tiny --size "$size" tiny.txt -- pic.tif
  [ "$status" -eq 0 ] && grep -qx "window 1 modified 0 codes 0 0 0 size 37x23 increment 1" tiny.out
  check "a $size screen shows the image" $?
done

# Save As (Write Image) of the shown image: a name typed without an extension takes the
# chosen format's, the area is typed into its fields or dragged in the picture window and
# confirmed with a data point; the file holds the rectangle (ImageMagick's crop) in the
# chosen format, and the window takes it as its own file.
while read -r name script want_state want_compression; do
  printf '%b' "$script" >write.txt
  rm -f out.tga out.tif
  run write write.txt -- pic.tif
  out=$(ls out.tga out.tif 2>/dev/null)
  [ "$status" -eq 0 ] && grep -qx "$(printf "%b" "$want_state")" write.out && [ -n "$out" ] &&
    [ "$(/usr/bin/compare -metric AE "$out" area.ppm null: 2>&1)" = 0 ] &&
    [ "$(identify -format %C "$out")" = "$want_compression" ]
  check "Save As writes $name" $?
done <<'CASES'
a-typed-area-to-targa +300\x20menu\x2040002\n+300\x20item\x2025\n+300\x20item\x207\n+300\x20key\x20out\\r\n+300\x20item\x2034\n+300\x20item\x2037\n+300\x20key\x203\\r\n+300\x20key\x202\\r\n+300\x20key\x2012\\r\n+300\x20key\x207\\r\n+300\x20item\x204\n+300\x20state\n window\x201\x20modified\x200\x20codes\x209\x200\x200\x20size\x2037x23\x20increment\x201 None
a-dragged-area-to-LZW-TIFF +300\x20menu\x2040002\n+300\x20item\x2024\n+300\x20item\x2030\n+300\x20item\x207\n+300\x20key\x20out\\r\n+300\x20item\x2034\n+300\x20item\x2044\n+300\x20pixel\x20press\x2012\x207\n+300\x20pixel\x20move\x203\x202\n+300\x20pixel\x20release\x203\x202\n+300\x20pixel\x20point\x203\x202\n+300\x20item\x204\n+300\x20state\n window\x201\x20modified\x200\x20codes\x206\x200\x200\x20size\x2037x23\x20increment\x201 LZW
CASES

# Save As into a folder that does not exist writes nothing: the window stays modified and
# the message strip says why.
printf '+300 command invert\n+300 menu 40002\n+300 item 24\n+300 item 7\n+300 key nodir/out.tif\\r\n+300 item 4\n+300 state\n+0 fields\n' >nodir.txt
run nodir nodir.txt -- pic.tif
[ "$status" -eq 0 ] && grep -qx "window 1 modified 1 codes 0 0 0 size 37x23 increment 1" nodir.out &&
  grep -q "^field 2 failed to open file .*/nodir/out.tif" nodir.out && [ ! -e nodir ]
check "Save As into a missing folder keeps the window modified and shows the failure" $?

# Names longer than the image forms' fields once held are read and written whole: a
# decoy at the name cut to 127 characters is neither read nor written. A name longer than
# any path the system opens is refused, and the Read Image form shows again.
long=$(printf 'long%.0s' $(seq 50)).tif
decoy=$(printf '%s/%s' "$PWD" "$long" | cut -c1-127)
convert want.ppm -negate negative.ppm && cp negative.ppm "$decoy" && cp pic.tif "$long" ||
  { echo "FAILED: the long names"; exit 1; }
printf '+300 item 7\n+300 key %s\\r\n+300 item 4\n+300 state\n+0 bands got.ppm\n+0 command invert\n+0 menu 40002\n+300 item 24\n+300 item 7\n+300 key out-%s\\r\n+300 item 4\n+300 state\n' "$long" "$long" >long.txt
rm -f got.ppm
run long long.txt
[ "$status" -eq 0 ] && grep -qx "window 1 modified 0 codes 6 0 0 size 37x23 increment 1" long.out &&
  [ "$(/usr/bin/compare -metric AE got.ppm want.ppm null: 2>&1)" = 0 ] &&
  [ "$(grep -c '^window 1 modified 0 codes 7 0 0' long.out)" = 1 ] &&
  [ "$(/usr/bin/compare -metric AE "out-$long" negative.ppm null: 2>&1)" = 0 ] &&
  cmp -s "$decoy" negative.ppm
check "the Read and Write Image forms take a name of 200 characters whole" $?
printf '+300 item 7\n+300 key %s\\r\n+300 item 4\n+300 state\n+0 fields\n' "$(printf 'x%.0s' $(seq 4100))" >toolong.txt
run toolong toolong.txt
[ "$status" -eq 0 ] && [ "$(grep -c '^window' toolong.out)" = 0 ] && grep -qx "panel Read Image" toolong.out &&
  grep -qx "field 2 File name too long" toolong.out
check "a name longer than any path is refused and the Read Image form shows again" $?
# The same for names typed into the keyin field: read and written whole past the 79
# characters the line once held (a decoy waits at that cut); a longer line than any path
# is refused and the prompt asks again.
decoy79=$(printf '%s/%s' "$PWD" "$long" | cut -c1-79)
cp negative.ppm "$decoy79" || { echo "FAILED: the keyin decoy"; exit 1; }
# The file written (in the editor's own format) is read back by the editor.
printf '+300 item 3\n+300 command read_rgb\n+300 key %s\\r\n+300 state\n+0 bands got.ppm\n+0 command write_rgb\n+300 key %s\\r\n+300 pixel point 0 0\n+300 command read_rgb\n+300 key %s\\r\n+300 bands again.ppm\n' "$PWD/$long" "$PWD/keyin-$long" "$PWD/keyin-$long" >keyin_long.txt
rm -f got.ppm again.ppm
run keyin_long keyin_long.txt
[ "$status" -eq 0 ] && grep -qx "window 1 modified 0 codes 0 0 0 size 37x23 increment 1" keyin_long.out &&
  [ "$(/usr/bin/compare -metric AE got.ppm want.ppm null: 2>&1)" = 0 ] &&
  [ "$(/usr/bin/compare -metric AE again.ppm want.ppm null: 2>&1)" = 0 ] && cmp -s "$decoy79" negative.ppm
check "a keyin name of 200 characters is read and written whole" $?
printf '+300 item 3\n+300 command read_rgb\n+300 key %s\\r\n+300 state\n+0 fields\n' "$(printf 'x%.0s' $(seq 4100))" >keyin_toolong.txt
run keyin_toolong keyin_toolong.txt
[ "$status" -eq 0 ] && [ "$(grep -c '^window' keyin_toolong.out)" = 0 ] &&
  grep -qx "field 2 Keyin too long" keyin_toolong.out && grep -qx "field 3 Enter file name" keyin_toolong.out
check "a keyin line longer than any path is refused and the prompt asks again" $?

# Replace Band marks the window modified; once the red band of an image read from one file
# comes from another file, Save asks for a name (Write Image) instead of writing the whole
# image over that other file.
convert pic.tif -colorspace gray -type grayscale grey.tif && cp grey.tif grey_before.tif ||
  { echo "FAILED: ImageMagick made no grey image"; exit 1; }
printf '+300 item 7\n+300 key pic.tif\\r\n+300 item 4\n+300 menu 40003\n+300 item 7\n+300 key grey.tif\\r\n+300 item 4\n+300 state\n+300 command save_image\n+300 state\n' >replace.txt
run replace replace.txt
[ "$status" -eq 0 ] && grep -qx "window 1 modified 1 codes 0 0 0 size 37x23 increment 1" replace.out &&
  grep -qx "panel Write Image" replace.out && cmp -s grey.tif grey_before.tif
check "Replace Band marks the window modified and Save then asks for a name" $?
# An image read from three files is saved band by band to the bands' files: a band
# replaced from another file (red or green here) makes Save ask for a name instead of
# writing over that file. A green band replaced in an image of one file is saved with the
# image into the image's file.
for c in R G B; do
  convert pic.tif -channel $c -separate -type grayscale -compress none band${c}_before.tif ||
    { echo "FAILED: ImageMagick made no band files"; exit 1; }
done
three='+300 item 13\n+300 item 7\n+300 key bandR.tif\\r\n+300 key bandG.tif\\r\n+300 key bandB.tif\\r\n+300 item 4\n'
one='+300 item 7\n+300 key own.tif\\r\n+300 item 4\n'
while read -r name read field modified codes panel; do
  for f in grey bandR bandG bandB; do cp ${f}_before.tif $f.tif || exit 1; done
  cp pic.tif own.tif || exit 1
  printf "${!read}"'+300 menu 40003\n+300 item %d\n+300 key grey.tif\\r\n+300 item 4\n+300 command save_image\n+300 state\n' \
    "$field" >replace_band.txt
  run replace_band replace_band.txt
  [ "$status" -eq 0 ] && grep -qx "window 1 modified $modified codes ${codes//,/ } size 37x23 increment 1" replace_band.out &&
    grep -qx "panel ${panel//_/ }" replace_band.out && cmp -s grey.tif grey_before.tif &&
    cmp -s bandR.tif bandR_before.tif && cmp -s bandG.tif bandG_before.tif && cmp -s bandB.tif bandB_before.tif
  check "Save after replacing the $name" $?
done <<'CASES'
green-band-of-three-files three 9 1 0,0,0 Write_Image
red-band-of-three-files three 7 1 0,0,0 Write_Image
green-band-of-one-file one 9 0 6,0,0 none
CASES

# Replace Band while one band is shown alone as grey: each field still names the colour as
# read, so after Mono to color the replaced band is that colour's. Replacing the red band
# of an image of one file makes Save ask for a name, as in colour.
for c in R G B; do
  convert pic.tif -channel $c -separate -depth 8 mono_$c.pgm || { echo "FAILED: no band images"; exit 1; }
done
cp grey_before.tif grey.tif && convert grey.tif -depth 8 mono_new.pgm || { echo "FAILED: no grey band"; exit 1; }
while read -r name mono field codes red green blue; do
  cp pic.tif own.tif && convert "$red" "$green" "$blue" -combine mono_want.ppm || exit 1
  printf '+300 item 7\n+300 key own.tif\\r\n+300 item 4\n+300 command %s\n+300 menu 40003\n+300 item %d\n+300 key grey.tif\\r\n+300 item 4\n+300 command mono_to_color\n+300 state\n+0 bands got.ppm\n' \
    "$mono" "$field" >mono_replace.txt
  rm -f got.ppm
  run mono_replace mono_replace.txt
  [ "$status" -eq 0 ] && grep -qx "window 1 modified 1 codes ${codes//,/ } size 37x23 increment 1" mono_replace.out &&
    [ "$(/usr/bin/compare -metric AE got.ppm mono_want.ppm null: 2>&1)" = 0 ] && cmp -s grey.tif grey_before.tif
  check "Replace Band of the $name" $?
done <<'CASES'
green-band-shown-alone green_to_mono 9 6,0,0 mono_R.pgm mono_new.pgm mono_B.pgm
red-band-while-green-is-shown-alone green_to_mono 7 0,0,0 mono_new.pgm mono_G.pgm mono_B.pgm
blue-band-while-red-is-shown-alone red_to_mono 11 6,0,0 mono_R.pgm mono_G.pgm mono_new.pgm
CASES

# Save As of an image read from three files to one 24-bit file leaves the green and blue
# bands without files: Save then asks for a name and writes nothing, rather than putting
# the red band alone over the 24-bit file.
for f in bandR bandG bandB; do cp ${f}_before.tif $f.tif || exit 1; done
rm -f whole.tif
printf "$three"'+300 menu 40002\n+300 item 24\n+300 item 7\n+300 key whole.tif\\r\n+300 item 4\n+300 state\n+300 command invert\n+300 command save_image\n+300 state\n' >save_whole.txt
run save_whole save_whole.txt
[ "$status" -eq 0 ] && grep -qx "window 1 modified 0 codes 7 7 7 size 37x23 increment 1" save_whole.out &&
  grep -qx "window 1 modified 1 codes 7 7 7 size 37x23 increment 1" save_whole.out &&
  grep -qx "panel Write Image" save_whole.out && [ "$(identify -format %[channels] whole.tif)" = srgb ] &&
  [ "$(/usr/bin/compare -metric AE whole.tif pic.tif null: 2>&1)" = 0 ] &&
  cmp -s bandR.tif bandR_before.tif && cmp -s bandG.tif bandG_before.tif && cmp -s bandB.tif bandB_before.tif
check "Save of a three-file image saved as one 24-bit file writes no file" $?

# A TIFF whose third strip of eight is damaged: the read stops there (the rows after it
# black) and says so when it has ended; Save then asks for a name instead of writing the
# black rows over the five good strips of the file.
convert -size 64x64 gradient:red-blue -depth 8 -compress lzw -define tiff:rows-per-strip=8 strips.tif ||
  { echo "FAILED: ImageMagick made no striped image"; exit 1; }
/usr/bin/python3 - <<'EOF2' || { echo "FAILED: the damaged strip"; exit 1; }
import struct
d = bytearray(open("strips.tif", "rb").read())
ifd = struct.unpack_from("<I", d, 4)[0]
def values(entry):
    _, kind, count, value = struct.unpack_from("<HHII", d, entry)
    size, form = (2, "<H") if kind == 3 else (4, "<I")
    at = entry + 8 if count * size <= 4 else value
    return [struct.unpack_from(form, d, at + size * k)[0] for k in range(count)]
entries = {struct.unpack_from("<H", d, ifd + 2 + 12 * i)[0]: ifd + 2 + 12 * i
           for i in range(struct.unpack_from("<H", d, ifd)[0])}
offset, count = values(entries[273])[2], values(entries[279])[2]
d[offset:offset + count] = b"\xff" * count
open("damaged.tif", "wb").write(bytes(d))
EOF2
cp damaged.tif damaged_before.tif
printf '+300 item 7\n+300 key damaged.tif\\r\n+300 item 4\n+300 state\n+0 fields\n+300 command invert\n+300 command save_image\n+300 state\n' >damaged.txt
run damaged damaged.txt
[ "$status" -eq 0 ] && grep -qx "field 2 Premature EOF encountered" damaged.out &&
  grep -qx "window 1 modified 1 codes 6 0 0 size 64x64 increment 1" damaged.out &&
  grep -qx "panel Write Image" damaged.out && cmp -s damaged.tif damaged_before.tif
check "an image whose read broke off is not saved over its file" $?

# The driver's exec runs a program while the editor waits (here it makes the file the Read
# Image form then reads), and fields shows the message strip.
printf '+300 exec convert want.ppm -negate negated.ppm\n+300 fields\n+300 menu 40000\n+300 item 7\n+300 key negated.ppm\\r\n+300 item 4\n+300 bands got.ppm\n' >exec.txt
convert want.ppm -negate want_negated.ppm
rm -f negated.ppm got.ppm
run exec exec.txt -- pic.tif
[ "$status" -eq 0 ] && grep -qx "exec 0" exec.out && grep -qx "field 1 retoucher" exec.out &&
  grep -qx "field 3 Ready" exec.out &&
  [ "$(/usr/bin/compare -metric AE got.ppm want_negated.ppm null: 2>&1)" = 0 ]
check "exec runs a program, fields shows the strip, and the file it made is read" $?
# A program still running at the exec limit is ended with what it started (here a loop
# appending to a file), and the run fails saying so.
printf '#!/bin/sh\n(while :; do echo x >>grow.log; sleep 0.05; done) &\nwait\n' >grow.sh && chmod +x grow.sh
printf '+300 exec ./grow.sh\n+300 state\n' >overrun.txt
rm -f grow.log
run overrun --exec-limit 1 overrun.txt -- pic.tif
length=$(wc -c <grow.log 2>/dev/null)
sleep 0.5
[ "$status" -eq 3 ] && grep -q "exec ./grow.sh ran past 1 s and was ended" overrun.err &&
  ! grep -q "^window" overrun.out && [ -n "$length" ] && [ "$(wc -c <grow.log)" = "$length" ]
check "exec ends a program that runs past its limit, with what it started, and fails the run" $?

# A bilevel file named on the command line opens as a binary band, also CCITT coded; bands
# writes it as a PBM, black where the file is black.
convert -size 45x21 xc:white -fill black -draw 'rectangle 3,2 20,9' -draw 'line 0,20 44,0' \
  -type bilevel -compress group4 fax.tif && convert fax.tif want_fax.pbm ||
  { echo "FAILED: ImageMagick made no bilevel image"; exit 1; }
printf '+300 state\n+0 bands got.pbm\n' >bilevel.txt
rm -f got.pbm
run bilevel bilevel.txt -- fax.tif
[ "$status" -eq 0 ] && grep -qx "window 1 modified 0 codes 0 0 0 size 45x21 increment 1" bilevel.out &&
  [ "$(/usr/bin/compare -metric AE got.pbm want_fax.pbm null: 2>&1)" = 0 ]
check "a CCITT-coded bilevel file opens as a binary band that bands writes as a PBM" $?
# Show Intensity reads a binary band's bit under the pointer: 1 where the file is black.
convert -size 32x4 xc:white -fill black -draw 'rectangle 0,0 7,3' -draw 'rectangle 16,0 19,3' \
  -type bilevel -compress group4 bits.tif || { echo "FAILED: ImageMagick made no bilevel image"; exit 1; }
while read -r x want; do
  printf '+300 command show_intensity\n+300 pixel move %d 1\n+0 wait\n+300 pixel move %d 1\n+0 fields\n' \
    "$x" "$x" >bits.txt
  run bits bits.txt -- bits.tif
  [ "$status" -eq 0 ] && grep -q "^field 2 *Pixel( *$x, *1) = *$want *$" bits.out
  check "Show Intensity gives $want at pixel $x of a binary band" $?
done <<'CASES'
2 1
10 0
17 1
25 0
CASES

# The 8-bit tools leave a binary band as it is (its rows are packed bits): the transforms,
# rotation, the filters, the histogram, Tune, the detail window and the cut, which makes no
# cut buffer of it.
while read -r name script; do
  printf '+300 state\n%b+300 state\n+0 bands got.pbm\n' "$script" >binary.txt
  rm -f got.pbm
  run binary binary.txt -- fax.tif
  [ "$status" -eq 0 ] && [ "$(grep -c "^window 1 modified 0 codes 0 0 0 size 45x21 increment 1" binary.out)" = 2 ] &&
    [ "$(/usr/bin/compare -metric AE got.pbm want_fax.pbm null: 2>&1)" = 0 ]
  check "$name leaves a binary band as it is" $?
done <<'CASES'
flip +300\x20command\x20flip\n
mirror +300\x20command\x20mirror\n
transpose +300\x20command\x20transpose\n
rotate +300\x20command\x20rotate\n+300\x20keyin\x2030\n+300\x20keyin\x20nn\n
sobel +300\x20command\x20sobel\n
roberts +300\x20command\x20roberts\n
smoothing +300\x20command\x20smoothing\n+300\x20key\x20\\r\n
histogram +300\x20command\x20collect_hist_full\n
tune +300\x20command\x20tune\n+300\x20key\x20\\e\n
detail +300\x20command\x20detail_win\n+300\x20pixel\x20point\x205\x205\n+300\x20reset\n
cut +300\x20command\x20cut\n+300\x20item\x206\n+300\x20item\x204\n+300\x20pixel\x20point\x202\x202\n+300\x20pixel\x20point\x2040\x2018\n+300\x20command\x20display_cut\n
CASES
cd "$work" || exit 1

# A suite root of its own: the fonts without the large bold one, and the symbol file.
root="$work/root"
mkdir -p "$root/fonts" "$root/Retoucher"
cp "$build"/fonts/mono821* "$root/fonts/" && cp "$build/Retoucher/retoucher.sym" "$root/Retoucher/" ||
  { echo "FAILED: the fonts and the symbol file of the build tree"; exit 1; }
rm -f "$root/fonts/mono821b.30"
export ORVANTA="$root"
run small --size 1024x700 exit.txt
check "a screen of 700 rows needs no large font" "$status"
run large --size 1024x720 exit.txt
[ "$status" -ne 0 ] && grep -q "unable to load font file $root/fonts/mono821b.30" large.err
check "a screen of 720 rows loads mono821b.30, and its absence ends the start" $?
rm -f "$root/fonts/mono821.16"
run middle --size 1024x700 exit.txt
check "without mono821.16 the middle font is mono821.18" "$status"
rm -f "$root/Retoucher/retoucher.sym"
run nosym --size 1024x700 exit.txt
[ "$status" -ne 0 ] && grep -q "unable to load symbol file $root/Retoucher/retoucher.sym" nosym.err
check "a missing symbol file ends the start with its message and a failure status" $?
# RETOUCHER names the data directory (with or without its last '/').
mkdir -p "$work/data" && cp "$build/Retoucher/retoucher.sym" "$work/data/"
RETOUCHER="$work/data" run data --size 1024x700 exit.txt
check "RETOUCHER names the directory of the symbol file" "$status"
finish
