#!/usr/bin/env bash
# Every keyin command of retoucher's command table (the commands no menu item starts), run
# under an input script as the script driver runs one, then answered with resets and
# Escape: each ends, and the editor quits when asked, none left waiting for ever.
# Usage: keyin_script_test.sh RETOUCHER_SCRIPT COMMANDS_SOURCE
set -uo pipefail
driver=$(realpath "$1")
table=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA RETOUCHER
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1

/usr/bin/python3 -c "
import numpy as np
c = np.random.default_rng(4).integers(0, 256, (60, 80, 3), dtype=np.uint8)
open('c.ppm', 'wb').write(b'P6 80 60 255\n' + c.tobytes())" || { echo "FAILED: the test image"; exit 1; }
# The table's names, and those its menu bindings name.
grep -o '{"[a-z0-9_]*", [a-z_]*, 0}' "$table" | sed 's/{"\([a-z0-9_]*\)".*/\1/' | sort -u >names.txt
grep -o '{"[a-z0-9_]*", 4[0-9]*}' "$table" | sed 's/{"\([a-z0-9_]*\)".*/\1/' | sort -u >menu.txt
comm -23 names.txt menu.txt | grep . >keyins.txt
[ "$(wc -l <keyins.txt)" -gt 80 ]
check "the command table lists its keyin commands ($(wc -l <keyins.txt))" $?

cat >one.sh <<'ONE'
#!/usr/bin/env bash
printf '+100 command %s\n+200 reset\n+200 key \\e\n+200 reset\n+200 key \\e\n+200 reset\n+0 menu 40005\n' "$1" >"$1.txt"
timeout 60 "$2" "$1.txt" -- c.ppm >"$1.out" 2>"$1.err" </dev/null
echo "$1 $?"
ONE
chmod +x one.sh
xargs -P3 -I{} ./one.sh {} "$driver" <keyins.txt >results.txt
hung=$(grep -v ' 0$' results.txt | tr '\n' ' ')
[ "$(wc -l <results.txt)" -eq "$(wc -l <keyins.txt)" ] && [ -z "$hung" ]
check "every keyin command ends under a script and the editor quits ($hung)" $?
finish
