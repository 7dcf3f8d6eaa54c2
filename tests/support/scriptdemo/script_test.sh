#!/usr/bin/env bash
# Input scripts driving scriptdemo as a process (the scripts are in scripts/, the client
# area at 101, 99 on a 640 x 480 screen): a click and End give the messages the same input
# injected by hand gives; every printable character, the escapes and the named keys type
# what they should; absolute lines run at once while "+0" lines wait until the program is
# idle; verbs of the program run at their times; dumps show the screen of their moment and
# go to the directory the program started in; a drag follows the script; the end comes at
# 600,000 ms without that much real time, and after the last line; malformed scripts end
# the run with status 3 and the line named.
# Usage: script_test.sh SCRIPTDEMO
set -uo pipefail
demo=$(readlink -f "$1")
scripts=$(cd "$(dirname "$0")/scripts" && pwd)
. "$(dirname "$0")/../checks.sh"
need_tools "python3 (scripts/install-deps.sh)" /usr/bin/python3
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
cd "$work" || exit 1

# run SCRIPT [ARGS]: scriptdemo driven by the script; output in out.txt, errors in err.txt,
# status in $status.
run() {
  local script=$1
  shift
  ORVANTA_INPUT_SCRIPT=$script "$demo" "$@" >out.txt 2>err.txt
  status=$?
}
# before A B: line A comes before line B in out.txt (whole lines).
before() {
  local a b
  a=$(grep -nxF -- "$1" out.txt | head -1 | cut -d: -f1)
  b=$(grep -nxF -- "$2" out.txt | head -1 | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}
blue="0 0 255" green="0 255 0" red="255 0 0"

run "$scripts/click_end.txt"
[ $status -eq 0 ] && grep -qx "client 101 99 298 180" out.txt
check "the scripts' coordinates hold: client area at 101, 99" $?
cp out.txt scripted.txt
"$demo" --inject >injected.txt 2>&1
diff scripted.txt injected.txt
check "a scripted click and End give the messages of the same injected input" $?
grep -qx "WM_LBUTTONDOWN 0x1 149 71 t=100" scripted.txt && grep -qx "WM_KEYDOWN 0x23 0x1 t=200" scripted.txt &&
  grep -qx "quit t=300" scripted.txt
check "the click lands at the client point at 100 ms, End at 200, the end at 300" $?

run "$scripts/typing.txt"
chars=$(sed -n 's/^WM_CHAR \([0-9]*\) .*/\1/p' out.txt | tr '\n' ' ')
want="$(seq -s ' ' 32 126) 13 27 8 9 1 "
[ $status -eq 0 ] && [ "$chars" = "$want" ]
check "every printable character, \\r \\e \\b \\t and \\<ctrl+a> type their characters" $?
[ "$(grep -B2 -A2 -x "WM_CHAR 65 t=100" out.txt | cut -d' ' -f1-2 | tr '\n' ' ')" = \
  "WM_KEYDOWN 0x10 WM_KEYDOWN 0x41 WM_CHAR 65 WM_KEYUP 0x41 WM_KEYUP 0x10 " ]
check "a capital holds Shift around its key" $?
missing=0
for key in 0x74 0x2e 0x21 0x24; do
  grep -qx "WM_KEYDOWN $key 0x1 t=100" out.txt || missing=1
done
check "F5, Delete, PageUp and Home are their keys" $missing
[ "$(grep -B1 -A2 -x "WM_KEYDOWN 0x24 0x1 t=100" out.txt | cut -d' ' -f1-2 | tr '\n' ' ')" = \
  "WM_KEYDOWN 0x11 WM_KEYDOWN 0x24 WM_KEYUP 0x24 WM_KEYUP 0x11 " ]
check "\\<ctrl+Home> holds Ctrl around Home" $?

run "$scripts/idle.txt"
before "mark at-once t=100" "WM_MOUSEMOVE 0x0 149 71 t=100" &&
  before "work 3" "mark idle t=100" && before "WM_LBUTTONUP 0x0 149 71 t=100" "mark idle t=100"
check "a line at the click's time runs before the click is taken, a +0 line only once it is done" $?
[ "$(pixel at-once.ppm 200 150)" = "$blue" ] && [ "$(pixel idle.ppm 200 150)" = "$red" ]
check "a dump at the click's time shows the screen before it, a +0 dump after its painting" $?

run "$scripts/timed.txt"
grep -qx "mark hello t=250" out.txt && grep -qx "mark later t=290" out.txt
check "the program's verb runs at 250 ms, and +40 after it at 290 ms" $?
[ "$(pixel early.ppm 200 150)" = "$blue" ] && [ "$(pixel late.ppm 200 150)" = "$green" ] &&
  [ "$(head -c 15 late.ppm | tr '\n' ' ')" = "P6 640 480 255 " ]
check "dumps at 500 and 1500 ms show the whole screen before and after the 1000 ms change" $?

mkdir -p elsewhere
run "$scripts/start_dir.txt" --chdir elsewhere
[ $status -eq 0 ] && [ -s start-dir.ppm ] && [ -z "$(ls elsewhere)" ]
check "a dump's relative name is taken from the directory the program started in" $?

run "$scripts/drag.txt"
grep -qx "moved 151 129" out.txt && [ "$(pixel moved.ppm 160 140)" = "$blue" ]
check "a press on the caption, a move and a release drag the window by 50, 30" $?

run "$scripts/buttons.txt"
grep -qx "WM_LBUTTONDOWN 0x9 149 71 t=100" out.txt && grep -qx "WM_LBUTTONUP 0x8 149 71 t=100" out.txt &&
  grep -qx "WM_RBUTTONUP 0x0 159 76 t=100" out.txt && grep -qx "WM_MBUTTONDOWN 0x10 149 71 t=100" out.txt &&
  before "WM_MOUSEMOVE 0x0 149 71 t=100" "WM_KEYDOWN 0x11 0x1 t=100"
check "ctrl+left holds Ctrl around the left button; right and middle press where they are told" $?

start=$(date +%s)
run "$scripts/long.txt"
took=$(($(date +%s) - start))
[ $status -eq 0 ] && grep -qx "quit t=600000" out.txt && [ $took -lt 20 ]
check "end at 600,000 ms ends with status 0 after $took s of real time" $?

run "$scripts/last.txt"
[ $status -eq 0 ] && [ "$(tail -2 out.txt | tr '\n' ' ')" = "WM_LBUTTONUP 0x0 149 71 t=100 quit t=100 " ]
check "after the last line the program ends once it is idle" $?

# Scripts that end the run with status 3: the text, the line number the message names, and
# whether the lines before it ran (a verb is known only when its line comes).
while IFS='|' read -r text number ran; do
  printf '%b' "$text" >bad.txt
  run bad.txt
  shown=$(printf '%b' "$text" | sed -n "${number}p")
  grep -qF "input script bad.txt:$number: " err.txt && grep -qF -- ": $shown" err.txt &&
    [ "$(grep -c '^mark' out.txt)" = "$ran" ] && [ $status -eq 3 ]
  result=$?
  check "status 3 naming line $number of '$text' ($(head -1 err.txt))" $result
done <<'CASES'
50 mark first\nabc click 1 2\n|2|0
100 wait\n50 wait\n|2|0
100 click 1\n|1|0
100 click 1 2 sideways\n|1|0
100 move 1 2 left\n|1|0
100 key \\q\n|1|0
100 key \\<Nope>\n|1|0
100 key \\<End\n|1|0
100 key \\\n|1|0
100 key \n|1|0
100 dump\n|1|0
100 end now\n|1|0
+ end\n|1|0
2147483648 end\n|1|0
50 mark first\n100 jump 4\n|2|1
50 mark first\n100 mark two words\n|2|1
50 mark first\n100 click 640 10\n|2|1
50 mark first\n100 dump no/such/dir/x.ppm\n|2|1
CASES
run "$work/missing.txt"
[ $status -eq 3 ] && grep -qx "input script $work/missing.txt: cannot be read (No such file or directory)" err.txt
result=$?
check "a script that cannot be read ends the run with status 3 ($(cat err.txt))" $result
finish
