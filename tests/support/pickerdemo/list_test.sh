#!/usr/bin/env bash
# pickerdemo --list: the picker's file list of a directory under a pattern list is what
# find and Python's fnmatch give over the lower-cased names of its plain files, sorted by
# lower case; a list that does not compile is reported and hides nothing; a directory
# whose path holds ":" and runs past 256 characters lists as any other.
# Usage: list_test.sh PICKERDEMO
set -uo pipefail
demo=$1
. "$(dirname "$0")/../checks.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export ORVANTA_WINDIR="$work/settings"
need_tools "findutils, python3" find /usr/bin/python3

images="$work/Images"
mkdir -p "$images/sub"
for f in A.rgb b.RGB c.tif d.rgbx; do printf x >"$images/$f"; done

# find's plain files, kept when fnmatch takes a pattern over the lower-cased name, sorted
# by the lower-cased name and then by the bytes.
expected() {  # DIR PATTERNS
  find "$1" -mindepth 1 -maxdepth 1 -type f -printf '%f\n' |
    /usr/bin/python3 -c '
import fnmatch, sys
patterns = sys.argv[1].split(",")
names = [n for n in sys.stdin.read().split("\n") if n]
kept = [n for n in names if any(fnmatch.fnmatchcase(n.lower(), p) for p in patterns)]
for n in sorted(kept, key=lambda n: (n.lower(), n)):
    print(n)' "$2"
}

"$demo" --list "$images" '*.rgb,*.tif' >"$work/out.txt" 2>"$work/err.txt"
check "--list ends with status 0" $?
[ "$(cat "$work/out.txt")" = "$(printf 'A.rgb\nb.RGB\nc.tif')" ]
check "*.rgb,*.tif lists A.rgb, b.RGB and c.tif" $?
for patterns in '*.rgb,*.tif' '*.rgb' '?.*' '*' '[ab].*' '*.RGB' 'none'; do
  "$demo" --list "$images" "$patterns" >"$work/out.txt" 2>/dev/null
  [ "$(cat "$work/out.txt")" = "$(expected "$images" "$patterns")" ]
  check "$patterns lists what find and fnmatch give" $?
done

"$demo" --list "$images" '[' >"$work/out.txt" 2>"$work/err.txt"
check "a pattern list that does not compile still ends with status 0" $?
grep -q 'regexp error code = 49' "$work/err.txt"
check "[ without ] reports regexp error code = 49" $?
[ "$(cat "$work/out.txt")" = "$(printf 'A.rgb\nb.RGB\nc.tif\nd.rgbx')" ]
check "[ without ] lists every plain file" $?

deep="$work/a:b"
while [ ${#deep} -le 300 ]; do deep="$deep/a-directory-name-of-thirty-two"; done
mkdir -p "$deep"
printf x >"$deep/Deep.RGB"
[ "$("$demo" --list "$deep" '*.rgb' 2>/dev/null)" = "Deep.RGB" ]
check "a directory with : deeper than 256 characters lists its files" $?

"$demo" --list "$images" >/dev/null 2>&1
[ $? -eq 2 ]
check "a missing argument is refused" $?
finish
