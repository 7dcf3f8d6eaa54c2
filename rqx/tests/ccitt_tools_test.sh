#!/usr/bin/env bash
# The fax codec against netpbm's and libtiff's fax coders, through the faxcodec test tool.
# Reading: pbmtog3 output of a 1728-pixel-wide drawing decodes (Group 3, one-dimensional)
# to the drawing; the single strips of tiffcp's Group 4, Group 3 1-D and Group 3 2-D
# files (taken out of the TIFF with python) decode to the drawing. Writing: our Group 4,
# Group 3 (1-D and 2-D) and Modified Huffman streams, wrapped as the one strip of a minimal
# TIFF, pass tiffinfo -D and tiffcp -c none | tifftopnm gives the drawing back. Tools
# missing on PATH skip their checks with a message.
set -u
faxcodec=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, then the command's success as $?
  if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
have() { command -v "$1" >/dev/null 2>&1; }

python=/usr/bin/python3
if [ ! -x "$python" ]; then echo "skipped: $python is missing"; exit 0; fi

# A drawing 1728 pixels wide (the width pbmtog3 codes): frames, slanted lines, hatching,
# letter-like strokes, a black block and a black right edge (lines that end black).
"$python" - "$work/draw.pbm" <<'EOF'
import random, sys
random.seed(5)
w, h = 1728, 300
px = [bytearray(w) for _ in range(h)]
def setp(x, y):
    if 0 <= x < w and 0 <= y < h: px[y][x] = 1
def line(x0, y0, x1, y1):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        setp(x0, y0)
        if x0 == x1 and y0 == y1: break
        e2 = 2 * err
        if e2 >= dy: err += dy; x0 += sx
        if e2 <= dx: err += dx; y0 += sy
for x in range(0, w, 3): setp(x, 0)
line(0, 0, w - 1, h - 1); line(w - 1, 0, 0, h - 1)
for x in range(-h, w, 11): line(x, 0, x + h, h - 1)
for _ in range(400):
    x, y = random.randrange(w), random.randrange(h)
    line(x, y, x + random.randrange(6), y + 9); line(x, y, x + 5, y)
for y in range(100, 140):
    for x in range(200, 1700): px[y][x] = 1
for y in range(h): px[y][w - 1] = 1
out = bytearray(b'P4\n%d %d\n' % (w, h))
for row in px:
    for i in range(0, w, 8):
        v = 0
        for b in range(8): v = v << 1 | row[i + b]
        out.append(v)
open(sys.argv[1], 'wb').write(out)
EOF
check "python made the drawing" $?

# pbmtog3 writes the first code bit in the top bit of each byte unless -reversebits.
if have pbmtog3; then
  pbmtog3 -reversebits "$work/draw.pbm" >"$work/draw.g3" &&
    "$faxcodec" decode g3 1728 300 "$work/draw.g3" "$work/g3.pbm" && cmp -s "$work/g3.pbm" "$work/draw.pbm"
  check "pbmtog3 -reversebits output decodes to the drawing" $?
  pbmtog3 "$work/draw.pbm" >"$work/draw_msb.g3" &&
    "$faxcodec" decode g3r 1728 300 "$work/draw_msb.g3" "$work/g3r.pbm" && cmp -s "$work/g3r.pbm" "$work/draw.pbm"
  check "pbmtog3 output, bits reversed, decodes to the drawing" $?
else
  echo "skipped: pbmtog3 (netpbm) is missing"
fi

for tool in pnmtotiff tiffcp tifftopnm tiffinfo; do
  if ! have $tool; then echo "skipped: $tool (netpbm, libtiff-tools) is missing"; exit $((failures > 0)); fi
done

# strip FILE OUT: writes the first strip's bytes, first code bit in bit 0 (reversed when
# FillOrder is 1), and prints the T4Options value (0 when absent).
strip() {
  "$python" - "$1" "$2" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
e = '<' if data[:2] == b'II' else '>'
ifd = struct.unpack(e + 'I', data[4:8])[0]
n = struct.unpack(e + 'H', data[ifd:ifd + 2])[0]
tags = {}
for i in range(n):
    tag, typ, count, value = struct.unpack(e + 'HHI4s', data[ifd + 2 + 12 * i: ifd + 14 + 12 * i])
    size = {3: 2, 4: 4}.get(typ, 1)
    raw = value if size * count <= 4 else data[struct.unpack(e + 'I', value)[0]:][:size * count]
    tags[tag] = list(struct.unpack(e + ('H' if size == 2 else 'I' if size == 4 else 'B') * count, raw[:size * count]))
offset, count = tags[273][0], tags[279][0]
s = bytearray(data[offset:offset + count])
if tags.get(266, [1])[0] == 1:
    s = bytearray(int('{:08b}'.format(b)[::-1], 2) for b in s)
open(sys.argv[2], 'wb').write(s)
print(tags.get(292, [0])[0])
EOF
}

# wrap RAW COMPRESSION T4OPTIONS OUT: a little-endian TIFF of one strip holding RAW, 1728
# x 300, min-is-white, FillOrder 2 (first code bit in bit 0, as the codec writes).
wrap() {
  "$python" - "$@" <<'EOF'
import struct, sys
raw = open(sys.argv[1], 'rb').read()
comp, opts = int(sys.argv[2]), int(sys.argv[3])
w, h = 1728, 300
entries = [(256, 3, w), (257, 3, h), (258, 3, 1), (259, 3, comp), (262, 3, 0), (266, 3, 2),
           (273, 4, 8), (277, 3, 1), (278, 4, h), (279, 4, len(raw))]
if comp == 3: entries.append((292, 4, opts))
entries.sort()
out = bytearray(b'II*\x00') + struct.pack('<I', 8 + len(raw) + (len(raw) & 1)) + raw + b'\x00' * (len(raw) & 1)
out += struct.pack('<H', len(entries))
for tag, typ, value in entries:
    out += struct.pack('<HHI', tag, typ, 1) + (struct.pack('<HH', value, 0) if typ == 3 else struct.pack('<I', value))
out += struct.pack('<I', 0)
open(sys.argv[4], 'wb').write(out)
EOF
}

pnmtotiff -miniswhite "$work/draw.pbm" >"$work/draw.tif" 2>/dev/null
check "pnmtotiff made the TIFF" $?

# libtiff codes, we decode.
for c in "g4 g4" "g3 g3" "g3:2d g3k0"; do
  set -- $c
  name=${1/:/_}
  tiffcp -c "$1" -r 300 "$work/draw.tif" "$work/lt_$name.tif" &&
    strip "$work/lt_$name.tif" "$work/lt_$name.raw" >"$work/opts" &&
    "$faxcodec" decode "$2" 1728 300 "$work/lt_$name.raw" "$work/lt_$name.pbm" &&
    cmp -s "$work/lt_$name.pbm" "$work/draw.pbm"
  check "tiffcp -c $1 strip decodes to the drawing (T4Options $(cat "$work/opts"))" $?
done

# We code, libtiff decodes.
for c in "g4 4 0" "g3 3 0" "g3k4 3 1" "g3k0 3 1" "mh 2 0"; do
  set -- $c
  "$faxcodec" encode "$1" "$work/draw.pbm" "$work/our_$1.raw" &&
    wrap "$work/our_$1.raw" "$2" "$3" "$work/our_$1.tif"
  check "$1: coded and wrapped" $?
  out=$(tiffinfo -D "$work/our_$1.tif" 2>&1 >/dev/null)
  [ -z "$out" ]
  check "$1: tiffinfo -D reports no error${out:+ ($out)}" $?
  tiffcp -c none "$work/our_$1.tif" "$work/our_$1_none.tif" &&
    tifftopnm "$work/our_$1_none.tif" >"$work/our_$1.pbm" 2>/dev/null &&
    cmp -s "$work/our_$1.pbm" "$work/draw.pbm"
  check "$1: libtiff decodes to the drawing" $?
done

exit $((failures > 0))
