#!/usr/bin/env bash
# video copied into a directory of its own with a fake playoutnew beside it: the output
# program is started from that directory with video's arguments unchanged (a blank inside
# one stays inside it), none without any, and with no output program video still ends 0.
# Usage: video_test.sh VIDEO FAKERENDER
set -uo pipefail
video=$1
fake=$2
. "$(dirname "$0")/../../tests/support/checks.sh"
export FAKERENDER_RECORD="$work/record.txt"
mkdir -p "$work/bin" "$work/elsewhere"
cp "$video" "$work/bin/video"

recorded() {  # the record's argument lines once it is complete
  for _ in $(seq 100); do
    grep -qx end "$FAKERENDER_RECORD" 2>/dev/null && { sed -n '2,/^cwd /p' "$FAKERENDER_RECORD" | sed '$d'; return 0; }
    sleep 0.1
  done
  return 1
}
run_video() {
  rm -f "$FAKERENDER_RECORD"
  (cd "$work/elsewhere" && "$work/bin/video" "$@")
}

cp "$fake" "$work/bin/playoutnew"
run_video a 'b c'
check "video ends with status 0" $?
printf '%s\n' "$work/bin/playoutnew" a 'b c' | diff - <(recorded)
check "playoutnew beside video gets the two arguments a and 'b c'" $?

run_video
printf '%s\n' "$work/bin/playoutnew" | diff - <(recorded)
check "without arguments playoutnew gets none" $?

rm "$work/bin/playoutnew"
run_video a
check "without playoutnew video still ends with status 0" $?
sleep 0.5
[ ! -e "$FAKERENDER_RECORD" ]
check "and nothing else is started" $?
finish
