#!/usr/bin/env bash
# The image-utility form driven by input scripts, fakerender standing for tiletool, combiner,
# pentone, retoucher and surfacer: the response file's lines and the program's argument
# vector for the converter (a sequence input cuts the output name to three characters; a
# typed name gets the setting's extension and follows the output type picked), the
# stretcher (the height follows a typed width by the input's aspect, once), pentone alone
# or with a palette, the retoucher from the root, and a converter start that a click on the
# combiner, disabled when the combiner is missing, does not change; the input picker of the
# converter; without pentone, a start that leaves no job directory.
# Usage: utility_script_test.sh QZX FAKERENDER BUILD_DIR
set -uo pipefail
qzx=$1
fake=$2
built=$3
. "$(dirname "$0")/../../tests/support/checks.sh"
. "$(dirname "$0")/form_scripts.sh"

root="$work/root"
form_root "$root" "$built"
mkdir -p "$work/seq" "$work/img" "$work/out" "$work/big" "$work/pal"
for p in tiletool combiner pentone retoucher surfacer; do ln -s "$fake" "$root/bin/$p"; done
printf 'SEQUENCE VERSION 1\r\n#\r\n# Created by PC on machine PC\r\n#\r\n/old/one.rgb\r\n' >"$work/seq/walk.seq"
touch "$work/img/in.rgb" "$work/pal/p.pcp"
/usr/bin/convert -size 640x400 xc:gray "$work/big/big.tga"
export ORVANTA="$root"

# run_qzx SCRIPT_TEXT [RASTER_OUTPUT]: the form opened at start-up (main gadget 103).
run_qzx() {
  printf '%b' "$1" >"$work/script.txt"
  rm -rf "$FAKERENDER_RECORD" "$ORVANTA_WINDIR"
  mkdir -p "$ORVANTA_WINDIR"
  printf 'SETUP VERSION 2\r\n#\r\n#\r\n#\r\nwarning=on\r\nraster_output=%s\r\nport=1\r\nimage_width=800\r\nimage_height=600\r\nproject=\r\n' \
    "${2:-rgb,compressed}" >"$ORVANTA_WINDIR/setup.txt"
  (cd "$work" && ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" 103 >out.txt 2>err.txt)
}
# expect_alone DESCRIPTION DIRECTORY PROGRAM: started with no argument.
expect_alone() {
  record_done && printf '%s\ncwd %s\n' "$3" "$2" | diff - <(started)
  check "$1" $?
}

pentone=$(click 60 48); retoucher=$(click 170 48); combiner=$(click 390 48); stretcher=$(click 500 48)
start=$(click 530 505)
first_row=$(click 50 152); second_column_first_row=$(click 292 152)
type_row() { click 520 $((96 + 16 * $1)); }

convert_walk="$(enter 59 "$work/seq")$first_row$(enter 78 "$work/out")$(enter 38 walkout.rgb)"
run_qzx "3000 wait\n$convert_walk$start+2000 end\n"
expect_started "a sequence input cuts the converter's output to its first three characters" "$work/seq" \
  "$root/bin/tiletool" @ -- "-O rgb,compressed" "$work/seq/walk.seq" "$work/out/wal"
grep -qx "Message line: Output file truncated to 3 characters!" "$work/err.txt"
check "and says so on the message line" $?

convert_cont="$(enter 59 "$work/img")$first_row$(enter 78 "$work/out")$(enter 38 cont)"
run_qzx "3000 wait\n$convert_cont$(type_row 6)$start+2000 end\n" tiff,compressed
expect_started "cont becomes cont.tif under tiff output, then cont.tga with the TGA row picked" "$work/img" \
  "$root/bin/tiletool" @ -- "-O tga,compressed" "$work/img/in.rgb" "$work/out/cont.tga"
! grep -q "truncated" "$work/err.txt"
check "a single image's output name is not cut" $?

# The converter's input picker: a path typed into the picker's name field and OK give the
# input directory and the file, picked in the list.
picker_name='+500 form click 200 332\n'; picker_ok='+300 form click 400 417\n'
picked="$(click 38 124)$picker_name+300 key img/in.rgb\\\\r\n$picker_ok$(enter 78 "$work/out")$(enter 38 cont)"
run_qzx "3000 wait\n$picked$start+2000 end\n"
expect_started "the input picker's file becomes the converter's input, its directory the input directory" "$work/img" \
  "$root/bin/tiletool" @ -- "-O rgb,compressed" "$work/img/in.rgb" "$work/out/cont.rgb"

stretch="$stretcher$(enter 66 "$work/big")$first_row$(enter 80 "$work/out")$(enter 29 small)$(enter 32 320)"
run_qzx "3000 wait\n$stretch$start+2000 end\n"
expect_started "a width of 320 for a 640 x 400 input gives the height 200" "$work/big" \
  "$root/bin/tiletool" @ -- "-x 320" "-y 200" "$work/big/big.tga" "$work/out/small.rgb"
run_qzx "3000 wait\n$stretch$(enter 33 100)$start+2000 end\n"
expect_started "a later height leaves the width" "$work/big" \
  "$root/bin/tiletool" @ -- "-x 320" "-y 100" "$work/big/big.tga" "$work/out/small.rgb"
# A pipe in the list is not opened for its size (that would wait for a writer): the
# default 1024 x 768 gives the height.
mkdir -p "$work/pipe" && mkfifo "$work/pipe/big.tga"
run_qzx "3000 wait\n${stretch//"$work/big"/"$work/pipe"}$start+2000 end\n"
expect_started "a pipe's size is the default one" "$work/pipe" \
  "$root/bin/tiletool" @ -- "-x 320" "-y 240" "$work/pipe/big.tga" "$work/out/small.rgb"

run_qzx "3000 wait\n$pentone$start+2000 end\n"
expect_alone "pentone with neither image nor palette starts alone" "$work" "$root/bin/pentone"
run_qzx "3000 wait\n$pentone$(enter 42 "$work/pal")$second_column_first_row$start+2000 end\n"
expect_started "pentone with a palette only" "$work" "$root/bin/pentone" @ -- " -p $work/pal/p.pcp"

run_qzx "3000 wait\n$retoucher$start+2000 end\n"
expect_alone "the retoucher starts alone from the root" "$root" "$root/bin/retoucher"

rm "$root/bin/combiner"
run_qzx "3000 wait\n$convert_cont$combiner$start+2000 end\n"
expect_started "without the combiner its choice is disabled: the converter starts" "$work/img" \
  "$root/bin/tiletool" @ -- "-O rgb,compressed" "$work/img/in.rgb" "$work/out/cont.rgb"

rm "$root/bin/pentone"
run_qzx "3000 wait\n$pentone$(enter 42 "$work/pal")$second_column_first_row$start+1500 key \\\\r\n+2000 end\n"
grep -qx 'Note: Executable not found!' "$work/err.txt" && [ ! -e "$FAKERENDER_RECORD" ] &&
  [ -z "$(find "$ORVANTA_WINDIR/jobs" -mindepth 1 2>/dev/null)" ]
check "without pentone, its start is reported and leaves no job directory" $?
finish
