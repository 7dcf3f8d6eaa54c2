#!/usr/bin/env bash
# The class library's process entry: the application object runs with the real argument
# vector (the command line joined from it), InitInstance's FALSE ends the program with
# ExitInstance's status, and Run's quit code is the exit status.
# Usage: entry_test.sh ENTRY_PROGRAM
set -uo pipefail
program=$1
. "$(dirname "$0")/../../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

out=$("$program" "a b" "" -Lx)
status=$?
[ $status -eq 3 ]
check "InitInstance FALSE ends with ExitInstance's status ($status)" $?
[ "$(printf '%s\n' "$out" | sed -n 1p)" = 'command line ["a b" "" -Lx]' ]
check "the command line joins the words after the program's name" $?
printf '%s\n' "$out" | grep -qx "argc 4"
check "the real argument vector is kept" $?
printf '%s\n' "$out" | grep -qx "name mfc_entry_program" && printf '%s\n' "$out" | grep -qx "exe mfc_entry_program"
check "without a title string the application takes the program's name" $?

"$program" run >/dev/null
status=$?
[ $status -eq 4 ]
check "Run ends with the quit code ($status)" $?
finish
