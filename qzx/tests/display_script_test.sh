#!/usr/bin/env bash
# The display form driven by input scripts, fakerender standing for showcase, animplay and
# slides: the response file's lines and the viewer's argument vector for images picked by
# a name pattern, the animation player's sizes and scale, a collage, a sequence file, and
# the sequence editor with a numbered range changed in the range form; a blank in an image
# path or no image refuses the start; without animplay, Display starts slides alone;
# without showcase, a Display is reported and leaves no job directory.
# Usage: display_script_test.sh QZX FAKERENDER BUILD_DIR
set -uo pipefail
qzx=$1
fake=$2
built=$3
. "$(dirname "$0")/../../tests/support/checks.sh"
. "$(dirname "$0")/form_scripts.sh"

root="$work/root"
form_root "$root" "$built"
mkdir -p "$work/img" "$work/seq" "$work/run" "$work/my img"
for p in showcase animplay slides; do ln -s "$fake" "$root/bin/$p"; done
touch "$work/img/A.rgb" "$work/img/b.rgb" "$work/img/c.tif" "$work/my img/x.rgb"
for i in $(seq 30); do touch "$work/run/run$(printf %05d "$i").rgb"; done
printf 'SEQUENCE VERSION 1\r\n#\r\n# Created by PC on machine PC\r\n#\r\n/old/one.rgb\r\n' >"$work/seq/walk.seq"
export ORVANTA="$root"

run_qzx() {  # SCRIPT_TEXT
  printf '%b' "$1" >"$work/script.txt"
  rm -rf "$FAKERENDER_RECORD" "$ORVANTA_WINDIR"
  (cd "$work" && ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" 102 >out.txt 2>err.txt)
}
# expect DESCRIPTION PROGRAM_AND_ARGUMENTS... -- RESPONSE_LINES...: the viewer started
# from the image directory.
expect() {
  local what=$1
  shift
  expect_started "$what" "$work/img" "$@"
}
nothing_started() {
  ! record_done && [ -z "$(find "$ORVANTA_WINDIR" -name qzx.cmd -size +0 2>/dev/null)" ]
  check "$1" $?
}

dirs="$(enter 39 "$work/img")$(enter 40 "$work/seq")"
pattern=$(enter 20 '*.RGB')
display=$(click 530 505); animation=$(click 200 48); collage=$(click 330 48)
options=$(click 100 346); close_options=$(click 360 265)
edit=$(click 610 292); save=$(click 287 255); range_ok=$(click 340 111)
# While the sequence editor is up (the newest form), the image list's first row is picked
# at its place on the screen: the display form lies at (281, 150).
first_image='+300 click 331 322\n'

img="$work/img"

run_qzx "3000 wait\n$dirs$pattern$display+2000 end\n"
expect "the pattern *.RGB picks A.rgb and b.rgb, shown one after another with the delay 1" \
  "$root/bin/showcase" @ -- "-d 1" "$img/A.rgb" "$img/b.rgb"

sizes="$options$(enter 25 320)$(enter 26 240)$close_options"
run_qzx "3000 wait\n$dirs$animation$sizes$pattern$display+2000 end\n"
expect "animplay with width 320 and height 240" "$root/bin/animplay" @ -- -d "-h 240" "-w 320" "$img/A.rgb" "$img/b.rgb"

run_qzx "3000 wait\n$dirs$animation$sizes$options$(enter 27 0.5)$close_options$pattern$display+2000 end\n"
expect "a scale entered afterwards unsets both sizes" "$root/bin/animplay" @ -- -d "-s 0.500000" "$img/A.rgb" "$img/b.rgb"

run_qzx "3000 wait\n$dirs$animation$sizes$options$(enter 25 '')$close_options$pattern$display+2000 end\n"
expect "emptying the width keeps the height" "$root/bin/animplay" @ -- -d "-h 240" "$img/A.rgb" "$img/b.rgb"

run_qzx "3000 wait\n$dirs$collage$(enter 42 col)$pattern$display+2000 end\n"
expect "a collage named col: -C before the response file, the output completed to col.rgb" \
  "$root/bin/showcase" -C @ -- -C "-o $img/col.rgb" "$img/A.rgb" "$img/b.rgb"

run_qzx "3000 wait\n$dirs$(enter 24 walk)$display+2000 end\n"
expect "the sequence name walk is walk.seq, shown in place of images" \
  "$root/bin/showcase" @ -- "-d 1" "$work/seq/walk.seq"

# The editor reads walk.seq; the range row picked is changed to end at 20 and appended.
edited="$(enter 39 "$work/run")$(enter 40 "$work/seq")$(enter 24 walk)$edit$first_image$(enter 17 20)"
run_qzx "3000 wait\n$edited$range_ok$save+1000 end\n"
printf '/old/one.rgb\n%s\n' "$work/run/run.rgb,1,20" | diff - <(tail -n +5 "$work/seq/walk.seq" | tr -d '\r')
check "the sequence editor appends run.rgb,1,20 after the range form, and Save writes the file" $?

# Delete in the editor: the row read from walk.seq picked after Delete goes.
delete=$(click 215 255); editor_first_row=$(click 50 18)
printf 'SEQUENCE VERSION 1\r\n#\r\n# Created by PC on machine PC\r\n#\r\n/old/one.rgb\r\n' >"$work/seq/walk.seq"
run_qzx "3000 wait\n$edited$range_ok$delete$editor_first_row$save+1000 end\n"
printf '%s\n' "$work/run/run.rgb,1,20" | diff - <(tail -n +5 "$work/seq/walk.seq" | tr -d '\r')
check "Delete and a pick in the sequence editor take that row out" $?

run_qzx "3000 wait\n$(enter 39 "$work/my img")$(click 50 172)$display+2000 end\n"
nothing_started "an image path holding a blank is refused: nothing written, nothing started"

run_qzx "3000 wait\n$dirs$display+2000 end\n"
nothing_started "with no image and no sequence nothing starts"

rm "$root/bin/animplay"
run_qzx "3000 wait\n+2000 end\n"
record_done && printf '%s\ncwd %s\n' "$root/bin/slides" "$root" | diff - <(started)
check "without animplay, Display starts slides alone from the root" $?
[ -z "$(find "$ORVANTA_WINDIR" -name qzx.cmd -size +0 2>/dev/null)" ]
check "and writes no request" $?

ln -s "$fake" "$root/bin/animplay"
rm "$root/bin/showcase"
run_qzx "3000 wait\n$dirs$pattern$display+1500 key \\\\r\n+2000 end\n"
grep -qx 'Note: Executable not found!' "$work/err.txt" && [ ! -e "$FAKERENDER_RECORD" ] &&
  [ -z "$(find "$ORVANTA_WINDIR/jobs" -mindepth 1 2>/dev/null)" ]
check "without showcase, Display is reported and leaves no response file or job directory" $?
finish
