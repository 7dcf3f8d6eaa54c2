#!/usr/bin/env bash
# pwrfdump's command line: the launcher runs the reader of the real type asked for and
# passes its exit status on. Usage: cli_test.sh PWRFDUMP SAMPLE_DIR EXAMPLE_DGN. Without
# the sample the other checks still run, and the test ends with status 77 (skipped) when
# they pass.
set -u
dump=$1
samples=$2
example=$3
here=$(cd "$(dirname "$0")" && pwd)
failures=0
skipped=0

expect_status() {
  local want=$1
  shift
  "$dump" "$@" >/dev/null 2>&1
  local got=$?
  if [[ $got != "$want" ]]; then
    echo "FAIL: pwrfdump $* exited $got, expected $want"
    failures=$((failures + 1))
  fi
}

expect_status 2
expect_status 2 --real half "$samples/e4.dgn"
expect_status 2 a.dgn b.dgn
expect_status 1 /nonexistent/none.dgn
expect_status 1 --real float /nonexistent/none.dgn

sample=$samples/x.dgn
if [[ -f $sample ]]; then
  for r in float double; do
    expect_status 0 --real "$r" "$sample"
    out=$("$dump" --real "$r" "$sample" 2>/dev/null)
    if ! grep -q '^3 lstring #[0-9]* level=1 ' <<<"$out" || ! grep -q '^type 3: 1$' <<<"$out"; then
      echo "FAIL: --real $r: the one live line of x.dgn was not listed"
      failures=$((failures + 1))
    fi
  done
else
  echo "skipped: the sample $sample is missing; its listing was not checked"
  skipped=1
fi

expect_status 2 --views
expect_status 2 --frames x.dgn
expect_status 2 --tweens 1 x.dgn
expect_status 2 --tweens one 2 x.dgn

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A design file of its header word alone, with a view file of three views beside it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '\xc8\x09\xff\xff' >"$work/site.dgn"
view() {  # name frame eye target up xmax ymax persp
  printf 'Name = %s\nFrame = %s\nEyePoint = %s\nTargetPoint = %s\nUpVector = %s\n' "$1" "$2" "$3" "$4" "$5"
  printf 'EPtoScreenDis = 5\nSunVector = 0 0 1\nX_min = 0\nY_min = 0\nX_max = %s\nY_max = %s\n' "$6" "$7"
  printf 'PerspFlag = %s\n' "$8"
}
{
  view front 0 "10 -20 30" "10 0 30" "0 0 1" 639 479 1
  view "side view" 10 "40 5.5 30" "0 0 30" "0 0 1" 639 479 0
  view top 20 "0 0 100" "0 0 0" "0 1 0" 99 199 1
  printf 'EndViewData\nDGN = site.dgn\nLogicalName = site.dgn\n'
  printf 'LightLocation = 1 2 3\nLightColor = 1 0.5 0\nLightRadius = 40\nLightLevel = 4\n'
  printf 'LightType = 4\nLightName = lamp post\nEndDgnData\n'
} >"$work/site.kxa"
cp "$work/site.kxa" "$work/original.kxa"
want_views='view "front" eye=(10,-20,30) target=(10,0,30) up=[0,0,1] window=640x480 persp=1
view "side view" eye=(40,5.5,30) target=(0,0,30) up=[0,0,1] window=640x480 persp=0
view "top" eye=(0,0,100) target=(0,0,0) up=[0,1,0] window=100x200 persp=1'
for r in float double; do
  got=$("$dump" --real "$r" --views "$work/site.dgn" 2>&1) || fail "--real $r --views exited $?"
  [[ $got == "$want_views" ]] || fail "--real $r --views printed:
$got"
  tweens=$("$dump" --real "$r" --tweens 0 20 "$work/site.dgn" 2>&1) || fail "--real $r --tweens exited $?"
  [[ $(grep -c '^tween ' <<<"$tweens") == 21 ]] || fail "--real $r --tweens 0 20: not 21 frames"
  [[ $(head -n 1 <<<"$tweens") == 'tween 0 eye=(10,-20,30) target=(10,0,30) up=[0,0,1] window=640x480 persp=1' ]] ||
    fail "--real $r --tweens: frame 0 is not the first key"
done
expect_status 1 --tweens 50 60 "$work/site.dgn"
# The header word alone is a design file that ends inside its first element: the reader
# says so on standard error, and the view file's light is listed all the same.
got=$("$dump" --lights "$work/site.dgn" 2>/dev/null) || fail "--lights site.dgn exited $?"
[[ $got == 'light ref=0 "lamp post" at=(1,2,3) dir=[0,0,0] rgb=[1,0.5,0] radius=40 cone=0 level=4 type=0x4' ]] ||
  fail "--lights printed:
$got"

# Lights that the geometry pass gathers, as the renderers take them: the point light cell
# of the example drawing and the light command text of lamp.dxf, each after the sun of
# its view.
example_lights='^light ref=0 "sun" at=- dir=\[-0\.402738[0-9]*,0\.732252[0-9]*,-0\.54918[89][0-9]*\] rgb=\[1,1,1\] radius=0 cone=0 level=0 type=0x108
light ref=0 "ms light" at=\(25000,5000,70000\) dir=\[0,0,0\] rgb=\[1,1,1\] radius=100000 cone=1\.047197[0-9]* level=1 type=0x5$'
lamp_lights='^light ref=0 "sun" at=- dir=\[-0,-0,-1\] rgb=\[1,1,1\] radius=0 cone=0 level=0 type=0x108
light ref=0 "lamp" at=\(2000000,3000000,4000000\) dir=\[1,0,0\] rgb=\[1,0\.5,0\] radius=29000000 cone=0 level=1 type=0x4$'
for r in float double; do
  for case in "$example|$example_lights" "$here/lamp.dxf|$lamp_lights"; do
    drawing=${case%%|*}
    want=${case#*|}
    got=$("$dump" --real "$r" --lights "$drawing" 2>&1) || fail "--real $r --lights $drawing exited $?"
    [[ $got =~ $want ]] || fail "--real $r --lights $drawing printed:
$got"
  done
done

expect_status 0 --rewrite "$work/site.dgn"
cmp -s "$work/site.kxb" "$work/original.kxa" || fail "--rewrite did not keep the old view file as .kxb"
got=$("$dump" --views "$work/site.dgn" 2>&1)
[[ $got == "$want_views" ]] || fail "the rewritten view file lists other views:
$got"
[[ $failures == 0 ]] || exit 1
[[ $skipped == 0 ]] || exit 77
