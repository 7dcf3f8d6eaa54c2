# Sourced by the shell tests: a scratch directory removed on exit ($work), a failure count
# ($failures), check DESCRIPTION STATUS (prints ok/FAILED and counts failures) and
# have TOOL (the tool is on PATH).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, then the command's success as $?
  if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
have() { command -v "$1" >/dev/null 2>&1; }
