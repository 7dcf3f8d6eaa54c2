#!/usr/bin/env bash
# HRF files through rqxcat: grey, colour and 1-bit pictures written in every data type
# (stored and coded) and read back as the same files; every LZW-coded tile of a grey and
# a colour file, cut out of its slice and put inside a TIFF of the tile's size, decoded by
# libtiff's tiffcp to the pixels of the source picture.
# Arguments: rqxcat. Missing tools fail the test.
set -u
rqxcat=$1
source "$(dirname "$0")/../../tests/support/checks.sh"

python=/usr/bin/python3
for tool in "$python" tiffcp; do
  if ! have "$tool"; then
    echo "FAILED: $tool is missing (scripts/install-deps.sh installs it)"
    exit 1
  fi
done

"$python" - "$work" <<'PY'
import sys
out = sys.argv[1]
w, h = 500, 300
grey = bytes((x * 7 + y * 13 + (x * y) // 97) % 256 for y in range(h) for x in range(w))
open(out + "/src.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + grey)
rgb = bytes(v for y in range(h) for x in range(w) for v in (x % 256, y % 256, (x ^ y) % 256))
open(out + "/src.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
w, h = 1000, 700
row = (w + 7) // 8
bits = bytes((0xF0 if (x // 3 + y // 5) % 2 else 0x00) ^ (0x81 if y % 7 == 0 else 0) for y in range(h) for x in range(row))
open(out + "/src.pbm", "wb").write(b"P4\n%d %d\n" % (w, h) + bits)
PY
check "the source pictures were made" $?

for spec in "pgm 2" "pgm 29" "ppm 28" "ppm 27" "pbm 1" "pbm 9"; do
  read -r ext type <<<"$spec"
  "$rqxcat" -s 19 -t "$type" "$work/src.$ext" "$work/t$type.hrf" &&
    "$rqxcat" "$work/t$type.hrf" "$work/back$type.$ext" && cmp -s "$work/src.$ext" "$work/back$type.$ext"
  check "data type $type written as HRF reads back as the same $ext file" $?
  info=$("$rqxcat" --info "$work/t$type.hrf") && grep -qx "data type: $type" <<<"$info" &&
    grep -qx "standard: 19" <<<"$info"
  check "rqxcat --info reports data type $type of standard 19" $?
done

# Each LZW tile inside a TIFF of its own, decoded by tiffcp and compared with the source.
"$python" - "$work" <<'PY'
import struct, subprocess, sys
work = sys.argv[1]

def pnm(path):
    data = open(path, "rb").read()
    parts = data.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    return w, h, parts[3]

def tiff_strips(path):
    d = open(path, "rb").read()
    order = "<" if d[:2] == b"II" else ">"
    ifd = struct.unpack(order + "I", d[4:8])[0]
    n = struct.unpack(order + "H", d[ifd:ifd + 2])[0]
    tags = {}
    for i in range(n):
        tag, typ, count, value = struct.unpack(order + "HHI4s", d[ifd + 2 + 12 * i: ifd + 14 + 12 * i])
        size = {3: 2, 4: 4}[typ] if typ in (3, 4) else 1
        raw = value if size * count <= 4 else d[struct.unpack(order + "I", value)[0]:][:size * count]
        fmt = {3: "H", 4: "I"}.get(typ, "B")
        tags[tag] = struct.unpack(order + fmt * count, raw[:size * count])
    if tags.get(259, (1,))[0] != 1:
        raise SystemExit("tiffcp left the data coded")
    return b"".join(d[o:o + c] for o, c in zip(tags[273], tags[279]))

def wrapper(path, tw, th, bands, data):
    entries = [(256, 4, 1, tw), (257, 4, 1, th), (258, 3, 1, 8), (259, 3, 1, 5),
               (262, 3, 1, 2 if bands == 3 else 1), (273, 4, 1, 0), (277, 3, 1, bands),
               (278, 4, 1, th), (279, 4, 1, len(data))]
    if bands == 3:
        entries[2] = (258, 3, 3, 0)  # patched below to point at three 8s
    ifd_at = 8
    extra_at = ifd_at + 2 + 12 * len(entries) + 4
    data_at = extra_at + 6
    out = bytearray(b"II*\x00" + struct.pack("<I", ifd_at))
    out += struct.pack("<H", len(entries))
    for tag, typ, count, value in entries:
        if tag == 273:
            value = data_at
        if tag == 258 and bands == 3:
            value = extra_at
        if typ == 3 and count == 1:
            out += struct.pack("<HHIHH", tag, typ, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, typ, count, value)
    out += struct.pack("<I", 0)
    out += struct.pack("<HHH", 8, 8, 8)
    out += data
    open(path, "wb").write(out)

failed = 0
for name, src, bands in (("t29.hrf", "src.pgm", 1), ("t27.hrf", "src.ppm", 3)):
    w, h, pixels = pnm(work + "/" + src)
    d = open(work + "/" + name, "rb").read()
    group = struct.unpack("<i", d[280:284])[0]
    rh = group + 24
    across, down = struct.unpack("<hh", d[rh + 84:rh + 88])
    tw, th, matrix = struct.unpack("<iii", d[rh + 88:rh + 100])
    tiles = 0
    for t in range(across * down):
        at = struct.unpack("<i", d[matrix + 4 + 8 * t: matrix + 8 + 8 * t])[0]
        length = struct.unpack("<H", d[at:at + 2])[0]
        if d[at + 2] != 5:
            raise SystemExit("tile %d of %s has no slice record" % (t, name))
        wrapper(work + "/tile.tif", tw, th, bands, d[at + 4:at + length])
        subprocess.run(["tiffcp", "-c", "none", work + "/tile.tif", work + "/plain.tif"], check=True)
        got = tiff_strips(work + "/plain.tif")
        x0, y0 = t % across * tw, t // across * th
        want = bytearray(tw * th * bands)
        for y in range(th):
            if y0 + y >= h:
                break
            n = min(tw, w - x0)
            start = ((y0 + y) * w + x0) * bands
            want[y * tw * bands:(y * tw + n) * bands] = pixels[start:start + n * bands]
        if got != bytes(want):
            print("tile %d of %s decodes to other pixels" % (t, name))
            failed += 1
        tiles += 1
    print("%s: %d LZW tiles decoded by libtiff" % (name, tiles))
sys.exit(1 if failed else 0)
PY
check "every LZW tile of the grey and colour files decodes with libtiff to the source pixels" $?

exit $((failures > 0))
