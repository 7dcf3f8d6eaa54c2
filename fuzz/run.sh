#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS [JOBS]: builds the libFuzzer target TARGET (fuzz_rqx,
# fuzz_dgn, ...) with clang in build-fuzz/ (or in the tree FUZZ_BUILD names, one configured
# with -DORVANTA_FUZZ=ON, as run-tests.sh's sanitizer tree is) and runs it for SECONDS,
# starting from seeds gathered from the sample files in ../shared/testdata (copied to a
# scratch corpus, never into the repository; a missing sample folder is named and the run
# goes on without its seeds). Inputs that crash, leak or take over a second are left in
# BUILD/artifacts/TARGET/. Exit status non-zero when the fuzzer found a fault. JOBS=N in
# the environment limits the build to N parallel jobs (default: every processor), as in
# scripts/tsan-render.sh; the third argument is the fuzzer's own jobs and workers.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: fuzz/run.sh TARGET SECONDS}
seconds=${2:?usage: fuzz/run.sh TARGET SECONDS}
testdata=$(cd .. && pwd)/shared/testdata

build=${FUZZ_BUILD:-build-fuzz}
# Several runs may share the tree (run-tests.sh runs targets side by side): one of them at a
# time configures or builds in it.
mkdir -p "$build"
build_lock=$build/.fuzz-build.lock
in_tree() {
  flock "$build_lock" "$@"
}
# Builds targets in the tree with at most $JOBS compiles at once (default: one a processor).
build_in_tree() {
  in_tree cmake --build "$build" --parallel "${JOBS:-$(nproc)}" "$@"
}
if [[ ! -f $build/build.ninja ]]; then
  CC=clang CXX=clang++ in_tree cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANTA_FUZZ=ON -DORVANTA_BENCH=OFF >/dev/null
fi
build_in_tree --target "$target" >/dev/null

corpus=$(mktemp -d "${TMPDIR:-/tmp}/${target}_corpus.XXXXXX")
trap 'rm -rf "$corpus"' EXIT
seed_dirs=()
unit_timeout=1
# Runs the Python on stdin with ezdxf, `doc` a new R12 drawing and `msp` its model space,
# sys.argv[1] the corpus; nothing without Python or ezdxf.
ezdxf_seeds() {
  [ -x /usr/bin/python3 ] || return 0
  {
    printf '%s\n' 'import sys' 'try:' '    import ezdxf' 'except ImportError:' '    sys.exit(0)' \
      'doc = ezdxf.new("R12")' 'msp = doc.modelspace()'
    cat
  } | /usr/bin/python3 - "$corpus" || true
}
case "$target" in
  fuzz_retoucher_read)
    seed_dirs=(examples "$testdata"/tiff "$testdata"/misc-raster)
    if [ -x /usr/bin/convert ]; then
      for kind in ppm pgm tif tga bmp pcx gif; do
        /usr/bin/convert -size 21x13 gradient:'#203040'-'#e0c0a0' "$corpus/seed.$kind" || true
      done
    fi
    ;;
  fuzz_rqx)
    seed_dirs=(examples "$testdata"/tiff "$testdata"/misc-raster "$testdata"/cals
               "$testdata"/nitf "$testdata"/usgsdem)
    # 16-bit RGB TIFFs: chunky and planar, LZW with differencing and none, both byte orders.
    if [ -x /usr/bin/convert ]; then
      n=0
      for order in lsb msb; do
        for layout in "-compress none" "-compress lzw -define tiff:predictor=2" \
                      "-interlace plane -compress lzw -define tiff:predictor=2"; do
          n=$((n + 1))
          # shellcheck disable=SC2086
          /usr/bin/convert -size 23x9 gradient:'#102a30'-'#f0e1d3' -depth 16 -define tiff:endian=$order \
            $layout -define tiff:rows-per-strip=4 "$corpus/rgb16_$n.tif" || true
        done
      done
    fi
    # Tiled files of the maker's format, edge tiles both ways: grey, byte runs, bilevel,
    # bilevel runs, RGB and RGB byte runs in tiles of 32, made by rqxcat from small images
    # (and tiled bilevel TIFFs, below).
    if build_in_tree --target rqxcat >/dev/null 2>&1 && [ -x /usr/bin/python3 ]; then
      /usr/bin/python3 - "$corpus" <<'PY'
import sys
out = sys.argv[1]
w, h = 45, 37
grey = bytes((x * 7 + y * 13) % 256 for y in range(h) for x in range(w))
rgb = bytes(v for y in range(h) for x in range(w) for v in ((x * 5) % 256, (y * 9) % 256, (x ^ y) % 256))
row = (w + 7) // 8
bits = bytes((0xAA if (y // 4) % 2 else 0x0F) for y in range(h) for _ in range(row))
open(out + "/tile_src.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + grey)
open(out + "/tile_src.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
open(out + "/tile_src.pbm", "wb").write(b"P4\n%d %d\n" % (w, h) + bits)
grey16 = b"".join(((x * 1500 + y * 700) % 65536).to_bytes(2, "big") for y in range(h) for x in range(w))
open(out + "/tile_src16.pgm", "wb").write(b"P5\n%d %d\n65535\n" % (w, h) + grey16)
PY
      for spec in "pgm 2" "pgm 29" "pbm 1" "pbm 9" "ppm 28" "ppm 27"; do
        read -r ext type <<<"$spec"
        "$build"/bin/rqxcat -t "$type" --tile 32 "$corpus/tile_src.$ext" "$corpus/tiled_$type.calv" || true
      done
      # Untiled files of the maker's format, whose header sizes the lines: stored and
      # run-length lines, Group 4, value runs with line records, RGB.
      for spec in "pbm 1" "pbm 9" "pbm 24" "pgm 10" "ppm 28" "ppm 27"; do
        read -r ext type <<<"$spec"
        "$build"/bin/rqxcat -t "$type" "$corpus/tile_src.$ext" "$corpus/lines_$type.calv" || true
      done
      # Tiled bilevel TIFFs, read as pixels and as run-length lines and tiles: uncompressed,
      # PackBits, Modified Huffman and Group 4.
      for type in 1 9 23 24; do
        "$build"/bin/rqxcat -s 1 -t "$type" --tile 32 "$corpus/tile_src.pbm" "$corpus/tiled_$type.tif" || true
      done
      # 16-bit grey, read also as colours: the maker's format in lines and in tiles, TIFF
      # uncompressed, LZW and tiled.
      "$build"/bin/rqxcat -t 3 "$corpus/tile_src16.pgm" "$corpus/lines_3.calv" || true
      "$build"/bin/rqxcat -t 3 --tile 32 "$corpus/tile_src16.pgm" "$corpus/tiled_3.calv" || true
      "$build"/bin/rqxcat -s 1 "$corpus/tile_src16.pgm" "$corpus/grey16.tif" || true
      "$build"/bin/rqxcat -s 1 --set 501=5 "$corpus/tile_src16.pgm" "$corpus/grey16_lzw.tif" || true
      "$build"/bin/rqxcat -s 1 --tile 32 "$corpus/tile_src16.pgm" "$corpus/tiled_grey16.tif" || true
      # NR files, bilevel and grey.
      "$build"/bin/rqxcat -s 20 "$corpus/tile_src.pbm" "$corpus/nr_bilevel.nr" || true
      "$build"/bin/rqxcat -s 20 "$corpus/tile_src.pgm" "$corpus/nr_grey.nr" || true
      # NITF 2.0 files: 1, 8 and 12 significant bits, unblocked and in blocks of 16, from
      # the fixture generator, and one written by the library in blocks.
      if build_in_tree --target nitfgen >/dev/null 2>&1; then
        for spec in "1 0" "1 16" "8 0" "8 16" "12 0" "12 16"; do
          read -r bits block <<<"$spec"
          "$build"/bin/nitfgen fixture "$bits" "$block" 37 21 "$corpus/nitf_${bits}_$block.ntf" "$corpus/nitf.pgm" || true
        done
        rm -f "$corpus/nitf.pgm"
        "$build"/bin/rqxcat -s 12 --tile 16 "$corpus/tile_src.pgm" "$corpus/nitf_written.ntf" || true
      fi
      # CALS files: Type 1 with the Type 1 keys, Type 2 documents of Group 4 code and of rows.
      "$build"/bin/rqxcat -s 11 --set 644=A --set 8=-300 "$corpus/tile_src.pbm" "$corpus/cals_1.cal" || true
      "$build"/bin/rqxcat -s 11 -t 24 --set 670=2 --set 8=-300 "$corpus/tile_src.pbm" "$corpus/cals_2g4.cal" || true
      "$build"/bin/rqxcat -s 11 -t 1 --set 670=2 --set 8=-200 "$corpus/tile_src.pbm" "$corpus/cals_2raw.cal" || true
      "$build"/bin/rqxcat -s 11 -t 24 --tile 512 --set 670=2 --set 8=-300 "$corpus/tile_src.pbm" "$corpus/cals_2tiled.cal" || true
      # Type 2 documents without a text header: two pages of rows, and a page whose tiles
      # take the default tile kind of the content defaults.
      echo "a00ca20aaa08a006800458020702a20f020100310a410131a0051203302031a20a02010231054103312030a203020103a2340201048e056669727374882863636363636363636363636363636363636363636363636363636363636363636363636363636363a380310e860458030703a2068001108101020404f00f12340000a20a02010231054103312031a203020103a234020104a605a103800101882863636363636363636363636363636363636363636363636363636363636363636363636363636363a380310e860458030703a20680011881010304090000000000000000000000" |
        xxd -r -p >"$corpus/cals_2pages.cal" || true
      echo "a011a20faa0da006800458020702a2038e0106a20d0201003108410131a003120130a20a02010231054103312030a203020103a22d020104882863636363636363636363636363636363636363636363636363636363636363636363636363636363a380310c860458030705a204800202583080040200100402001000000000" |
        xxd -r -p >"$corpus/cals_default_kind.cal" || true
      # HRF files of every data type: 1-bit stored and coded, grey and colour stored and LZW.
      for spec in "pbm 1" "pbm 9" "pgm 2" "pgm 29" "ppm 28" "ppm 27"; do
        read -r ext type <<<"$spec"
        "$build"/bin/rqxcat -s 19 -t "$type" "$corpus/tile_src.$ext" "$corpus/hrf_$type.hrf" || true
      done
      # USGS files, grey and three-band (the writer needs 400 pixels a line).
      /usr/bin/python3 - "$corpus" <<'USGS'
import sys
out = sys.argv[1]
w, h = 401, 6
open(out + "/usgs_src.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + bytes((x + 3 * y) % 256 for y in range(h) for x in range(w)))
open(out + "/usgs_src.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) +
                                        bytes(v for y in range(h) for x in range(w) for v in (x % 256, y, 7)))
USGS
      "$build"/bin/rqxcat -s 16 "$corpus/usgs_src.pgm" "$corpus/usgs_grey.usgs" || true
      "$build"/bin/rqxcat -s 16 "$corpus/usgs_src.ppm" "$corpus/usgs_rgb.usgs" || true
      rm -f "$corpus"/usgs_src.*
      # Icons of 2 and 16 colours (the sample icons are all of kinds the icon reader refuses).
      head -c 140 "$corpus/tile_src.pbm" | sed '2s/.*/32 32/' >"$corpus/icon_src.pbm"
      "$build"/bin/rqxcat -s 9 "$corpus/icon_src.pbm" "$corpus/icon_2.ico" || true
      /usr/bin/convert -size 16x16 plasma:fractal -colors 16 -type Palette "tif:$corpus/icon_src.tif" &&
        "$build"/bin/rqxcat -s 9 "$corpus/icon_src.tif" "$corpus/icon_16.ico" || true
      # Symbol fonts: one symbol written by rqxcat, and three whose bitmaps stand at offsets
      # inside their cells (codes 'a', 'B' and ' ').
      "$build"/bin/rqxcat -s 10 "$corpus/icon_src.pbm" "$corpus/font_1.sym" || true
      /usr/bin/python3 - "$corpus/font_3.sym" <<'SYM'
import struct, sys
records = [(0, 3, 2, 0, 0, 3, 2), (2, 1, 1, 0, 0, 1, 1), (4, 6, 8, 2, 3, 10, 12)]
area = bytes([5, 2, 1, 0, 0x21, 0x12, 0x0C, 0x3F, 0, 1, 0x20, 0x2A])
fmap = bytearray(256)
fmap[ord('a')], fmap[ord('B')], fmap[ord(' ')] = 1, 2, 3
body = bytes(fmap) + b"".join(struct.pack("<H6B", *r) for r in records) + area
open(sys.argv[1], "wb").write(b"FONT" + struct.pack("<ii", 4 + len(body), 260 + 8 * len(records)) + body)
SYM
      rm -f "$corpus"/icon_src.*
      # JPEG data of the maker's format through the software board: grey and colour,
      # untiled and in tiles of 32 (sides cut to multiples of 4, which the type needs when
      # it is set before the tiles, as rqxcat does).
      for spec in "pgm 30" "ppm 31"; do
        read -r ext type <<<"$spec"
        /usr/bin/convert "$corpus/tile_src.$ext" -crop 44x36+0+0 +repage "$corpus/jpeg_src.$ext" || continue
        "$build"/bin/rqxcat -t "$type" "$corpus/jpeg_src.$ext" "$corpus/jpeg_$type.calv" || true
        "$build"/bin/rqxcat -t "$type" --tile 32 "$corpus/jpeg_src.$ext" "$corpus/tiled_$type.calv" || true
      done
      rm -f "$corpus"/jpeg_src.*
      rm -f "$corpus"/tile_src.*
    fi
    # JFIF files made by cjpeg: grey and colour, baseline and progressive.
    if command -v cjpeg >/dev/null && [ -x /usr/bin/convert ] &&
       /usr/bin/convert -size 29x17 gradient:'#203040'-'#e0c0a0' -depth 8 "ppm:$corpus/jfif_src.ppm"; then
      for option in -baseline -progressive; do
        cjpeg -quality 75 "$option" "$corpus/jfif_src.ppm" >"$corpus/jfif_rgb$option.jpg" || true
        cjpeg -quality 75 -grayscale "$option" "$corpus/jfif_src.ppm" >"$corpus/jfif_grey$option.jpg" || true
      done
      rm -f "$corpus/jfif_src.ppm"
    fi
    ;;
  fuzz_ccitt)
    # Streams of every coding made at run time by the codec's own coder (faxcodec) from a
    # small drawing, each behind the six bytes that choose decoder, width, K, lines and
    # flags: decoder, width low and high byte, K, lines - 1, flags.
    if [ -x /usr/bin/python3 ] && build_in_tree --target faxcodec >/dev/null 2>&1; then
      /usr/bin/python3 - "$corpus/draw.pbm" <<'PBM'
import sys
w, h = 45, 20
rows = [[1 if (x * 3 + y * 5) % 17 < 4 or x == y or x == w - 1 or y == 0 else 0 for x in range(w)] for y in range(h)]
out = bytearray(b'P4\n%d %d\n' % (w, h))
for row in rows:
    row = row + [0] * 7
    out += bytes(int(''.join(map(str, row[i:i + 8])), 2) for i in range(0, w, 8))
open(sys.argv[1], 'wb').write(out)
PBM
      # coding, decoder, K (as an unsigned byte)
      for seed in "g4 0 0" "g4 3 0" "g3 1 255" "g3k2 1 2" "g3k0 1 0" "mh 2 254"; do
        read -r coding decoder k <<<"$seed"
        if "$build"/bin/faxcodec encode "$coding" "$corpus/draw.pbm" "$corpus/raw"; then
          printf "\\x$(printf %02x "$decoder")\\x2c\\x00\\x$(printf %02x "$k")\\x13\\x00" >"$corpus/seed_${coding}_$decoder"
          cat "$corpus/raw" >>"$corpus/seed_${coding}_$decoder"
        fi
      done
      rm -f "$corpus/raw" "$corpus/draw.pbm"
    fi
    ;;
  fuzz_glim)
    # Compressed record streams: one pen definition and a pen line (each byte a 9-bit
    # code), "ab" and "aaa" (a code of the table), and a 13-bit header.
    printf '\x1f\x9d\x8c\xf9\x06\x04\x88\x37\x00\x00\x00\x02\x00\x04\x75\x50\x00\xe0\x1f' >"$corpus/records"
    printf '\x1f\x9d\x8c\x61\xc4\x00' >"$corpus/ab"
    printf '\x1f\x9d\x8c\x61\x02\x02' >"$corpus/aaa"
    printf '\x1f\x9d\x8d\x61\xc4\x00' >"$corpus/wide"
    ;;
  fuzz_resources)
    # Resources compiled by rcc from the resource tests' script and the renderers' scripts,
    # each behind the byte that chooses its reader: a bitmap, an icon image, a version
    # record, a string block, a dialog template, a cursor.
    if build_in_tree --target rcc >/dev/null 2>&1; then
      for spec in "0 bitmap SELECT1 platform/win/tests/resource_test.rc"      \
                  "1 icon 128 scanshade/scanshade.rc"                          \
                  "2 version 1 platform/win/tests/resource_test.rc"           \
                  "2 version 1 platform/win/tests/resource_module.rc"         \
                  "3 stringblock 2 platform/win/tests/resource_test.rc"       \
                  "3 stringblock 3697 ray/ray.rc"                              \
                  "4 dialog 102 scanshade/scanshade.rc"                        \
                  "5 cursor DropCursor platform/win/tests/resource_test.rc"; do
        read -r selector kind name script <<<"$spec"
        out="$corpus/${kind}_${selector}_$(basename "$script" .rc)"
        printf "\\x$(printf %02x "$selector")" >"$out"
        "$build"/bin/rcc --extract "$kind" "$name" "$script" "$out.body" && cat "$out.body" >>"$out" || true
        rm -f "$out.body"
      done
    fi
    ;;
  fuzz_printers)
    # The printer entries of the print tests: listed printers with a default, sections of
    # resolution and printable area, each kind of port, and entries the reader refuses.
    printf '%s\n' '[devices]' 'A=PSCRIPT,FILE:' 'B = PSCRIPT , lp:office' '[windows]' \
      'device=B,PSCRIPT,lp:office' '[B]' 'Dpi=600' 'Width=4800' 'Height=6000' 'Top=10' >"$corpus/listed.ini"
    printf '%s\r\n' '[windows]' 'device=Plain,PostScript,/dev/null' '[Plain]' 'Dpi=300' \
      'Width=2400' 'Height=3200' 'Left=0' 'Top=0' >"$corpus/plain.ini"
    printf '%s\n' '[devices]' 'C=PSCRIPT' 'D=,FILE:' 'E=X,lp:' 'F=X,/tmp/f' 'G=X,FILE:' 'H=X,' \
      'P=PS,/tmp/a,b.ps' '[F]' 'Dpi=abc' '[G]' 'Width=0' '[P]' 'Left=1048576' '[windows]' 'device=nocomma' \
      >"$corpus/refused.ini"
    ;;
  fuzz_rcc)
    # The renderers' scripts and the resource tests' (whose file names the target resolves).
    for script in scanshade/scanshade.rc ray/ray.rc platform/win/tests/resource_test.rc \
                  platform/win/tests/resource_module.rc; do
      cp "$script" "$corpus/$(basename "$script")"
    done
    ;;
  fuzz_input_script)
    # The scripts of the script tests, and lines of every verb with the escapes and buttons.
    seed_dirs=(tests/support/scriptdemo/scripts)
    printf '%s\n' '0 move 1 2' '+5 press 3 4 ctrl+left' '+0 release 3 4 middle' '9 click 5 6 right' \
      '9 key \<ctrl+Home>\<F12>\r\e\b\t\\x' '9 dump a.ppm' '9 wait' '+1 mark w' '10 end' >"$corpus/verbs.txt"
    ;;
  fuzz_dialog_template)
    # The programs' templates as the resource compiler writes them, and one with a named
    # class, an ordinal text and creation data, laid out as modules store them.
    build_in_tree --target rcc >/dev/null
    for program in scanshade ray; do
      "$build"/bin/rcc --extract dialog 102 "$program/$program.rc" "$corpus/${program}_102.bin"
    done
    /usr/bin/python3 - "$corpus" <<'PY'
import struct, sys
def s(t): return t.encode("utf-16-le") + b"\0\0"
def pad(b): return b + b"\0" * (-len(b) % 4)
head = struct.pack("<IIHhhhh", 0x80C800C0, 0, 3, 0, 0, 241, 159) + b"\0\0\0\0" + s("Seed") + struct.pack("<H", 8) + s("MS Sans Serif")
items = [struct.pack("<IIhhhhH", 0x50010001, 0, 186, 6, 50, 14, 1004) + b"\xff\xff\x80\0" + s("Kill") + b"\0\0",
         struct.pack("<IIhhhhH", 0x50000003, 0, 5, 25, 20, 20, 0xFFFF) + b"\xff\xff\x82\0" + b"\xff\xff\x80\0" + b"\0\0",
         struct.pack("<IIhhhhH", 0x50000000, 0, 5, 47, 72, 8, 1013) + s("CStatBar") + s("") + struct.pack("<H", 3) + b"abc"]
data = pad(head)
for i in items: data = pad(data) + i
open(sys.argv[1] + "/template.bin", "wb").write(data)
PY
    ;;
  fuzz_file_dialog_names)
    # The programs' filter lists (one with blanks round its patterns, one cut short), with
    # names on disk after them: blanks, a dot file, odd bytes.
    printf 'Image File (*.rgb, etc)\0*.rgb;*.bmp;*.tif\0ALL Files (*.*)\0*.*\0\0' >"$corpus/viewer.bin"
    printf 'All Media\0*.avi; *.wav; *.fli\0Project File (*.prj) \0 *.prj \0\0A.rgb/b.RGB/d e.rgb' \
      >"$corpus/media.bin"
    printf 'Label only\0/.hidden/Makefile/\377\001odd.rgb/a*b?c' >"$corpus/names.bin"
    ;;
  fuzz_regexp)
    # Pattern lists (first byte odd) and expressions (even, then the end character), each
    # with names after a zero byte: the filter's cases, every construct, the many stars.
    printf '\x01\x00*.rgb,*.tif\0a.rgb/b.tif/c.rgbx/rgb' >"$corpus/list.bin"
    printf '\x01\x00img[0-9].rgb,a?c,[\0img5.rgb/abc' >"$corpus/brackets.bin"
    printf '\x01\x00*a*a*a*a*a*a*a*a*b\0aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' >"$corpus/stars.bin"
    printf '\x00\x00^\\(a*\\)b\\1[^x-z]\\{1,3\\}.$\0aabaaq1/ba/\351t' >"$corpus/groups.bin"
    printf '\x00/[\351]*[]a-]\\{2,\\}\\n/x\0\351\351]]' >"$corpus/sets.bin"
    ;;
  fuzz_dir_history)
    # Twenty words over blanks, tabs and CR LF; repeats, and a word past any path.
    printf '/a/ /b/\t/c/\r\n/d/ /e/ /f/ /g/ /h/ /i/ /j/ /k/ /l/ /m/ /n/ /o/ /p/ /q/ /r/ /s/ /t/\n' >"$corpus/twenty.txt"
    { printf '/x /X /x '; head -c 5000 /dev/zero | tr '\0' y; printf ' /z'; } >"$corpus/repeats.txt"
    ;;
  fuzz_symbol_font)
    # The font files the build makes (in this tree), and a hand-made font whose second
    # symbol starts left of the pen and whose map names a symbol twice.
    if build_in_tree --target fonts >/dev/null 2>&1; then
      for f in "$build"/fonts/*; do cp "$f" "$corpus/$(basename "$f")"; done
    fi
    /usr/bin/python3 - "$corpus/hand.fnt" <<'FNT'
import struct, sys
descriptors = [(0, 3, 2, 1, 1, 4, 4), (2, 2, 2, 0xFE, 0, 3, 4)]
bits = bytes([0x05, 0x02, 0x03, 0x01])
fmap = bytearray(256)
fmap[ord('a')], fmap[ord('b')], fmap[ord('B')] = 1, 2, 2
body = bytes(fmap) + b"".join(struct.pack("<H6B", *d) for d in descriptors)
bits_offset = 260 + 8 * len(descriptors)
open(sys.argv[1], "wb").write(b"FONT" + struct.pack("<II", len(body) + 4 + len(bits), bits_offset) + body + bits)
FNT
    ;;
  fuzz_form_loader)
    # The form files the forms tests write from the layout: every gadget type in the three
    # versions, groups, tags, 32-bit labels and the refused ones.
    /usr/bin/python3 forms/tests/form_file.py "$corpus"
    rm -f "$corpus"/*.txt
    ;;
  fuzz_read_symbol)
    # The font files the build makes and the forms library's symbol file FIsym.
    if build_in_tree --target fonts >/dev/null 2>&1; then
      for f in "$build"/fonts/* "$build"/orvant/FIsym; do cp "$f" "$corpus/$(basename "$f")"; done
    fi
    ;;
  fuzz_pcf)
    # X bitmap fonts of the faces the build converts, uncompressed, in both packages.
    for f in /usr/share/fonts/X11/75dpi/{courR08,courB10,timR12,helvB14}-ISO8859-1.pcf.gz \
             /usr/share/fonts/X11/100dpi/timR08-ISO8859-1.pcf.gz; do
      if [[ -f $f ]]; then gzip -dc "$f" >"$corpus/$(basename "$f" .gz)"; fi
    done
    ;;
  fuzz_dgn) seed_dirs=("$testdata"/dgn) ;;
  fuzz_dxf) seed_dirs=("$testdata"/dxf rdpwrf/tests/dxf_cases) ;;
  fuzz_scout_load)
    # Design files of every reader (the target tells them apart by their first bytes), and
    # drawings that reach every display class: the scene writer's tori, cones, flat and
    # other revolutions, regions with holes and facets; the example with curves, swept
    # surfaces, revolved complex shapes, B-spline surfaces and complex surfaces with
    # B-spline boundaries (render_seeds); DXF circles and bulged polylines with thickness,
    # a filled bulged polyline, a closed mesh and text. B-spline surfaces are tessellated:
    # a mesh kept as one stops dividing at the tessellation's point limit, within the
    # default unit time instrumented.
    seed_dirs=("$testdata"/dgn "$testdata"/dxf rdpwrf/tests/dxf_cases examples)
    if build_in_tree --target scenegen render_seeds >/dev/null 2>&1; then
      for scene in tori cones flats revolution holes; do
        "$build"/bin/scenegen "$scene" "$corpus/$scene.dgn" || true
      done
      "$build"/bin/scenegen facets 6 "$corpus/facets6.dgn" || true
      "$build"/bin/render_seeds "$corpus" || true
    fi
    ezdxf_seeds <<'PY'
msp.add_circle((0, 0, 0), 5, dxfattribs={"thickness": 8, "color": 1})
wall = msp.add_polyline2d([(0, 0, 0, 0, 1), (10, 0, 0, 0, 0), (10, 10, 0, 0, 0.5)], format="xyseb",
                          dxfattribs={"thickness": 4, "color": 2})
wall.close(True)
flat = msp.add_polyline2d([(20, 0, 0, 0, 0.6), (30, 0, 0, 0, 0), (30, 10, 0, 0, -0.4)], format="xyseb")
flat.close(True)
grid = msp.add_polymesh(size=(2, 4), dxfattribs={"color": 5})
for j, (x, y) in enumerate([(0, 20), (4, 20), (4, 24), (0, 24)]):
    grid.set_mesh_vertex((0, j), (x, y, 0))
    grid.set_mesh_vertex((1, j), (x, y, 5))
grid.close(m_close=False, n_close=True)
msp.add_text("Az?0", dxfattribs={"height": 2.5, "insert": (0, -6)})
doc.set_modelspace_vport(40, center=(10, 10))
doc.saveas(sys.argv[1] + "/scout_classes.dxf")
PY
    ;;
  fuzz_worldmap)
    # The map the build makes from the coastlines, and a map of one run a row.
    if command -v gmt >/dev/null; then
      build_in_tree --target worldmap >/dev/null &&
        scout/data/make_worldmap.sh "$build"/bin/worldmap "$(command -v gmt)" "$corpus/work" \
          "$corpus/worldmap.dat" >/dev/null 2>&1 || true
      rm -rf "$corpus/work"
    fi
    /usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(bytes([0x80 | 127, 127, 0x80 | 117]) * 277 * 5)' \
      >"$corpus/runs.dat" || true
    ;;
  fuzz_scout_config)
    cp scout/data/messages.dat "$corpus/messages.dat"
    printf 'SETUP VERSION 2\r\nwarning=on\r\nproject=house\r\n' >"$corpus/setup.txt"
    printf 'imag_dgn_dir= /data/dgn\nimag_out_dir= C:\\out dir\r\ndisp_img_dir=/img\n' >"$corpus/project"
    ;;
  fuzz_dwgkit) seed_dirs=("$testdata"/dwg) ;;
  fuzz_dwg) seed_dirs=("$testdata"/dwg) ;;
  fuzz_render|fuzz_ray)
    # (fuzz_ray renders the same seeds with the ray tracer; its last-byte bits differ. A
    # large flat object is binned into every cell of the grid: a few such objects take
    # about a second instrumented.)
    if [ "$target" = fuzz_ray ]; then unit_timeout=10; fi
    # The sample drawings, the example drawing, facet scenes of the scene writer and the
    # example with curves, swept surfaces, revolved complex shapes and B-spline surfaces
    # (one trimmed) added (render_seeds). DXF drawings with polygon and polyface meshes and
    # 3D faces (the sample ones, and a mesh, a bent face and a polyface mesh written with
    # ezdxf) reach the tiler as surfaces. Seeds ending in a byte with bit 0x8 (0xFF of a
    # design file, the line feed of a DXF file) render with the target's materials:
    # pattern images, bump maps and the environment cube.
    seed_dirs=("$testdata"/dgn "$testdata"/dxf/generated)
    if [[ -f examples/example.dgn ]]; then cp examples/example.dgn "$corpus/example.dgn"; fi
    if [[ -f "$testdata"/dxf/gdal/3dface.dxf ]]; then cp "$testdata"/dxf/gdal/3dface.dxf "$corpus/3dface.dxf"; fi
    if build_in_tree --target scenegen render_seeds >/dev/null 2>&1; then
      for n in 1 6 40; do "$build"/bin/scenegen facets "$n" "$corpus/facets$n.dgn" || true; done
      "$build"/bin/render_seeds "$corpus" || true
    fi
    ezdxf_seeds <<'PY'
mesh = msp.add_polymesh(size=(4, 5), dxfattribs={"color": 1, "layer": "MESH"})
for i in range(4):
    for j in range(5):
        mesh.set_mesh_vertex((i, j), (j * 2.0, i * 2.0, 0.3 * i * j + 0.5 * ((i + j) % 2)))
msp.add_3dface([(0, 10, 0), (6, 10, 0), (6, 15, 3), (0, 15, 0)], dxfattribs={"color": 3})
pf = msp.add_polyface(dxfattribs={"color": 5})
pf.append_faces([[(12, 0, 0), (16, 0, 0), (16, 4, 2), (12, 4, 0)],
                 [(12, 4, 0), (16, 4, 2), (14, 7, 4)]])
doc.set_modelspace_vport(height=20, center=(8, 8))
doc.saveas(sys.argv[1] + "/surfaces.dxf")
PY
    ;;
  fuzz_raster_texture)
    # Pattern images: the sample rasters and the examples' images.
    seed_dirs=(examples "$testdata"/tiff "$testdata"/misc-raster)
    ;;
  fuzz_bump_map)
    # Height images: the sample rasters (among them 16-bit and 64-bit grey ones), the
    # examples' images and a 16-bit grey PGM.
    seed_dirs=(examples "$testdata"/tiff "$testdata"/misc-raster)
    printf 'P5\n4 2\n65535\n\0\377\100\377\200\377\300\377\0\1\2\3\4\5\6\7' >"$corpus/wide.pgm"
    ;;
  fuzz_preview)
    # The preview's images: the sample rasters and the examples' images.
    seed_dirs=(examples "$testdata"/tiff "$testdata"/misc-raster)
    ;;
  fuzz_spooler_files)
    # A queue list, response files with frame ranges, a word too long, and a log of
    # mixed line ends with a line longer than a piece.
    printf '/b/ray @/o/qzx1.cmd\r\n/b/scanshade @q2.cmd\r\n/b/ray\r\n' >"$corpus/list.bat"
    printf -- '-a\r\n-M\r\n1,10,frame\r\nhouse.dgn\r\n' >"$corpus/frames.cmd"
    printf -- 'h.dgn -M -3,99999999999,f -M 1,2,\n' >"$corpus/badframes.cmd"
    printf -- '%0600d @x /b/ray @y\n' 0 >"$corpus/longword.bat"
    { printf '%080d\r\r\n' 0; printf 'line\r\n%02000d\r\r\r\nlast\r' 0; } >"$corpus/log.txt"
    ;;
  fuzz_name_table)
    # A table of the most names a sequence file may give takes seconds instrumented.
    unit_timeout=10
    # Sequence files: names with comments, blank lines and line ends of both kinds, frame
    # ranges up and down, a file naming itself, a line with a blank, one with a zero byte
    # and one too long.
    printf 'SEQUENCE VERSION 1\r\n# frames\r\na.rgb  \r\n\r\nwave.tga,3,1\r\nb,1,2\r\n' >"$corpus/names.seq"
    printf 'SEQUENCE VERSION 1\nx.rgb,1,4\nin.seq\n' >"$corpus/self.seq"
    printf 'SEQUENCE VERSION 1\na.rgb\nb c.rgb\n' >"$corpus/blank.seq"
    printf 'SEQUENCE VERSION 1\na.rgb\0b.rgb\n' >"$corpus/zero.seq"
    { printf 'SEQUENCE VERSION 1\n'; printf '%0600d\n' 0; } >"$corpus/long.seq"
    ;;
  fuzz_resp)
    # Response files: options with values, quotes of both kinds, "--", a nested file that
    # names itself, a frame range and a dependency list.
    printf '%s\n' "-a -B -e 'inter lace' \"it's\" in.dgn out.rgb" >"$corpus/quotes"
    printf '%s\n' '-M 20,5,mov -V front -x -3 -X0 -S 0.5 -otiff,compressed -- -in.dgn' \
      >"$corpus/values"
    printf '%s\n' '-Pa -F -dTCbdeps.txt @resp in.dgn' >"$corpus/nested"
    printf '%s' '-E 25 -l -4 -r x -i msgs.log frame.rgb,1,3' >"$corpus/angles"
    printf -- '-a %0520d in.dgn\n' 0 >"$corpus/longword"
    ;;
  fuzz_view_extent)
    # The extent and frames of a view file: hidden and listed views, a frame out of step,
    # extents out of range and a line past the reader's bound.
    printf 'Name = $scout\nFrame = 0\nX_max = 639\nY_max = 479\nName = walk\nFrame = 12\n' \
      >"$corpus/views.kxa"
    printf 'X_max = 70000\r\nY_max = -3\r\nName = a\r\nX_min = 0\r\nFrame = 4\r\n' >"$corpus/range.kxa"
    { printf 'Y_max = 1%0300d\n' 0; printf 'Name = b\nFrame = 0099\n'; } >"$corpus/long.kxa"
    ;;
  fuzz_kxa)
    # A view file with two views whose parameter lists share their names, and a
    # design-file section with levels.
    cat >"$corpus/view.kxa" <<'KXA'
Name = $scout
Frame = 0
RefPoint = 0 0 0
EyePoint = 0 -10 0
TargetPoint = 0 0 0
UpVector = 0 0 1
TiltVector = 0 0 0
EPtoScreenDis = 5
SunVector = 0 0 1
X_min = 0
Y_min = 0
X_max = 99
Y_max = 49
Aspect = 1
PerspFlag = 1
Ambient = 0.25
Brightness = 1
Fog = 0
FixTarget = 0
BasePoint = 0 0 0
BaseXVector = 1 0 0
BaseYVector = 0 0 1
QZ = 1.5 door
QZ = -2 lift
Name = front
EyePoint = 0 -20 5
TargetPoint = 0 0 0
UpVector = 0 0 1
EPtoScreenDis = 5
SunVector = 0 0 1
X_max = 99
Y_max = 49
QZ = 3 door
QZ = 4 lift
EndViewData
DGN = design.dgn
LogicalName = design.dgn
LevelV0 = ffffffff ffffffff
LevelV1 = ffffffff ffffffff
LevelV2 = ffffffff ffffffff
EndDgnData
KXA
    # Numbers no real holds in a view and in lights.
    cat >"$corpus/nan.kxa" <<'KXA'
Name = $scout
EyePoint = nan 0 0
TargetPoint = 0 inf 0
UpVector = 0 0 1e999
EndViewData
DGN = design.dgn
LightLocation = 1 2 3
MLLightLocation = inf 0 0
LightName = l
Light = nan 0 0 1 ff 1
EndDgnData
KXA
    ;;
  fuzz_outspec_dirs)
    # Rows as the form writes them, a row with a fourth word, blank lines and a long word.
    printf 'scout output /home/user/images/\nimgprog input /data/\n' >"$corpus/rows.txt"
    { printf 'a b c d\n\n\r\nx y '; head -c 5000 /dev/zero | tr '\0' z; printf '\n'; } >"$corpus/odd.txt"
    ;;
  fuzz_setup_file)
    # The file as the menu program writes it, and one of another version (first bytes odd:
    # read as the suite root's).
    printf 'SETUP VERSION 2\r\n#\r\n# This file is used to set defaults for orvanta.\r\n#\r\nwarning=on\r\nraster_output=tga,compressed\r\nport=0x378\r\nimage_width=800\r\nimage_height=600\r\nproject=house.prj\r\n' >"$corpus/setup.txt"
    printf 'SETUP VERSION 1\nRaster_Output = TGA,Uncompressed\nproject=#1\n' >"$corpus/setup_v1.txt"
    ;;
  fuzz_tbl)
    # A colour table of four entries and one with a last partial entry.
    printf '\x00\x00\x00\xff\x00\x00\x00\x0c\x00\x96\x96\x96' >"$corpus/four.tbl"
    printf '\x10\x20\x30\x40' >"$corpus/partial.tbl"
    ;;
  fuzz_filetype_dat)
    printf 'tif 5\nseq 1\nrgb 5\nglim 7\n' >"$corpus/filetype.dat"
    printf 'xyz 33\r\nneg -1\r\nTIF +5\r\n' >"$corpus/filetype_crlf.dat"
    ;;
  fuzz_palette)
    # A palette with one material of default properties, and an assignment file with
    # rendering parameters, a palette line and two pairs.
    cat >"$corpus/stone.pal" <<'PAL'
QZ_PL--0

material stone
 comment "grey rock"
 color 0.5 0.5 0.5
 specular_color 1 1 1
 ambient 0.1
 diffuse 0.6
 reflect 0
 transmit 0
 refract 1
 specular 0.4
 finish 0.9
 pattern NULL
 pattern_size 0 0
 bump_map NULL
 bump_map_scale 48
 bump_map_invert off
 pattern_angle 0
 pattern_scale 1 1
 pattern_offset 0 0
 pattern_flip off
 bgtrans off
 fresnel off
 pentone_pattern off
 pentone_color off
 pattern_weight 0.00
 pattern_scalemode relative
 pattern_mapping elevation_drape
 shadows on
 radiosity off
end

PAL
    cat >"$corpus/stones.mat" <<'MAT'
QZ_AS--0

rendering_parameters
 environment off
 override_background off
 background 0 0 0
 transmit_thresh 0.1
 reflect_thresh 0.01
 transmit_bounce 4
 reflect_bounce 1
 front NULL
 back NULL
 left NULL
 right NULL
 top NULL
 bottom NULL
end

palette in.pal

assign
granite
 5 3
10 0
end
MAT
    ;;
  fuzz_sut)
    # Catalogues of the sub-files the target makes in its scratch directory (s0 to s3, grey
    # 64 x 64 in tiles of 32; rgb, 40 x 30): one level, with an overview, with comments and
    # the RGB sub-file, and one whose FILES comes too early.
    printf 'SUPERT!\nVERSION 1\nIMAGEX 128\nIMAGEY 128\nTILESIZE 32\nTILESX 2\nTILESY 2\nFILES s0 0 s1 1 s2 2 s3 3\n' \
      >"$corpus/level0.sut"
    printf 'SUPERT!\nIMAGEX 128 IMAGEY 128 TILESIZE 32 TILESX 2 TILESY 2 FILES s0 0 s1 1 s2 2 s3 3\nOVERVIEW 0 IMAGEX 64 IMAGEY 64 TILESIZE 32 TILESX 2 TILESY 2 FORMAT 2 FILES s3 0\n' \
      >"$corpus/overview.sut"
    printf 'SUPERT! # catalogue\nIMAGEX 40 IMAGEY 30 # size\nTILESIZE 32 TILESX 2 TILESY 1\nFILES rgb 0 # one\n' \
      >"$corpus/rgb.sut"
    printf 'SUPERT!\nIMAGEX 128 IMAGEY 128 TILESX 2 TILESY 2 FILES s0 0\nTILESIZE 32\n' >"$corpus/early.sut"
    ;;
  fuzz_iso8211)
    # The sample products as the target takes them: a byte choosing the product, two
    # companions with their 16-bit lengths, then the image (ADRG 0, ASRP 4), and the ADRG
    # samples once more opened as an overview (1).
    if [ -x /usr/bin/python3 ]; then
      /usr/bin/python3 - "$corpus" "$testdata" <<'PY'
import os, struct, sys
out, data = sys.argv[1], sys.argv[2]
def read(path):
    return open(path, 'rb').read() if os.path.exists(path) else None
def seed(name, kind, first, second, image):
    if first is None or image is None:
        return
    second = second or b''
    open(os.path.join(out, name), 'wb').write(bytes([kind]) + struct.pack('<H', len(first)) + first +
                                              struct.pack('<H', len(second)) + second + image)
for s in ('SMALL_ADRG', 'SMALL_ADRG_ZNA18', 'SMALL_ADRG_ZNA9'):
    d = os.path.join(data, 'adrg', s)
    seed('adrg_' + s, 0, read(d + '/ABCDEF01.GEN'), None, read(d + '/ABCDEF01.IMG'))
    seed('ovr_' + s, 1, read(d + '/ABCDEF01.GEN'), None, read(d + '/ABCDEF01.IMG'))
for s in ('USRP_PCB0', 'USRP_PCB4', 'USRP_PCB8'):
    d = os.path.join(data, 'asrp', s)
    seed('asrp_' + s, 4, read(d + '/FKUSRP01.GEN'), read(d + '/FKUSRP01.QAL'), read(d + '/FKUSRP01.IMG'))
PY
    fi
    ;;
  fuzz_mrg)
    # Maps of both header kinds: a selector byte, the header file's length (two bytes,
    # little-endian), the header with its colour records, then the data file.
    if [ -x /usr/bin/python3 ]; then
      /usr/bin/python3 - "$corpus" <<'MRG'
import struct, sys
out = sys.argv[1]
def seed(name, kind, selector, width_units, height_units, planes, colours, unit=b"0"):
    header = bytearray(b" " * (218 if kind == 1 else 459))
    at = (200, 206, 213, 216) if kind == 1 else (442, 448, 455, 456)
    header[at[0]:at[0] + 6] = b"%6d" % width_units
    header[at[1]:at[1] + 7] = b"%7d" % height_units
    header[at[2]:at[2] + (2 if kind == 1 else 1)] = (b"%2d" if kind == 1 else b"%1d") % planes
    header[at[3]:at[3] + 2] = b"%2d" % len(colours)
    if kind == 2:
        header[458:459] = unit
    for c in colours:
        header += b"%03d%03d%03d" % c
    height = height_units * 32
    data = bytes((x * 37 + y) % 256 for y in range(width_units * planes * height) for x in range(32))
    open(out + "/" + name, "wb").write(bytes([selector]) + struct.pack("<H", len(header)) + header + data)
seed("kind2.bin", 2, 0, 1, 2, 4, [(255, 0, 0), (0, 128, 0), (10, 20, 30)])
seed("kind2_percent.bin", 2, 2, 2, 9, 2, [(100, 50, 0)], b"1")
seed("kind1.bin", 1, 1, 1, 1, 1, [])
MRG
    fi
    ;;
  fuzz_view_adapters)
    # A surface that fills the view subdivides for up to about 0.1 s, some seconds
    # instrumented.
    unit_timeout=10
    # One call of each adapter in each context type: a line and an arc, a square with a
    # round hole, a half circle turned into a sphere, a square prism, a bicubic surface
    # with uniform knots and a trimming loop inside the unit square, and a closed B-spline.
    if [ -x /usr/bin/python3 ]; then
      /usr/bin/python3 - "$corpus" <<'SEEDS'
import struct, sys
out = sys.argv[1]
def num(v):  # the target's number coding: (b - 100) / 8 below 200, else 8 raw bytes
    if v * 8 == int(v * 8) and -12.5 <= v < 12.5:
        return bytes([int(v * 8) + 100])
    return b'\xf0' + struct.pack('<d', v)
def vec(*v):
    return b''.join(num(x) for x in v)
PI = 3.141592653589793
P, O, D = 0, 4, 9  # indices of 'p', 'o' and 'd' in the target's code table
def coded(items):
    body = b''
    for code, data in items:
        body += bytes([code]) + data
    return bytes([len(items)]) + body
def arc(c, u, v, a, b, start, sweep):
    return vec(*c) + vec(*u) + vec(*v) + vec(a, b, 0) + vec(start, sweep, 0)
ops = {
    'cstring': bytes([0]) + coded([(P, vec(0, 0, 0)), (P, vec(1, 0, 0)),
                                   (O, arc((1, 1, 0), (0, -1, 0), (1, 0, 0), 1, 1, 0, PI / 2))]),
    'cshape': bytes([1]) + coded([(P, vec(0, 0, 0)), (P, vec(2, 0, 0)), (P, vec(2, 2, 0)),
                                  (P, vec(0, 2, 0)), (D, vec(0, 0, 0)),
                                  (O, arc((1, 1, 0), (1, 0, 0), (0, 1, 0), 0.5, 0.5, 0, 2 * PI))]),
    'revolved': bytes([2]) + coded([(O, arc((0, 0, 0), (0, 0, -1), (1, 0, 0), 1, 1, 0, PI))])
                + vec(0, 0, 0) + vec(1, 0, 0) + vec(0, 1, 0) + num(2 * PI) + bytes([1]),
    'projected': bytes([3]) + coded([(P, vec(0, 0, 0) + vec(0, 0, 2)), (P, vec(1, 0, 0) + vec(1, 0, 2)),
                                     (P, vec(1, 1, 0) + vec(1, 1, 2)), (P, vec(0, 0, 0) + vec(0, 0, 2))])
                 + bytes([0]),
    'bsurf': bytes([4, 4, 4, 6, 6, 0x60]) + b''.join(vec(c, r, (c * r) % 3 / 2) for r in range(4) for c in range(4))
             + vec(*[1] * 16) + bytes([4]) + vec(0.25, 0.25) + vec(0.75, 0.25) + vec(0.75, 0.75) + vec(0.25, 0.25),
    'bspline': bytes([4, 8, 14, 5]) + b''.join(vec(x, y, 0) for x, y in [(0, 0), (2, 0), (2, 2), (0, 2), (-1, 1), (0, 0)])
               + b''.join(num(k / 6) for k in range(-3, 9)),
}
for t in range(5):
    for name, op in ops.items():
        open('%s/%s_%d' % (out, name, t), 'wb').write(bytes([t, 20, 0, 50]) + op)
SEEDS
    fi
    ;;
  fuzz_zb_draw)
    # A square, a square with a round hole and a lit facet in each projection and mode:
    # perspective and parallel, shaded, flat, lines and a transparent layer.
    if [ -x /usr/bin/python3 ]; then
      /usr/bin/python3 - "$corpus" <<'SEEDS'
import struct, sys
out = sys.argv[1]
def num(v):  # the target's number coding: (b - 40) / 2 below 200
    return bytes([int(v * 2) + 40])
def pts(points, code=0):
    return b''.join(num(x) + num(y) + num(z) + bytes([code]) for x, y, z in points)
square = [(-8, -8, 0), (8, -8, 0), (8, 8, 0), (-8, 8, 0)]
shape = bytes([0, 4]) + pts(square)
# codes: 0 'p', 4 'o', 5 'd'; an arc is five entries (centre, axes, radii, start and sweep)
ring = bytes([1, 10]) + pts(square) + pts([(0, 0, 0)], 5) + pts([(0, 0, 0)], 4) + \
    pts([(1, 0, 0), (0, 1, 0), (4, 4, 0)], 7) + pts([(0, 6, 0)], 7)
facet = bytes([2, 3]) + pts([(-9, -9, 2), (9, -9, 0), (0, 9, -2)]) + \
    b''.join(num(0) + num(0) + num(-1) + num(0.5) + num(0.5) for _ in range(3))
for kind in (0, 1, 8, 9, 16, 33):
    head = bytes([kind]) + num(0) + num(0) + num(0) + (bytes([2]) if kind & 1 else b'') + bytes([100])
    if not kind & 8:
        head += bytes([255, 128, 0])
    open('%s/zb_%d' % (out, kind), 'wb').write(head + shape + ring + facet)
SEEDS
    fi
    ;;
esac
for d in "${seed_dirs[@]}"; do
  if [[ ! -d "$d" ]]; then
    echo "fuzz/run.sh: the seed folder $d is missing; $target runs without its seeds" >&2
    continue
  fi
  # Small files only: the fuzzer works on inputs of a few kilobytes.
  find "$d" -type f -size -256k -print0 | while IFS= read -r -d '' f; do
    cp "$f" "$corpus/$(sha1sum "$f" | cut -c1-16)"
  done
done

# Absolute, for targets that work in a scratch directory of their own.
artifacts=$(readlink -m "$build")/artifacts/$target
mkdir -p "$artifacts"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  ""$build"/bin/$target" "$corpus" -max_total_time="$seconds" -timeout="$unit_timeout" \
  -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" -close_fd_mask=1 ${3:+-jobs="$3" -workers="$3"}
