# Sourced by the form tests that drive qzx by input scripts (after tests/support/checks.sh):
# a suite root whose forms and fonts are the build's, what fakerender recorded of the
# program it stood for, and the script lines that type into a gadget or click on a form.
# Headless, the settings in $work/settings, fakerender's record in $work/record.txt.
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER ORVANTA_INPUT_SCRIPT
export ORVANTA_WINDIR="$work/settings"
export FAKERENDER_RECORD="$work/record.txt"
# form_root ROOT BUILD_DIR: ROOT/bin and ROOT/orvant with the build's forms and fonts.
form_root() {
  mkdir -p "$1/bin" "$1/orvant"
  ln -s "$2/orvant/forms_c" "$1/orvant/forms_c"
  ln -s "$2/fonts" "$1/fonts"
  ln -s "$2/forms" "$1/forms"
}
# Waits for fakerender's record ($FAKERENDER_RECORD) to end.
record_done() {
  for _ in $(seq 100); do
    grep -qx end "$FAKERENDER_RECORD" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# The program and its arguments as recorded, then its directory; the response file.
started() { sed -n '2,/^cwd /p' "$FAKERENDER_RECORD"; }
response() { sed -n 's/^@//p' "$FAKERENDER_RECORD"; }
# expect_started DESCRIPTION DIRECTORY PROGRAM_AND_ARGUMENTS... -- RESPONSE_LINES...: the
# program started from DIRECTORY with those arguments ("@" stands for "@" and the response
# file, which must lie in a job directory of its own under $ORVANTA_WINDIR) and the
# response file's lines.
expect_started() {
  local what=$1 dir=$2 job args=() lines=()
  shift 2
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  lines=("$@")
  record_done && job=$(response) && case "$job" in "$ORVANTA_WINDIR"/jobs/*/qzx.cmd) true ;; *) false ;; esac &&
    printf '%s\n' "${args[@]/#@/@$job}" "cwd $dir" | diff - <(started) &&
    printf '%s\n' "${lines[@]}" | diff - "$job"
  check "$what" $?
}
# Script lines: TEXT typed into gadget LABEL of the newest form (its old text gone, then
# Return), and a click at X, Y of the newest form.
enter() { printf '+300 start %s\\n+300 key \\\\<home>\\\\<ctrl+k>%s\\\\r\\n' "$1" "$2"; }
click() { printf '+300 form click %s %s\\n' "$1" "$2"; }
