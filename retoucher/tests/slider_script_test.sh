#!/usr/bin/env bash
# The display gamma chosen on the value slider (Linearize): a value typed into its field, a
# click on the middle of its scale (the value of that column by the slider's measures),
# letters (the minimum) and Cancel (the gamma stays); the picture window then equals the
# golden display_golden.py draws from the display rules at that gamma.
# Usage: slider_script_test.sh RETOUCHER_SCRIPT
set -uo pipefail
driver=$(realpath "$1")
golden=$(dirname "$(realpath "$0")")/display_golden.py
. "$(dirname "$0")/../../tests/support/checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA RETOUCHER
export ORVANTA_WINDIR="$work/settings"
cd "$work" || exit 1

/usr/bin/python3 - <<'PY'
w, h = 40, 30
data = bytearray()
for y in range(h):
    for x in range(w):
        data += bytes([(x * 37) % 256, (y * 23) % 256, ((x + y) * 11) % 256])
open("wide.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + data)
PY

# The middle column of the scale, from the slider's measures at panel scale 1.5 (a screen
# of 768 rows): continuous, 1.0 to 2.2, 256 long.
middle=$(/usr/bin/python3 - <<'PY'
s, lo, hi, length = 1.5, 1.0, 2.2, 256
m = int(length * s)
q = (hi - lo) / (m - 1)
c = int(m / s + 2)
d = c + 10 if c > 219 else 230
u = (d - c + 12) // 2
x0, x1 = int(u * s), int((u + c - 1) * s)
k = (x0 + x1) // 2
print("%.17g" % (lo + (k - x0 - 1) * q))
PY
)

# Items of the slider: 3 cancel, 4 accept, 7 the scale, 8 the value field.
while read -r name answer gamma; do
  printf '+300 command linearize\n%b+300 command debug_window\n+300 dump shot.ppm\n+300 menu 40005\n' "$answer" >"$name.txt"
  rm -f shot.ppm
  "$driver" "$name.txt" -- wide.ppm >"$name.out" 2>"$name.err"
  status=$?
  size=$(sed -n 's/^    window size(x,y)=\([0-9]*\),\([0-9]*\)$/\1 \2/p' "$name.out")
  [ "$gamma" = middle ] && gamma=$middle
  # shellcheck disable=SC2086
  diff=$(/usr/bin/python3 "$golden" wide.ppm shot.ppm $size "$gamma" "$name.golden.ppm")
  [ "$status" -eq 0 ] && [ "$diff" = 0 ]
  check "Linearize: $name gives gamma $gamma ($diff pixels differ)" $?
done <<'CASES'
typed +300\x20item\x208\n+300\x20key\x20\\b\\b\\b\\b1.5\\r\n+300\x20item\x204\n 1.5
clicked +300\x20item\x207\n+300\x20item\x204\n middle
letters +300\x20item\x208\n+300\x20key\x20\\b\\b\\b\\babc\\r\n+300\x20item\x204\n 1.0
cancelled +300\x20item\x208\n+300\x20key\x20\\b\\b\\b\\b1.5\\r\n+300\x20item\x203\n 2.2
CASES
finish
