#!/usr/bin/env bash
# pwrfdump's command line: the launcher runs the reader of the real type asked for and
# passes its exit status on. Usage: cli_test.sh PWRFDUMP SAMPLE_DIR
set -u
dump=$1
samples=$2
failures=0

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
  echo "note: $sample absent; only the error statuses were checked"
fi
[[ $failures == 0 ]]
