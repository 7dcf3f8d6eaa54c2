#!/usr/bin/env bash
# Command-line checks of rqxcat: the library's unrecognised-format message in a debug run,
# a PNM copy that is byte-identical, and a broken PNM refused without touching the output.
set -u
rqxcat=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, then the command's success as $?
  if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

out=$(RQX_DEBUG=1 "$rqxcat" --info /dev/null 2>&1)
rc=$?
echo "$out"
[ $rc -ne 0 ] && grep -q 'Reading of raster file failed when executing line [0-9]* of source code file rqx_open.cpp: /dev/null' <<<"$out"
check "an unrecognised file fails with the library's message, source file and line" $?

"$rqxcat" "$sample" "$work/copy.ppm" && cmp -s "$sample" "$work/copy.ppm"
check "a PPM copied through rqxcat is byte-identical" $?

printf 'P6\n4000000 4000000\n255\nxyz' >"$work/huge.ppm"
echo "keep" >"$work/out.ppm"
"$rqxcat" "$work/huge.ppm" "$work/out.ppm" 2>/dev/null
rc=$?
[ $rc -eq 1 ] && [ "$(cat "$work/out.ppm")" = keep ]
check "a PPM whose size passes its data is refused and the old output stays" $?

[ $failures -eq 0 ]
