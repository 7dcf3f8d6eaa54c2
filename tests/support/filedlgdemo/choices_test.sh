#!/usr/bin/env bash
# Choices in the picture viewer's Open dialog: two files give the directory and their
# names after single blanks, the offset at the first name; one file gives its path; a
# name holding a blank is refused with its message and the dialog stays open (the steps
# then run out: a Cancel, error 0); nothing scripted and no display is a Cancel at once.
# Usage: choices_test.sh FILEDLGDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

dir=$(cd "$work" && pwd -P)/pictures
mkdir -p "$dir"
for name in A.rgb b.RGB c.tif Makefile "d e.rgb"; do : >"$dir/$name"; done

out=$("$demo" --choose "$dir" b.RGB A.rgb)
[ "$out" = "$(printf 'result %s A.rgb b.RGB\noffset %d' "$dir" $((${#dir} + 1)))" ]
check "two files give \"DIR A.rgb b.RGB\" with the offset at A.rgb ($out)" $?

out=$("$demo" --choose "$dir" Makefile)
[ "$out" = "$(printf 'result %s/Makefile\noffset %d' "$dir" $((${#dir} + 1)))" ]
check "one file gives its path ($out)" $?

out=$("$demo" --choose "$dir" A.rgb "d e.rgb")
printf '%s\n' "$out" | grep -qx "Open: d e.rgb" &&
  printf '%s\n' "$out" | grep -q "^This name holds a blank\." &&
  [ "$(printf '%s\n' "$out" | tail -n 1)" = "cancelled error 0" ]
check "a name with a blank is refused and the dialog stays ($out)" $?

out=$("$demo" --choose "$dir/missing" A.rgb)
[ "$(printf '%s\n' "$out" | tail -n 1)" = "cancelled error 0" ]
check "a missing directory lists nothing to choose ($out)" $?

"$demo" --choose >/dev/null 2>&1
[ $? -eq 2 ]
check "a bad command line is refused" $?
[ "$failures" -eq 0 ] || exit 1
