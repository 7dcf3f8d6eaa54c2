# Sourced by the shell tests: a scratch directory removed on exit ($work), a failure count
# ($failures), check DESCRIPTION STATUS (prints ok/FAILED and counts failures) and
# have TOOL (the tool is on PATH); skip_samples, finish, need_tools, same_pixels and pixel
# below.
work=$(mktemp -d)
checks_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)  # for the helpers below, from any directory
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, then the command's success as $?
  if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
have() { command -v "$1" >/dev/null 2>&1; }
# The sample files in ../shared/testdata are optional: skip_samples WHAT says which are
# missing and that their checks were skipped; the checks that need no sample still run.
# finish ends the test: 1 after a failure, else 77 (registered as the test's
# SKIP_RETURN_CODE, so CTest counts it skipped) when samples were missing, else 0.
skipped=0
skip_samples() { echo "skipped: $1"; skipped=$((skipped + 1)); }
finish() {
  [ "$failures" -eq 0 ] || exit 1
  [ "$skipped" -eq 0 ] || exit 77
  exit 0
}
# need_tools HINT TOOL...: every tool is on PATH; else FAILED names the first one missing
# and the packages that bring it (HINT), and the test ends.
need_tools() {
  local hint=$1 tool
  shift
  for tool in "$@"; do
    have "$tool" || { echo "FAILED: $tool is missing ($hint)"; exit 1; }
  done
}
# same_pixels A B: two PNM files of any kind hold the same pixels (P4 set bits are black),
# compared as 8-bit RGB.
same_pixels() { /usr/bin/python3 "$checks_dir/same_pixels.py" "$1" "$2"; }
# pixel FILE X Y: a pixel of a binary PPM (a dumped screen) as "R G B".
pixel() { /usr/bin/python3 "$checks_dir/ppm_pixel.py" "$1" "$2" "$3"; }
