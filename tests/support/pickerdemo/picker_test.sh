#!/usr/bin/env bash
# pickerdemo runs the file picker on its form, driven by input scripts: a typed name,
# several files, bare names, Escape, a row of A.rgb beside a.rgb, a name wider than the
# file list, a directory named with ":", a working directory deeper than 256 characters,
# "../*.bmp" and "..\*.bmp", a path through a plain file, a filter whose pattern does not
# compile, the filter, drive and history lists, a tree row, and drive letters without
# ORVANTA_DRIVE_C.
# Usage: picker_test.sh PICKERDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA_DRIVE_C
export ORVANTA_WINDIR="$work/settings"

# Places on filepick.frm (forms/filepick.fd), form pixels: the rows of its fields are 16
# pixels (mono821 at 12 points). The file list's rows start at y 80, the tree's too; the
# name field is at y 324-340; OK and Cancel at 360-440 and 460-540, y 404-430; the
# history list drops from y 54; the filter list rises to end at 348, the drive list at
# 376; a field's list button is its last 13 pixels.
row() { echo $((80 + 16 * $1 + 8)); }
name_field='form click 200 332'
ok='form click 400 417'

images="$work/Images"
mkdir -p "$images/sub" "$work/Both" "$work/x:y"
for f in A.rgb b.RGB c.tif d.rgbx; do printf x >"$images/$f"; done
long_name=z$(printf '%0200d' 0).rgb  # far wider than the file list
for f in A.rgb a.rgb "$long_name"; do printf x >"$work/Both/$f"; done
printf x >"$work/x.bmp"
printf x >"$work/x:y/f.rgb"
images_filter='Images (*.rgb,*.tif)'

# run NAME START [OPTIONS...] < SCRIPT: pickerdemo under the script (timed lines, each
# after the one before), its output in $work/NAME.out and .err.
run() {
  local name=$1 start=$2
  shift 2
  { t=1000; while IFS= read -r line; do echo "$t $line"; t=$((t + 400)); done; echo "$t wait"; echo "$((t + 1000)) end"; } \
    >"$work/$name.script"
  (cd "${cwd:-$work}" && timeout 60 "$demo" "$@" --script "$work/$name.script" "$start" \
    >"$work/$name.out" 2>"$work/$name.err")
  echo $? >"$work/$name.status"
}
# expect NAME DESCRIPTION LINE...: the run ended with status 0 and printed exactly these
# lines.
expect() {
  local name=$1 description=$2
  shift 2
  [ "$(cat "$work/$name.status")" = 0 ] && [ "$(cat "$work/$name.out")" = "$(printf '%s\n' "$@")" ]
  check "$description" $?
}

run typed "$images" --filter "$images_filter" <<EOF
$name_field
key A.rgb\r
$ok
EOF
expect typed "typing A.rgb and accepting gives the file" \
  "$images/A.rgb" "directory $images/" "filter $images_filter"

run several "$images" --options 1 --filter "$images_filter" <<EOF
form click 320 $(row 0)
form click 320 $(row 2)
$ok
EOF
expect several "option 1: the rows selected come back, each with its directory" \
  "$images/A.rgb" "$images/c.tif" "directory $images/" "filter $images_filter"

run bare "$images" --options 8 --filter "$images_filter" <<EOF
$name_field
key A.rgb\r
$ok
EOF
expect bare "option 8 gives the bare name" "A.rgb" "directory $images/" "filter $images_filter"

run escape "$images" --filter "$images_filter" <<EOF
key \e
EOF
expect escape "Escape cancels" "cancelled"

[ "$("$demo" --list "$work/Both" '*.rgb' 2>/dev/null)" = "$(printf 'A.rgb\na.rgb\n%s' "$long_name")" ]
check "A.rgb beside a.rgb: both listed" $?
for r in 0 1 2; do
  run both$r "$work/Both" --filter "$images_filter" <<EOF
form click 320 $(row $r)
$ok
EOF
done
expect both0 "A.rgb beside a.rgb: the first row gives A.rgb" \
  "$work/Both/A.rgb" "directory $work/Both/" "filter $images_filter"
expect both1 "A.rgb beside a.rgb: the second row gives a.rgb" \
  "$work/Both/a.rgb" "directory $work/Both/" "filter $images_filter"
expect both2 "a row's name wider than the list comes back whole" \
  "$work/Both/$long_name" "directory $work/Both/" "filter $images_filter"

run colon "$work/x:y/f.rgb" <<EOF
key \r
EOF
expect colon "a directory named with : (Return accepts)" \
  "$work/x:y/f.rgb" "directory $work/x:y/" "filter "

deep=$work/deep
while [ ${#deep} -le 300 ]; do deep="$deep/a-directory-name-of-thirty-two"; done
mkdir -p "$deep"
printf x >"$deep/Deep.rgb"
cwd=$deep run deep "Deep.rgb" <<EOF
key \r
EOF
expect deep "a working directory deeper than 256 characters" \
  "$deep/Deep.rgb" "directory $deep/" "filter "

for typed in '../*.bmp' '..\\*.bmp'; do
  run parent "$images" --filter "$images_filter" <<EOF
$name_field
key $typed\r
form click 320 $(row 0)
$ok
EOF
  expect parent "${typed//\\\\/\\} filters the parent" "$work/x.bmp" "directory $work/" "filter (*.bmp)"
done

run through "$images/A.rgb/x" <<EOF
key \e
EOF
expect through "a path through a plain file: cancelled" "cancelled"
grep -qxF "Warning: $images/A.rgb is not a directory." "$work/through.err"
check "a path through a plain file reports ... is not a directory." $?

run bracket "$images" --filter 'Bad ([)' <<EOF
form click 320 $(row 3)
$ok
EOF
grep -qxF "Warning: regexp error code = 49" "$work/bracket.err"
check "[ without ] reports regexp error code = 49" $?
expect bracket "[ without ] lists every file (the fourth row is d.rgbx)" \
  "$images/d.rgbx" "directory $images/" "filter Bad ([)"

# The filter list: two labels (37 pixels, from 311 to 348); its second row.
run filters "$images" --filter "$images_filter" --filter '(*.rgbx)' <<EOF
form click 532 360
form click 300 335
form click 320 $(row 0)
$ok
EOF
expect filters "a label chosen from the filter list filters the files" \
  "$images/d.rgbx" "directory $images/" "filter (*.rgbx)"

# The drive list: one entry, from 355 to 376.
run drive "$images" <<EOF
form click 162 388
form click 130 363
key \r
EOF
expect drive "the drive list's entry goes to the root" "directory /" "filter "

# The tree: "/" and a row per component of $images, then its sub-directory.
components=$(($(tr -cd / <<<"$images" | wc -c) + 1))
run tree "$images" <<EOF
form click 100 $(row $components)
key \r
EOF
expect tree "a sub-directory row of the tree enters it" "directory $images/sub/" "filter "

# dir_hist.txt of 20 words: the history list holds the working directory and the first
# 13 words, at rows of 16 pixels from 54.
mkdir -p "$work/hist"
for i in $(seq 1 20); do mkdir -p "$work/h$i"; printf '%s\n' "$work/h$i"; done >"$work/hist/dir_hist.txt"
for r in 0 13; do
  cwd=$work/hist run history$r "$images" <<EOF
form click 532 42
form click 300 $((54 + 16 * r + 8))
key \r
EOF
done
expect history0 "the history starts with the working directory" "directory $work/hist/" "filter "
expect history13 "the history's last entry is the 13th word" "directory $work/h13/" "filter "

run drive_letter "C:$images/../Images/./sub/" <<EOF
key \r
EOF
expect drive_letter "without ORVANTA_DRIVE_C, C:/... resolves from /" "directory $images/sub/" "filter "
run drive_root "c:" <<EOF
key \r
EOF
expect drive_root "without ORVANTA_DRIVE_C, c: is the root" "directory /" "filter "

"$demo" --options 0x100 "$images" >/dev/null 2>&1
[ $? -eq 2 ]
check "an option out of range is refused" $?
finish
