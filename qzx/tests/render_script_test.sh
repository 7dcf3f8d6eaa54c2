#!/usr/bin/env bash
# The render form and the queue driven by input scripts, fakerender standing for the
# renderers and the spooler: Render of a scan-shaded single view writes the three lines of
# its request into a fresh job directory and starts [<root>/bin/scanshade, "@" + that
# file] from the design directory; a ray-traced animation is refused at Render and starts
# nothing; queued, frames 3 to 5 are three job files naming one frame each twice (frames
# 1 to 2000 as many, in order), and
# Submit writes their rows in order and starts [<root>/bin/spooler, list] (without the
# spooler it is reported and the queue kept; a Render without its renderer leaves no job
# directory); a row moved
# from the top to the last place goes after the other two; the project form's Save writes
# the version line and the fourteen directories. A region clicked on the preview's grid or
# typed, a keyframe with its base emptied, the pen-coded image, an animation of one frame
# and real fields at and past their range give their response lines; a ray-traced
# animation at Render and project files of a bad shape or version give their messages;
# a range of five rows moves to its place, long rows written whole; deleting the loaded
# project sets every directory to the root; a setup.txt that cannot be written is
# reported at Save, pick and Delete. With the real
# scanshade and spooler, two queued jobs on the example design end "Completed" in the
# batch's log and both images read back.
# Usage: render_script_test.sh QZX FAKERENDER BUILD_DIR [SCANSHADE SPOOLER EXAMPLE_DGN]
set -uo pipefail
qzx=$1
fake=$2
built=$3
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA_INPUT_SCRIPT SPOOLER_EXIT
export ORVANTA_WINDIR="$work/settings"
export FAKERENDER_RECORD="$work/record.txt"

root="$work/root"
mkdir -p "$root/bin" "$root/orvant" "$work/dgn" "$work/img"
ln -s "$built/orvant/forms_c" "$root/orvant/forms_c"
ln -s "$built/fonts" "$root/fonts"
ln -s "$built/forms" "$root/forms"
for p in ray scanshade contourer spooler; do ln -s "$fake" "$root/bin/$p"; done
touch "$work/dgn/house.dgn"
printf 'X_max = 639\nY_max = 479\nName = seven\nFrame = 7\n' >"$work/dgn/house.kxa"
export ORVANTA="$root"

record_done() {
  for _ in $(seq 100); do
    grep -qx end "$FAKERENDER_RECORD" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
run_qzx() {  # SCRIPT_TEXT
  printf '%b' "$1" >"$work/script.txt"
  rm -rf "$FAKERENDER_RECORD" "$ORVANTA_WINDIR"
  (cd "$work" && ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" 101 >out.txt 2>err.txt)
}
# The argument lines of the record (program and its arguments), then its directory.
started() { sed -n '2,/^cwd /p' "$FAKERENDER_RECORD"; }

# Points on the render form (form pixels): the renderers, the design list's first row,
# the view types, Queue, Submit, Render; on the queue form its close gadget.
ray='form click 55 48'; scanshade='form click 150 48'; contour='form click 245 48'
first_design='form click 50 124'
animation='form click 245 356'; queue='form click 370 485'; submit='form click 480 485'
render='form click 575 485'; close_queue='form click 540 255'
# On the queue form: Move, and the list's rows 0 and 2.
move='form click 56 252'; row0='form click 114 15'; row2='form click 114 47'
# Field entries: the field's text replaced by the typed one (Home, then a cut to the end).
enter() { printf '+300 start %s\\n+300 key \\\\<home>\\\\<ctrl+k>%s\\\\r\\n' "$1" "$2"; }
dirs="$(enter 35 "$work/dgn")+300 $first_design\n$(enter 48 "$work/img")"

run_qzx "3000 $scanshade\n$dirs\n$(enter 34 house.rgb)\n+300 $render\n+2000 end\n"
check "a render ends with status 0" $?
record_done
check "Render starts scanshade" $?
job=$(sed -n '3s/^@//p' "$FAKERENDER_RECORD")
case "$job" in "$ORVANTA_WINDIR"/jobs/*/qzx.cmd) true ;; *) false ;; esac
check "the response file lies in a job directory of its own" $?
printf '%s\n@%s\ncwd %s\n' "$root/bin/scanshade" "$job" "$work/dgn" | diff - <(started)
check "scanshade is started with @ and the response file, from the design directory" $?
printf -- '-o rgb,compressed\n%s\n%s\n' "$work/dgn/house.dgn" "$work/img/house.rgb" | diff - "$job"
check "the response file holds exactly the raster output, the design and the output" $?

frames="$(enter 82 3)\n$(enter 83 5)\n$(enter 121 wlk)"
run_qzx "3000 $ray\n$dirs\n+300 $animation\n$frames\n+300 $render\n+2000 end\n"
! record_done && [ -z "$(find "$ORVANTA_WINDIR" -name '*.cmd' -size +0)" ]
check "a ray-traced animation is refused at Render: nothing written, nothing started" $?
# A refused request, at Render or at Queue, leaves no job directory behind.
no_job_dirs() { [ -z "$(find "$ORVANTA_WINDIR/jobs" -mindepth 1 -type d 2>/dev/null)" ]; }
no_job_dirs
check "the refused Render leaves no job directory" $?
run_qzx "3000 $scanshade\n$dirs\n+300 $queue\n+500 $render\n+2000 end\n"
[ "$(grep -c '^Message line: An output file must be specified.$' "$work/err.txt")" = 2 ] &&
  [ ! -e "$FAKERENDER_RECORD" ] && no_job_dirs
check "a single view without an output, queued and rendered: refused twice, no job directory" $?

run_qzx "3000 $ray\n$dirs\n+300 $animation\n$frames\n+300 $queue\n+500 $close_queue\n+500 $submit\n+2000 end\n"
record_done
check "Submit starts the spooler" $?
list=$(sed -n '3p' "$FAKERENDER_RECORD")
qdir=${list%/qzxque.bat}
printf '%s\n%s\n' "$root/bin/spooler" "$list" | diff - <(sed -n '2,3p' "$FAKERENDER_RECORD") &&
  sed -n 4p "$FAKERENDER_RECORD" | grep -q '^cwd ' 
check "the spooler gets the list's path as its one argument" $?
for n in 0 1 2; do
  f=$((n + 3))
  [ "$(head -1 "$qdir/qzx$n.cmd")" = "-M $f,$f,$work/img/wlk" ] || false
done
check "frames 3 to 5 are job files qzx0.cmd to qzx2.cmd of one frame each" $?
printf '%s @%s\r\n' "$root/bin/ray" "$qdir/qzx0.cmd" "$root/bin/ray" "$qdir/qzx1.cmd" \
  "$root/bin/ray" "$qdir/qzx2.cmd" | diff - "$list"
check "the queue list holds the three rows in order, CR LF ended" $?

# A long animation is queued whole: one job file a frame, in order, each naming its frame.
long_frames="$(enter 82 1)\n$(enter 83 2000)\n$(enter 121 wlk)"
run_qzx "3000 $ray\n$dirs\n+300 $animation\n$long_frames\n+300 $queue\n+3000 $close_queue\n+500 $submit\n+2000 end\n"
record_done
list=$(sed -n '3p' "$FAKERENDER_RECORD")
qdir=${list%/qzxque.bat}
long_queue_written() {
  local n f
  for n in $(seq 0 1999); do printf '%s @%s\r\n' "$root/bin/ray" "$qdir/qzx$n.cmd"; done |
    diff -q - "$list" >/dev/null || return 1
  for n in 0 999 1999; do
    f=$((n + 1))
    [ "$(head -1 "$qdir/qzx$n.cmd")" = "-M $f,$f,$work/img/wlk" ] || return 1
  done
  [ "$(find "$qdir" -type f | wc -l)" = 2001 ]
}
long_queue_written
check "frames 1 to 2000 queued: 2000 job files in order, each its own frame, nothing else" $?

# Submit while the spooler is missing: its notice, and the queue is kept, so a second
# Submit tries again (a second notice) and the three job files stay.
rm "$root/bin/spooler"
run_qzx "3000 $ray\n$dirs\n+300 $animation\n$frames\n+300 $queue\n+500 $close_queue\n+500 $submit\n+1500 key \\\\r\n+500 $submit\n+1500 key \\\\r\n+2000 end\n"
[ "$(grep -cx 'Note: Executable not found!' "$work/err.txt")" = 2 ] &&
  [ "$(find "$ORVANTA_WINDIR/jobs" -name 'qzx[0-9].cmd' | wc -l)" = 3 ]
check "Submit without the spooler: reported, the queue kept for the next Submit" $?
ln -s "$fake" "$root/bin/spooler"

# Render without the renderer: its notice, and nothing of the request stays behind.
rm "$root/bin/scanshade"
run_qzx "3000 $scanshade\n$dirs\n$(enter 34 house.rgb)\n+300 $render\n+1500 key \\\\r\n+2000 end\n"
grep -qx 'Note: Executable not found!' "$work/err.txt" && [ ! -e "$FAKERENDER_RECORD" ] &&
  [ -z "$(find "$ORVANTA_WINDIR/jobs" -mindepth 1 2>/dev/null)" ]
check "Render without the renderer: reported, no response file or job directory left" $?
ln -s "$fake" "$root/bin/scanshade"

# The pickers of the design and of the output, from the starting directory: a path typed
# into the picker's name field and OK give the design's directory and file, and the
# output's directory and name.
picker_name='form click 200 332'; picker_ok='form click 400 417'
design_picker='form click 251 128'; output_picker='form click 251 311'
picked="+300 $design_picker\n+500 $picker_name\n+300 key dgn/house.dgn\\\\r\n+300 $picker_ok\n"
picked+="+500 $output_picker\n+500 $picker_name\n+300 key img/pick.rgb\\\\r\n+300 $picker_ok\n"
run_qzx "3000 $scanshade\n$picked+500 $render\n+2000 end\n"
record_done
job=$(sed -n '3s/^@//p' "$FAKERENDER_RECORD")
printf -- '-o rgb,compressed\n%s\n%s\n' "$work/dgn/house.dgn" "$work/img/pick.rgb" | diff - "$job" &&
  sed -n 4p "$FAKERENDER_RECORD" | grep -qx "cwd $work/dgn"
check "a design and an output name chosen in the pickers are rendered" $?

# Move: row 0 picked, then row 2 as its place, gives rows 1, 2, 0.
run_qzx "3000 $ray\n$dirs\n+300 $animation\n$frames\n+300 $queue\n+500 $move\n+500 $row0\n+500 $row2\n+500 $close_queue\n+500 $submit\n+2000 end\n"
record_done
list=$(sed -n '3p' "$FAKERENDER_RECORD")
qdir=${list%/qzxque.bat}
printf '%s @%s\r\n' "$root/bin/ray" "$qdir/qzx1.cmd" "$root/bin/ray" "$qdir/qzx2.cmd" \
  "$root/bin/ray" "$qdir/qzx0.cmd" | diff - "$list"
check "a row moved from the top to the last row comes after the other two" $?

# Requests that share a shape: a script on the render form, then Render, the response
# file's lines and what the message line said ("-" for nothing). The region by a click on
# the preview's lower right grid cell (640 x 480, two divisions); the region typed from
# 0,0 to 639,479; the keyframe at frame 7 with its base name emptied; the pen-coded image
# after antialiasing, filtering and stereo were set, each clicked again once it is set; an
# animation of one frame; the scale and the contour renderer's value at their upper end
# and just past it, the scale keeping its value.
region='form click 635 78'; grid='form click 550 212'; keyframe='form click 150 356'
antialias='form click 380 48'; filtering='form click 480 48'; scaling='form click 635 48'
stereo='form click 380 78'; pen_coded='form click 510 78'; contour_value='form click 380 48'
single="3000 $scanshade\n$dirs\n$(enter 34 house.rgb)"
options="+300 $antialias\n+300 $filtering\n+300 $stereo"
range_said='Value must be between 0.10 and 5.00'
request_cases=(
  "region cell|$single\n+300 $region\n+300 $grid\n+300 form click 400 200|-o rgb,compressed;-x 320;-y 240;-X 639;-Y 479;$work/dgn/house.dgn;$work/img/house.rgb|-"
  "region typed|$single\n+300 $region\n$(enter 68 0)\n$(enter 73 0)\n$(enter 74 639)\n$(enter 75 479)|-o rgb,compressed;-X 639;-Y 479;$work/dgn/house.dgn;$work/img/house.rgb|-"
  "keyframe base emptied|3000 $scanshade\n$dirs\n+300 $keyframe\n$(enter 300 '')|-M 7,7,$work/img/---;-o rgb,compressed;$work/dgn/house.dgn|-"
  "pen-coded image|$single\n$options\n+300 $pen_coded\n$options\n+300 $pen_coded\n$options\n+300 $animation|-o rgb,compressed;-P;$work/dgn/house.dgn;$work/img/house.rgb|-"
  "frames 5 to 5|3000 $scanshade\n$dirs\n+300 $animation\n$(enter 82 5)\n$(enter 83 5)\n$(enter 121 wlk)|-M 5,5,$work/img/wlk;-o rgb,compressed;$work/dgn/house.dgn|-"
  "scale 5.0, then 5.01|$single\n+300 $scaling\n$(enter 20 5.0)\n$(enter 20 5.01)|-o rgb,compressed;-S 5.00;$work/dgn/house.dgn;$work/img/house.rgb|$range_said"
  "contour value 5.0, then 5.01|3000 $contour\n$dirs\n$(enter 34 house.rgb)\n+300 $contour_value\n$(enter 97 5.0)\n$(enter 97 5.01)|-o rgb,compressed;$work/dgn/house.dgn;$work/img/house.rgb|$range_said"
)
for c in "${request_cases[@]}"; do
  IFS='|' read -r name steps lines said <<<"$c"
  run_qzx "$steps\n+300 $render\n+2000 end\n" && record_done
  job=$(sed -n '3s/^@//p' "$FAKERENDER_RECORD" 2>/dev/null)
  [ -n "$job" ] && tr ';' '\n' <<<"$lines" | diff - "$job" &&
    diff <([ "$said" = - ] || echo "Message line: $said") <(grep '^Message line: ' "$work/err.txt")
  check "$name: the response file holds exactly its lines, the message line its text" $?
done

# Refusals that share a shape: the message on the message line (standard error without a
# display) and nothing started. A ray-traced animation at Render; project files of two
# words and of version 2 picked in the project list.
mkdir -p "$root/orvant/projects"
project_pick='1000 key \\r\n3000 form click 120 300\n+500 form click 100 75\n+2000 end\n'
refusal_cases=(
  "ray animation|-|3000 $ray\n$dirs\n+300 $animation\n$frames\n+300 $render\n+2000 end\n|Lumenfold animations must be queued."
  "two words|PROJECT VERSION|$project_pick|Invalid project file."
  "version 2|PROJECT VERSION 2|$project_pick|Invalid version in project file."
)
for c in "${refusal_cases[@]}"; do
  IFS='|' read -r name project steps message <<<"$c"
  rm -f "$root/orvant/projects/"*
  [ "$project" = - ] || printf '%s\r\n' "$project" >"$root/orvant/projects/bad.prj"
  if [ "$project" = - ]; then run_qzx "$steps"; else
    (cd "$work" && printf '%b' "$steps" >script.txt && rm -rf "$FAKERENDER_RECORD" "$ORVANTA_WINDIR" &&
      ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" >out.txt 2>err.txt)
  fi
  grep -qxF "Message line: $message" "$work/err.txt" && [ ! -e "$FAKERENDER_RECORD" ]
  check "$name: \"$message\" and nothing started" $?
done
rm -f "$root/orvant/projects/"*
# A listed project whose name holds '#' is refused when picked: setup.txt would read its
# line as a comment, and the next start would know no current project.
printf 'PROJECT VERSION 1\r\n' >"$root/orvant/projects/job#2.prj"
(cd "$work" && printf '%b' "$project_pick" >script.txt && rm -rf "$ORVANTA_WINDIR" &&
  ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" >out.txt 2>err.txt)
grep -qxF "Message line: Project name holding '#' refused: rename the project file." "$work/err.txt" &&
  [ -z "$(tr -d '\r' <"$ORVANTA_WINDIR/setup.txt" | sed -n 's/^project=//p')" ]
check "a listed project named with '#' is refused when picked, not made current" $?
rm -f "$root/orvant/projects/"*

# Rows 1 to 2 of five queued frames (A to E) moved to row 2 of the rest (A, D, E) give
# A, D, B, C, E; with a long settings directory every row is over 150 characters and
# written whole.
range='form click 170 255'; row1='form click 114 31'
five="$(enter 82 1)\n$(enter 83 5)\n$(enter 121 wlk)"
long_settings="$work/$(printf 's%.0s' $(seq 90))"
(export ORVANTA_WINDIR=$long_settings
  run_qzx "3000 $ray\n$dirs\n+300 $animation\n$five\n+300 $queue\n+500 $range\n+500 $row1\n+500 $row2\n+500 $row2\n+500 $close_queue\n+500 $submit\n+2000 end\n")
record_done
list=$(sed -n '3p' "$FAKERENDER_RECORD")
qdir=${list%/qzxque.bat}
printf '%s @%s\r\n' "$root/bin/ray" "$qdir/qzx0.cmd" "$root/bin/ray" "$qdir/qzx3.cmd" \
  "$root/bin/ray" "$qdir/qzx1.cmd" "$root/bin/ray" "$qdir/qzx2.cmd" \
  "$root/bin/ray" "$qdir/qzx4.cmd" | diff - "$list" &&
  [ "$(tr -d '\r' <"$list" | awk 'length < 150' | wc -l)" = 0 ]
check "a range moved to its place; rows over 150 characters written whole" $?

# Deleting the loaded project: saved as job, picked in the list (loaded), deleted with
# the confirmation; every directory is then the root, as Save under a new name shows.
delete_steps='1000 key \\r\n3000 form click 120 300\n+300 start 21\n+300 key job\\r\n+300 form click 51 272\n'
# The saved name stands selected: the first click clears it, the second loads the project.
delete_steps+='+500 form click 100 75\n+500 form click 100 75\n+500 form click 151 272\n+1000 key \\r\n'
delete_steps+='+1000 start 21\n+300 key \\<home>\\<ctrl+k>after\\r\n+300 form click 51 272\n+2000 end\n'
(cd "$work" && printf '%b' "$delete_steps" >script.txt && rm -rf "$ORVANTA_WINDIR" &&
  ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" >out.txt 2>err.txt)
[ ! -e "$ORVANTA_WINDIR/projects/job.prj" ] &&
  [ "$(tr -d '\r' <"$ORVANTA_WINDIR/projects/after.prj" | sed 1d | sed 's/^[a-z_]*=//' | sort -u)" = "$root" ]
check "deleting the loaded project sets every directory to the root" $?

# A setup.txt that cannot be written (a folder in its place): Save, the pick of the saved
# project and its Delete each say so in a notice; the project file is saved and deleted.
unwritable_steps='1000 key \\r\n3000 form click 120 300\n+300 start 21\n+300 key job\\r\n+300 form click 51 272\n+1000 key \\r\n'
unwritable_steps+='+500 form click 100 75\n+500 form click 100 75\n+1000 key \\r\n'
unwritable_steps+='+500 form click 151 272\n+1000 key \\r\n+1000 key \\r\n+2000 end\n'
(cd "$work" && printf '%b' "$unwritable_steps" >script.txt && rm -rf "$ORVANTA_WINDIR" &&
  mkdir -p "$ORVANTA_WINDIR/setup.txt" && ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" >out.txt 2>err.txt)
[ "$(grep -cxF "Note: Could not write $ORVANTA_WINDIR/setup.txt!" "$work/err.txt")" = 3 ] &&
  [ -d "$ORVANTA_WINDIR/projects" ] && [ ! -e "$ORVANTA_WINDIR/projects/job.prj" ]
check "Save, pick and Delete of a project say that setup.txt could not be written" $?

# The project form (main-form gadget Project): Save under a typed name writes the version
# line and the fourteen directories, all the starting directory here, CR LF ended.
(cd "$work" && printf '1000 key \\r\n3000 form click 120 300\n+300 start 21\n+300 key job\\r\n+300 form click 51 272\n+2000 end\n' >script.txt &&
  rm -rf "$ORVANTA_WINDIR" && ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" >out.txt 2>err.txt)
check "a project run ends with status 0" $?
{
  printf 'PROJECT VERSION 1\r\n'
  for key in view_dgn_dir imag_dgn_dir imag_out_dir disp_img_dir disp_seq_dir glim_glim_dir \
    glim_ink_dir conv_img_dir conv_out_dir mrg_fore_dir mrg_back_dir mrg_out_dir str_img_dir \
    str_out_dir; do printf '%s=%s\r\n' "$key" "$work"; done
} | diff - "$ORVANTA_WINDIR/projects/job.prj"
check "Save on the project form writes job.prj: its version, then the fourteen keys in order" $?
# A project file that cannot be written (a file where the projects folder goes) is
# reported, and the name is not made current: the next start would not find it.
(cd "$work" && printf '1000 key \\r\n3000 form click 120 300\n+300 start 21\n+300 key job\\r\n+300 form click 51 272\n+2000 end\n' >script.txt &&
  rm -rf "$ORVANTA_WINDIR" && mkdir -p "$ORVANTA_WINDIR" && touch "$ORVANTA_WINDIR/projects" &&
  ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" >out.txt 2>err.txt)
grep -qxF "Message line: Could not open project file to write." "$work/err.txt" &&
  [ -z "$(tr -d '\r' <"$ORVANTA_WINDIR/setup.txt" | sed -n 's/^project=//p')" ]
check "a project that cannot be saved is reported and not made the current one" $?
# A name setup.txt could not hold as the current project (over 51 characters) is refused
# at Save: no file, and the setup's project stays.
long_name=$(printf 'p%.0s' $(seq 60))
(cd "$work" && printf '1000 key \\r\n3000 form click 120 300\n+300 start 21\n+300 key %s\\r\n+300 form click 51 272\n+2000 end\n' "$long_name" >script.txt &&
  rm -rf "$ORVANTA_WINDIR" && ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" >out.txt 2>err.txt)
grep -qxF "Message line: Project name too long (at most 51 characters)." "$work/err.txt" &&
  [ ! -e "$ORVANTA_WINDIR/projects/$long_name.prj" ] &&
  [ -z "$(tr -d '\r' <"$ORVANTA_WINDIR/setup.txt" | sed -n 's/^project=//p')" ]
check "a project name over 51 characters is refused at Save" $?

if [ $# -ge 6 ]; then
  rm "$root/bin/scanshade" "$root/bin/spooler"
  ln -s "$4" "$root/bin/scanshade"
  ln -s "$5" "$root/bin/spooler"
  cp "$6" "$work/dgn/example.dgn"
  rm "$work/dgn/house.dgn"
  # TIFF output, which identify reads, from the root's setup file.
  printf 'SETUP VERSION 2\r\n#\r\n#\r\n#\r\nwarning=on\r\nraster_output=tiff,compressed\r\n' \
    >"$root/orvant/setup.txt"
  two="$(enter 34 one.tif)\n+300 $queue\n+500 $close_queue\n$(enter 34 two.tif)\n+300 $queue\n+500 $close_queue"
  (export SPOOLER_EXIT=1; run_qzx "3000 $scanshade\n$dirs\n$two\n+500 $submit\n+2000 end\n")
  # Completed lines of the two images that lie between rules of "=" of the batch's log.
  between_rules() {
    tr -d '\r' <"$1" | awk '/^=+$/ { n++; if (n > 1) { done += seen; seen = 0 } next }
      n && /\/img\/(one|two)\.tif  Completed  Elapsed Time:/ { seen++ } END { print done + 0 }'
  }
  log=""
  for _ in $(seq 600); do
    log=$(find "$ORVANTA_WINDIR/jobs" -name qzxque.txt 2>/dev/null | head -1)
    [ -n "$log" ] && [ "$(between_rules "$log")" = 2 ] && break
    sleep 0.5
  done
  [ -n "$log" ] && [ "$(between_rules "$log")" = 2 ]
  check "two queued scanshade jobs end Completed between rules of the batch's log" $?
  /usr/bin/identify "$work/img/one.tif" >/dev/null && /usr/bin/identify "$work/img/two.tif" >/dev/null
  check "both images read back" $?
fi
finish
