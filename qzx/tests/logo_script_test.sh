#!/usr/bin/env bash
# The main form's logo on the 1024 x 768 screen: built from <root>/orvant/qzxlogo.ras into
# the cache qzxlogo.dat (625 x 575, 4 bytes a pixel at 24 bits), drawn centred on gadget 28,
# its pixels the source sampled to that size as the colour library shows them (gamma 2.05);
# a cache made at 8 bits, one announcing 1000 x 600 pixels, a negative height or more pixels
# than it holds is built again; pipes in place of the cache and of setup.txt are not waited
# on; without the source nothing is drawn and no cache is touched; a sub-form closed over
# the logo leaves it restored.
# Usage: logo_script_test.sh QZX BUILD_DIR SOURCE_DIR
set -uo pipefail
qzx=$1
built=$2
source_dir=$3
. "$(dirname "$0")/../../tests/support/checks.sh"
. "$(dirname "$0")/form_scripts.sh"
need_tools "imagemagick" /usr/bin/convert /usr/bin/compare
root="$work/root"
form_root "$root" "$built"
logo="$source_dir/qzx/logo/qzxlogo.ras"
cp "$logo" "$root/orvant/qzxlogo.ras"
export ORVANTA="$root"
# The temporary directory, where the cache goes when the settings directory's cannot be
# written, is the test's own: a cache left there would stand in for the one under test.
export TEMP="$work/temp"
mkdir -p "$TEMP"
cache="$ORVANTA_WINDIR/qzxlogo.dat"

# The logo for a screen above 980 pixels is 625 x 575, centred on gadget 28 (box 250 60 950
# 650 of the main form, whose drawing area the window system puts at (32, 52) on the screen
# when it centres the 960 x 700 form under its caption).
width=625 height=575
left=$((32 + 250 + 700 / 2 - width / 2)) top=$((52 + 60 + 590 / 2 - height / 2))
cache_bytes() { echo $((19 + width * height * $1)); }

# run_qzx DEPTH: the program at that screen depth, the screen dumped once the logo is up.
run_qzx() {
  mkdir -p "$ORVANTA_WINDIR"
  printf '[Screen]\r\nDepth=%s\r\n' "$1" >"$ORVANTA_WINDIR/orvant.ini"
  printf '3000 wait\n+500 dump screen.ppm\n+300 end\n' >"$work/script.txt"
  (cd "$work" && ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" >out.txt 2>err.txt)
}
# The number of colours in the one-pixel ring around the logo's place, and inside it.
ring_colours() {
  local crop
  for crop in $((width + 2))x1+$((left - 1))+$((top - 1)) $((width + 2))x1+$((left - 1))+$((top + height)) \
    1x$((height + 2))+$((left - 1))+$((top - 1)) 1x$((height + 2))+$((left + width))+$((top - 1)); do
    /usr/bin/convert "$work/screen.ppm" -crop "$crop" +repage -unique-colors txt:- | tail -n +2 | awk '{print $3}'
  done | sort -u | wc -l
}
inside_colours() { /usr/bin/convert "$work/screen.ppm" -crop ${width}x$height+$left+$top -format %k info:; }
# header DEPTH WIDTH HEIGHT: the cache's header bytes ("raw", version 1, little-endian).
header() { /usr/bin/python3 -c "import struct,sys; sys.stdout.buffer.write(b'raw' + struct.pack('<4i', 1, $1, $2, $3))"; }

rm -rf "$ORVANTA_WINDIR"
run_qzx 24
[ "$(stat -c %s "$cache" 2>/dev/null)" = "$(cache_bytes 4)" ] && cmp -s -n 19 <(header 24 $width $height) "$cache"
check "at 24 bits the cache is built at 625 x 575, four bytes a pixel" $?
# The golden: the source sampled to the logo size and shown through the gamma tables. The
# library's resampling blends the pixels along the disk's and the band's edges where
# -sample does not: at most 2% of the pixels may differ there by more than 2%.
/usr/bin/convert "$logo" -sample "${width}x$height!" -gamma 2.05 "$work/golden.png"
/usr/bin/convert "$work/screen.ppm" -crop ${width}x$height+$left+$top +repage "$work/drawn.png"
differing=$(/usr/bin/compare -metric AE -fuzz 2% "$work/drawn.png" "$work/golden.png" null: 2>&1)
[ "${differing%%.*}" -le $((width * height / 50)) ] 2>/dev/null
check "the drawn logo is the source sampled to 625 x 575 ($differing pixels differ)" $?
[ "$(ring_colours)" = 1 ]
check "the logo lies centred on gadget 28: the ring around its place is the form's one colour" $?

# The configuration opened over the logo (its main-form button at 150, 402 of the screen)
# and closed again by Escape: the logo is back as it was drawn.
printf '3000 wait\n+500 dump before.ppm\n+300 click 150 402\n+500 dump during.ppm\n+300 key \\e\n+500 dump after.ppm\n+300 end\n' \
  >"$work/script.txt"
(cd "$work" && ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" >out.txt 2>err.txt)
for f in before during after; do
  /usr/bin/convert "$work/$f.ppm" -crop ${width}x$height+$left+$top +repage "$work/$f.png"
done
[ -s "$work/during.png" ] && [ "$(/usr/bin/compare -metric AE "$work/before.png" "$work/during.png" null: 2>&1)" != 0 ] &&
  [ "$(/usr/bin/compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)" = 0 ] &&
  [ "$(/usr/bin/compare -metric AE -fuzz 2% "$work/after.png" "$work/golden.png" null: 2>&1)" = "$differing" ]
check "a sub-form closed over the logo leaves it drawn again as it was" $?

rm -rf "$ORVANTA_WINDIR"
run_qzx 8
[ "$(stat -c %s "$cache" 2>/dev/null)" = "$(cache_bytes 1)" ]
check "at 8 bits the cache holds one byte a pixel" $?
run_qzx 24
[ "$(stat -c %s "$cache" 2>/dev/null)" = "$(cache_bytes 4)" ] && cmp -s -n 19 <(header 24 $width $height) "$cache"
check "the 8-bit cache is built again at 24 bits" $?
good=$(cat "$cache" | base64 -w0)

# Width, height, the pixel bytes that follow, and why the cache does not fit.
for bad in "1000 600 $((1000 * 600 * 4)) over-500000-pixels" "625 -575 1000 negative-height" \
  "625 575 1000 short-file"; do
  set -- $bad
  { header 24 "$1" "$2"; head -c "$3" /dev/zero; } >"$cache"
  run_qzx 24
  [ "$(base64 -w0 <"$cache")" = "$good" ] && [ "$(ring_colours)" = 1 ] && [ "$(inside_colours)" -gt 1 ]
  check "a cache announcing $1 x $2 pixels ($4) is built again and the logo drawn" $?
done

# Pipes in place of the cache and of setup.txt are neither waited on nor replaced: the
# program starts, builds the cache in the user's own directory under the temporary
# directory and draws the logo. A cache name planted in the shared temporary directory (a
# link to another file) is neither read nor written.
rm -f "$cache" "$ORVANTA_WINDIR/setup.txt" "$work/screen.ppm"
mkfifo "$cache" "$ORVANTA_WINDIR/setup.txt"
echo keep >"$work/victim"
ln -s "$work/victim" "$TEMP/qzxlogo.dat"
run_qzx 24
status=$?
[ "$status" != 124 ] && [ -p "$cache" ] && [ -p "$ORVANTA_WINDIR/setup.txt" ] &&
  [ "$(base64 -w0 <"$TEMP/orvanta-$(id -u)/qzxlogo.dat")" = "$good" ] && [ "$(ring_colours)" = 1 ] &&
  [ "$(inside_colours)" -gt 1 ] && [ "$(cat "$work/victim")" = keep ]
check "pipes in place of the cache and of setup.txt are not waited on (status $status); the logo is drawn; a planted cache is left alone" $?
rm -f "$cache" "$ORVANTA_WINDIR/setup.txt" "$TEMP/orvanta-$(id -u)/qzxlogo.dat" "$TEMP/qzxlogo.dat" "$work/victim"

rm "$root/orvant/qzxlogo.ras"
{ header 24 $width $height; head -c 1000 /dev/zero; } >"$cache"
cp "$cache" "$work/kept.dat"
run_qzx 24
cmp -s "$cache" "$work/kept.dat" && [ "$(inside_colours)" = 1 ]
check "without qzxlogo.ras nothing is drawn and the cache is left as it is" $?
finish
