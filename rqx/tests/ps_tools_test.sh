#!/usr/bin/env bash
# PostScript pages written by rqxcat -s 21, checked with Ghostscript. For pictures of
# several shapes (wide, tall, square, one pixel, large, and so long and thin that one side
# is placed at a single point) gs's bbox device finds the drawn image inside the page's
# %%BoundingBox and filling it; the page rendered by gs at 72 dpi (one device pixel per
# point) shows the picture turned by 90 degrees and scaled as the prologue says. Grey
# pictures come out with their own values, colour pictures (PPM, and a palette BMP through
# its colour table) as (77 R + 150 G + 29 B) >> 8. A tool that is missing fails the test
# with its name.
set -u
absolute() { [ -n "$1" ] && echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
rqxcat=$(absolute "$1")
source "$(dirname "$0")/../../tests/support/checks.sh"

convert=/usr/bin/convert
python=/usr/bin/python3
missing=0
if ! have gs; then echo "FAILED: gs (ghostscript) is missing"; missing=1; fi
if ! have tifftopnm; then echo "FAILED: tifftopnm (netpbm) is missing"; missing=1; fi
for tool in "$convert" "$python"; do
  if [ ! -x "$tool" ]; then echo "FAILED: $tool (imagemagick, python3) is missing"; missing=1; fi
done
[ $missing -eq 0 ] || exit 1

gs_page() { gs -q -dSAFER -dNOPAUSE -dBATCH -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA "$@"; }
# The page at 72 dpi as a PGM. gs's tiffgray device keeps all 256 grey levels (its pgmraw
# device merges some neighbouring odd levels into even ones).
render() { gs_page -r72 -sDEVICE=tiffgray -sOutputFile="$2.tif" "$1" && tifftopnm "$2.tif" >"$2" 2>/dev/null; }

# A picture of WIDTH x HEIGHT pixels whose neighbours differ: grey (.pgm) or colour (.ppm).
make_picture() {
  "$python" - "$@" <<'EOF2'
import sys
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
colour = path.endswith('.ppm')
px = bytearray()
for y in range(h):
    for x in range(w):
        v = (x * 2654435761 + y * 40503 + x * y * 7) & 0xFFFFFF
        px += bytes((v & 255, v >> 8 & 255, v >> 16 & 255)) if colour else bytes((v & 255,))
open(path, 'wb').write(b'P%d\n%d %d\n255\n' % (6 if colour else 5, w, h) + bytes(px))
EOF2
}

# The drawn box (gs's HiResBoundingBox) lies inside the page's %%BoundingBox and fills it
# to within one point. gs reports the box through its own arithmetic in single-precision
# device space: 0.01 point covers its rounding.
box_encloses() {
  "$python" - "$1" "$2" <<'EOF2'
import re, sys
ours = re.search(rb'^%%BoundingBox: (-?\d+) (-?\d+) (-?\d+) (-?\d+) $', open(sys.argv[1], 'rb').read(), re.M)
drawn = re.search(r'%%HiResBoundingBox: (\S+) (\S+) (\S+) (\S+)', open(sys.argv[2]).read())
if not ours or not drawn: sys.exit('no bounding box')
a = [int(v) for v in ours.groups()]
b = [float(v) for v in drawn.groups()]
eps = 0.01
if not (b[0] >= a[0] - eps and b[1] >= a[1] - eps and b[2] <= a[2] + eps and b[3] <= a[3] + eps):
    sys.exit('drawn %s outside %s' % (b, a))
if max(abs(x - y) for x, y in zip(a, b)) > 1: sys.exit('drawn %s does not fill %s' % (b, a))
EOF2
}

# The page rendered at 72 dpi against the source picture (PGM, or PPM reduced to grey).
# Source pixel (u, v) of a W x H picture placed W' points up and H' across from the box's
# corner (llx, lly) covers the points x = llx + H' (v .. v+1) / H, y = lly + W' (u .. u+1) / W:
# rows run left to right, columns bottom to top. Two checks:
# - where a pixel's cell is at least 2 device pixels each way, the device pixel holding
#   the cell's centre has its own centre inside the cell, so gs's pixel-centre rule paints
#   it with exactly that pixel's grey;
# - every device pixel whose centre is inside the box shows the grey of the source pixel
#   its centre maps back to or of a neighbour (images drawn smaller than their pixels keep
#   one source pixel per device pixel, which one is gs's rounding), and every device pixel
#   outside the box stays white.
page_shows() {
  "$python" - "$1" "$2" "$3" <<'EOF2'
import re, sys
def load(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace(): pos += 1
        if data[pos:pos + 1] == b'#':
            while data[pos:pos + 1] not in (b'\n', b''): pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace(): pos += 1
        fields.append(data[start:pos])
    w, h = int(fields[1]), int(fields[2])
    px, ch = data[pos + 1:], 3 if fields[0] == b'P6' else 1
    if len(px) != w * h * ch or fields[3] != b'255': sys.exit('%s: not an 8-bit P5 or P6 file' % path)
    if ch == 1: return w, h, [list(px[y * w:(y + 1) * w]) for y in range(h)]
    return w, h, [[(77 * px[i] + 150 * px[i + 1] + 29 * px[i + 2]) >> 8
                   for i in range(y * w * 3, (y + 1) * w * 3, 3)] for y in range(h)]
W, H, src = load(sys.argv[1])
pw, ph, page = load(sys.argv[2])
text = open(sys.argv[3], 'rb').read()
llx, lly, urx, ury = map(int, re.search(rb'^%%BoundingBox: (\S+) (\S+) (\S+) (\S+) $', text, re.M).groups())
Wp, Hp = ury - lly, urx - llx
if (pw, ph) != (612, 792): sys.exit('page %dx%d' % (pw, ph))
bad = []
if Hp / H >= 2 and Wp / W >= 2:
    for v in range(H):
        for u in range(W):
            x = llx + Hp * (v + 0.5) / H
            y = lly + Wp * (u + 0.5) / W
            got = page[int(792 - y)][int(x)]
            if got != src[v][u]: bad.append(('centre', u, v, got, src[v][u]))
for r in range(792):
    y = 792 - (r + 0.5)
    for c in range(612):
        x = c + 0.5
        got = page[r][c]
        if not (llx < x < urx and lly < y < ury):
            if got != 255: bad.append(('outside', c, r, got))
            continue
        v = min(int((x - llx) * H / Hp), H - 1)
        u = min(int((y - lly) * W / Wp), W - 1)
        near = {src[j][i] for j in range(max(v - 1, 0), min(v + 2, H)) for i in range(max(u - 1, 0), min(u + 2, W))}
        if got not in near: bad.append(('inside', c, r, got, src[v][u]))
if bad: sys.exit('%d device pixels differ, first %s' % (len(bad), bad[:3]))
EOF2
}

# ---- Shapes ---------------------------------------------------------------------------------

for shape in 100x50 30x90 300x300 1x1 1500x1100 3000x2; do
  w=${shape%x*} h=${shape#*x}
  for kind in pgm ppm; do
    src="$work/$shape.$kind"
    out="$work/$shape-$kind.ps"
    make_picture "$src" "$w" "$h" && "$rqxcat" -s 21 "$src" "$out"
    check "$shape $kind written by rqxcat -s 21" $?
    gs_page -sDEVICE=bbox "$out" 2>"$out.bbox" && box_encloses "$out" "$out.bbox"
    check "gs -sDEVICE=bbox finds the $shape $kind picture inside the BoundingBox" $?
    render "$out" "$out.pgm" && page_shows "$src" "$out.pgm" "$out"
    check "gs renders the $shape $kind page as the picture turned, scaled and reduced to grey" $?
  done
done

# ---- A colour table -------------------------------------------------------------------------

# Six colours as a palette BMP: the lines are indices, the page shows the grey of each colour.
"$convert" -size 6x1 xc:red -fill lime -draw 'point 1,0' -fill blue -draw 'point 2,0' \
  -fill yellow -draw 'point 3,0' -fill gray50 -draw 'point 4,0' -fill white -draw 'point 5,0' \
  -scale 600% -type Palette BMP3:"$work/palette.bmp" && "$convert" "$work/palette.bmp" -depth 8 "$work/palette.ppm"
check "a palette BMP made" $?
out="$work/palette.ps"
"$rqxcat" -s 21 "$work/palette.bmp" "$out" && render "$out" "$out.pgm" &&
  page_shows "$work/palette.ppm" "$out.pgm" "$out"
check "a palette image is drawn in the grey of its colour table's entries" $?

# ---- Refusals -------------------------------------------------------------------------------

printf 'P4\n8 2\n\xf0\x0f' >"$work/bilevel.pbm"
said=$("$rqxcat" -s 21 "$work/bilevel.pbm" "$work/bilevel.ps" 2>&1)
[ $? -ne 0 ] && [[ $said == *0x0C2A811E* ]] && [ ! -e "$work/bilevel.ps" ]
check "a PBM (1-bit samples) is refused with status 0x0C2A811E and no file is left" $?

[ $failures -eq 0 ]
