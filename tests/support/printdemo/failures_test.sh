#!/usr/bin/env bash
# printdemo's jobs that fail, and jobs handed to lp: a device that is full and a file size
# limit give -4 (out of disk) and leave neither output nor temporary file; an abort
# procedure answering FALSE gives -2 and no file; a stub lp first on PATH gets
# "-d Q -t Slides" and the page on standard input, and one exiting 1 makes ENDDOC fail.
# Usage: failures_test.sh PRINTDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
need_tools "python3, util-linux (scripts/install-deps.sh)" /usr/bin/python3 prlimit

mkdir -p "$work/settings" "$work/temp" "$work/out" "$work/bin"
export ORVANTA_WINDIR=$work/settings TEMP=$work/temp
/usr/bin/python3 -c '
import sys
w, h = 1000, 500
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes((x * 3 + y) & 255 for y in range(h) for x in range(w) for _ in range(3)))' "$work/picture.ppm"

# printer PORT: the default printer, 2400 x 3200 at 300 dpi, on PORT.
printer() {
  printf '[windows]\ndevice=Plain,PostScript,%s\n[Plain]\nDpi=300\nWidth=2400\nHeight=3200\nLeft=0\nTop=0\n' "$1" \
    >"$work/settings/win.ini"
}
# result ESCAPE: what printdemo printed for it (empty when it was not sent).
result() { sed -n "s/^$1 //p" "$work/res.txt"; }
# nothing_left: neither output nor temporary file in the output and temporary directories.
nothing_left() { [ -z "$(ls -A "$work/out" "$work/temp" | grep -v ':$' | grep -v '^$')" ]; }

printer /dev/full
"$demo" "$work/picture.ppm" >"$work/res.txt" 2>"$work/err.txt"
[ "$(result NEWFRAME)" = -4 ] && [ -z "$(result ENDDOC)" ] && grep -qx "Out of Disk Space trying to Print" "$work/err.txt"
check "a full device gives -4 at NEWFRAME, told as out of disk space, and no ENDDOC follows" $?

# A file size limit of 4096 bytes (SIGXFSZ ignored, so the write fails with EFBIG).
for port in FILE: "$work/out/page.ps"; do
  printer "$port"
  (trap '' XFSZ; prlimit --fsize=4096 "$demo" "$work/picture.ppm" >"$work/res.txt" 2>"$work/err.txt")
  r=$(result NEWFRAME)
  [ "$r" = -4 ] || { [ "$r" = 1 ] && [ "$(result ENDDOC)" = -4 ]; }
  check "$port under a 4096-byte limit: NEWFRAME or ENDDOC gives -4 ($(tr '\n' ' ' <"$work/res.txt"))" $?
  nothing_left
  check "$port under the limit leaves no output and no temporary file" $?
done
# A page small enough for the limit whose document end is not: ENDDOC gives -4.
/usr/bin/python3 -c 'import sys; open(sys.argv[1], "wb").write(b"P6\n8 8\n255\n" + bytes(192))' "$work/small.ppm"
printer "$work/out/page.ps"
size=$("$demo" "$work/small.ppm" >/dev/null 2>&1 && stat -c %s "$work/out/page.ps")
rm -f "$work/out/page.ps"
(trap '' XFSZ; prlimit --fsize=$((size - 10)) "$demo" "$work/small.ppm" >"$work/res.txt" 2>"$work/err.txt")
[ "$(result NEWFRAME)" = 1 ] && [ "$(result ENDDOC)" = -4 ]
check "a limit that cuts the document's end gives -4 at ENDDOC ($(tr '\n' ' ' <"$work/res.txt"))" $?
nothing_left
check "and leaves nothing behind" $?

printer "$work/out/page.ps"
"$demo" "$work/picture.ppm" --abort-after 2 >"$work/res.txt" 2>"$work/err.txt"
[ "$(result NEWFRAME)" = -2 ] && grep -qx "Print Canceled" "$work/err.txt"
check "an abort procedure answering FALSE gives -2" $?
nothing_left
check "the abandoned job leaves no file" $?

# lp from PATH: a stub that keeps its arguments and standard input and exits with
# $LP_STATUS.
cat >"$work/bin/lp" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/lp.args"
cat >"$work/lp.input"
exit \${LP_STATUS:-0}
EOF
chmod +x "$work/bin/lp"
printer lp:Q
PATH=$work/bin:$PATH "$demo" "$work/picture.ppm" >"$work/res.txt" 2>"$work/err.txt"
[ "$(result ENDDOC)" -ge 0 ] 2>/dev/null && [ "$(tr '\n' ' ' <"$work/lp.args")" = "-d Q -t Slides " ]
check "lp gets -d Q -t Slides ($(tr '\n' ' ' <"$work/lp.args"))" $?
head -1 "$work/lp.input" | grep -qx '%!PS-Adobe-3.0' && grep -qx '%%Page: 1 1' "$work/lp.input" &&
  tail -1 "$work/lp.input" | grep -qx '%%EOF'
check "lp reads the whole job on its standard input" $?
nothing_left
check "the spooled job is gone once lp took it" $?
LP_STATUS=1 PATH=$work/bin:$PATH "$demo" "$work/picture.ppm" >"$work/res.txt" 2>"$work/err.txt"
[ "$(result ENDDOC)" -lt 0 ] 2>/dev/null && grep -q "lp -d Q failed (exit status 1)" "$work/err.txt"
check "lp exiting 1 makes ENDDOC negative ($(result ENDDOC))" $?
nothing_left
check "and leaves no spooled job" $?
PATH=$work/none "$demo" "$work/picture.ppm" >"$work/res.txt" 2>"$work/err.txt"
[ "$(result ENDDOC)" -lt 0 ] 2>/dev/null && grep -q "lp could not be started" "$work/err.txt"
check "without lp on PATH ENDDOC fails ($(result ENDDOC))" $?
finish
