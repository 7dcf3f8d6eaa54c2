#!/usr/bin/env bash
# dlgdemo driven by input scripts, with a display present (SDL's dummy driver) that the
# scripted runs leave alone: the print options dialog's modal loop takes Tab, Tab, "12" and
# Enter and answers as the injected input does; the menu loop waits for the script's lines
# while a pop-up is open (a click on "&File", a dump while it is open, a click on
# "&Open..."); the list dialog takes a double click. Places on the screen come from runs
# shown on the dummy display.
# Usage: script_test.sh DLGDEMO
set -uo pipefail
demo=$(readlink -f "$1")
. "$(dirname "$0")/../checks.sh"
export SDL_VIDEODRIVER=dummy
cd "$work" || exit 1

# shown ARGS: what dlgdemo prints once shown on the dummy display (it waits for input
# there, so it is stopped after a while).
shown() { timeout 3 "$demo" "$@" >shown.txt 2>&1; }
# scripted TEXT ARGS: dlgdemo with the script TEXT; output in out.txt, status in $status.
scripted() {
  printf '%b' "$1" >script.txt
  shift
  ORVANTA_INPUT_SCRIPT=$work/script.txt "$demo" "$@" >out.txt 2>&1
  status=$?
}
# centre WHAT ID: the middle of a printed rectangle "WHAT ID X Y W H" in shown.txt or out.txt.
centre() {
  local x y w h
  read -r _ _ x y w h < <(grep -h "^$1 $2 " shown.txt out.txt 2>/dev/null | head -1)
  [ -n "${h:-}" ] && echo "$((x + w / 2)) $((y + h / 2))"
}

"$demo" --print-options --inject >injected.txt 2>&1
scripted '+0 key \\t\\t12\\r\n' --print-options
[ $status -eq 0 ] && grep -qx "text 807 12" out.txt && grep -qx "answer 1" out.txt &&
  [ "$(grep -c '^ready' out.txt)" = 0 ] && grep -qx "answer 1" injected.txt
check "Tab, Tab, 12 and Enter fill 807 and answer Print, without the display" $?

shown --menu
file=$(centre bar 0)
rm -f shown.txt
scripted "100 click $file\n" --menu
open=$(centre item 40000)
scripted "100 click $file\n500 dump menu.ppm\n700 click $open\n" --menu
[ -n "$file" ] && [ -n "$open" ] && [ $status -eq 0 ] && grep -qx "command 40000" out.txt
check "a click on File, then at 700 ms one on its Open item chooses 40000 ($file, $open)" $?
[ "$(head -c 16 menu.ppm | tr '\n' ' ')" = "P6 1024 768 255 " ]
check "a dump at 500 ms while the pop-up waits for the script" $?

shown --list
item=$(centre item 3)
scripted "100 click $item\n150 click $item\n" --list
[ -n "$item" ] && [ $status -eq 0 ] && grep -qx "result 3" out.txt
check "a double click on item 3 ends the list dialog with 3 ($item)" $?
finish
