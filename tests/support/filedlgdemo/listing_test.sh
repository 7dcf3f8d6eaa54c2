#!/usr/bin/env bash
# The Open dialog's file list for a table of filters equals Python's fnmatch of the
# lower-cased names of os.listdir (files only; "*.*" matching every name), in the list's
# order: case ignored, names as on disk.
# Usage: listing_test.sh FILEDLGDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

dir=$work/pictures
mkdir -p "$dir/sub.rgb" "$dir/Sub"
for name in A.rgb b.RGB c.tif Makefile "d e.rgb" .hidden x.tar.gz noext UPPER.TIF \
            mixed.Rgb.bak "trailing." "semi;colon.rgb" a.rgbx; do
  : >"$dir/$name"
done

while IFS= read -r patterns; do
  "$demo" --list "$dir" "$patterns" >"$work/listed.txt" 2>"$work/err.txt"
  check "listing \"$patterns\" runs" $?
  /usr/bin/python3 - "$dir" "$patterns" "$work/listed.txt" <<'PY'
import fnmatch, os, sys
folder, text, listed = sys.argv[1], sys.argv[2], sys.argv[3]
patterns = [p.strip(" \t") for p in text.split(";") if p.strip(" \t")]
files = [n for n in os.listdir(folder) if not os.path.isdir(os.path.join(folder, n))]
want = [n for n in files
        if any(p == "*.*" or fnmatch.fnmatchcase(n.lower(), p.lower()) for p in patterns)]
with open(listed, encoding="utf-8") as f:
    got = f.read().splitlines()
if sorted(got) != sorted(want):
    sys.exit("listed %r, fnmatch gives %r" % (got, sorted(want)))
if got != sorted(got, key=lambda n: n.lower()):
    sys.exit("not in the list's order: %r" % got)
PY
  check "\"$patterns\" lists what fnmatch matches" $?
done <<'TABLE'
*.rgb
*.RGB
*.*
*
*.tif;*.rgb
 *.gz ; *.bmp ;
?.rgb
*e*
m*
*.
noext
*.rgb?
*.t?f; UPPER.*
TABLE
[ "$failures" -eq 0 ] || exit 1
