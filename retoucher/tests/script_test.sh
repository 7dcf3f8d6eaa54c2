#!/usr/bin/env bash
# retoucher as a process, headless under input scripts: the display depth it takes from the
# screen (true colour at 24 bits, an 8-bit table below, -e on a true-colour screen), the
# fonts it loads by screen height (the large ones from 720 rows), a missing symbol file or
# font ending the start with its message and a failure status, and Exit from the menu
# ending the run with status 0.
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

printf '+0 command debug_display_mode\n+0 menu 40005\n' >mode.txt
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
[ "$status" -eq 0 ] && [ "$(cat state.out)" = "panel none" ]
check "without an image no picture window is open" $?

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
