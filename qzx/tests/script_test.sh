#!/usr/bin/env bash
# qzx driven by input scripts on a suite root of the test's own (a blank in its name),
# fakerender standing for <root>/bin/scout and recording how it was started: "qzx 100"
# starts [<root>/bin/scout] from the root with ORVANTA and RETOUCHER set, "qzx abc" starts
# nothing, a missing program, or one that cannot be started, is reported with its path; Escape, Ctrl+C and the exit gadget
# end the program, Escape with a sub-form open only closes it; an ORVANTA that names no
# directory ends the start-up with its message, and so does a root without the forms;
# without ORVANTA the installation prefix is the root and goes into the environment; the
# fatal signals print their notice and end with status 1.
# Usage: script_test.sh QZX FAKERENDER BUILD_DIR
set -uo pipefail
qzx=$1
fake=$2
built=$3
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA_INPUT_SCRIPT
export ORVANTA_WINDIR="$work/settings"
export FAKERENDER_RECORD="$work/record.txt"

# A suite root with the forms of the 1024 x 768 screen; `with_scout` adds the program.
make_root() {  # DIR [with_scout]
  mkdir -p "$1/bin" "$1/orvant"
  ln -s "$built/orvant/forms_c" "$1/orvant/forms_c"
  [ "${2:-}" = with_scout ] && ln -s "$fake" "$1/bin/scout"
  return 0
}
root="$work/Suite Root"
make_root "$root" with_scout
export ORVANTA="$root"

# The record of the program start, once fakerender has written all of it (it runs by
# itself, so it may still be writing when qzx has ended).
record_done() {
  for _ in $(seq 100); do
    grep -qx end "$FAKERENDER_RECORD" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# Runs qzx in $work with the script's lines: status, stdout and stderr in out.txt, err.txt.
run_qzx() {  # SCRIPT_TEXT ARGS...
  local script=$1
  shift
  printf '%b' "$script" >"$work/script.txt"
  rm -f "$FAKERENDER_RECORD" "$work"/*.ppm
  (cd "$work" && ORVANTA_INPUT_SCRIPT=script.txt timeout 60 "$qzx" "$@" >out.txt 2>err.txt)
}

# A Return on the main form before anything else presses nothing.
dismiss='1000 key \\r\n'

run_qzx "${dismiss}10000 end\n" 100
check "qzx 100 ends with status 0" $?
! grep -q 'FATAL' "$work/err.txt"
check "the start-up's forms load" $?
record_done
check "qzx 100 starts scout" $?
expected=$(printf 'pid X\n%s\ncwd %s\nORVANTA=%s\nRETOUCHER=%s\nend' "$root/bin/scout" "$root" "$root" \
  "$root/Retoucher")
[ "$(sed '1s/^pid .*/pid X/' "$FAKERENDER_RECORD")" = "$expected" ]
check "[<root>/bin/scout] alone, from the root, with ORVANTA and RETOUCHER set" $?

run_qzx "${dismiss}10000 end\n" abc
check "qzx abc ends with status 0" $?
sleep 1
[ ! -e "$FAKERENDER_RECORD" ]
check "qzx abc starts nothing" $?

bare="$work/Bare Root"
make_root "$bare"
ORVANTA="$bare" run_qzx "${dismiss}4000 key \\\\r\n10000 end\n" 100
check "a missing program: the program goes on" $?
grep -A1 -x 'Note: Executable not found!' "$work/err.txt" | tail -1 | grep -qxF "$bare/bin/scout"
check "a missing program: \"Executable not found!\" with its path" $?

# A program file that is there but cannot be started (no execute permission) is reported
# too, not passed over in silence.
touch "$bare/bin/scout"
chmod 644 "$bare/bin/scout"
ORVANTA="$bare" run_qzx "${dismiss}4000 key \\\\r\n10000 end\n" 100
grep -A1 -x 'Note: Could not start the program!' "$work/err.txt" | tail -1 | grep -qxF "$bare/bin/scout"
check "a program that cannot be started: \"Could not start the program!\" with its path" $?

for ending in 'Escape:3000 key \\e' 'Ctrl+C:3000 key \\<ctrl+c>' 'the exit gadget:3000 form click 120 630'; do
  run_qzx "${dismiss}${ending#*:}\n9000 dump late.ppm\n"
  [ $? -eq 0 ] && [ ! -e "$work/late.ppm" ]
  check "${ending%%:*} on the main form ends the program with status 0" $?
done
run_qzx "${dismiss}3000 form click 120 150\n4000 key \\\\e\n5000 dump alive.ppm\n6000 key \\\\e\n9000 dump late.ppm\n"
[ $? -eq 0 ] && [ -e "$work/alive.ppm" ] && [ ! -e "$work/late.ppm" ]
check "Escape with the render activity open closes it, a second Escape exits" $?

ORVANTA="$work/no such root" run_qzx ""
[ $? -eq 0 ] && grep -qx 'Warning: Environment variable specified for ORVANTA is invalid!' "$work/err.txt"
check "an ORVANTA that names no directory: its message and status 0" $?

# A root without the forms: the notice that main.frm cannot be loaded is shown although
# the message box's own form cannot be loaded either.
mkdir -p "$work/formless/bin" "$work/formless/orvant"
ORVANTA="$work/formless" run_qzx ""
grep -q 'FATAL: .*Unable to load form "main.frm"' "$work/err.txt"
check "a root without forms says that main.frm cannot be loaded" $?

# Without ORVANTA the root is the installation prefix of the program: a copy of qzx in a
# prefix of its own.
prefix="$work/prefix"
make_root "$prefix" with_scout
cp "$qzx" "$prefix/bin/qzx"
ln -s "$built/fonts" "$prefix/fonts"
(unset ORVANTA; qzx="$prefix/bin/qzx" run_qzx "${dismiss}10000 end\n" 100)
record_done && grep -qxF "ORVANTA=$prefix" "$FAKERENDER_RECORD" && grep -qxF "cwd $prefix" "$FAKERENDER_RECORD"
check "without ORVANTA the prefix is the root and is put into the environment" $?

# The fatal signals, on the real clock: the notice on standard error, status 1.
for sig in SEGV:'Segmentation violation' INT:'Interrupt process' FPE:'Floating point exception'; do
  (cd "$work" && exec "$qzx" >out.txt 2>err.txt) &
  pid=$!
  sleep 2  # the start-up's 2 s before the main loop
  kill -"${sig%%:*}" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 1 ] && grep -qxF "$qzx: ${sig#*:}. Exiting..." "$work/err.txt"
  check "SIG${sig%%:*} prints \"${sig#*:}. Exiting...\" and ends with status 1" $?
done
finish
