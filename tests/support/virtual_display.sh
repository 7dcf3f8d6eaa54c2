#!/usr/bin/env bash
# virtual_display.sh [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENTS...]: runs COMMAND on a virtual
# X display of its own and gives its exit status. The server picks a free display number
# itself (-displayfd), so tests started together on one machine never share or race for
# one; a server that does not come up within ten seconds fails the run (status 1) with its
# log. Default server arguments: one 1280 x 1024 true-colour screen.
set -uo pipefail
server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then server_args=$2; shift 2; fi
command -v Xvfb >/dev/null 2>&1 || { echo "skipped: Xvfb is missing"; exit 77; }
dir=$(mktemp -d)
# shellcheck disable=SC2086  # the server arguments are words
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$dir/display" 2>"$dir/log" &
server=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
number=$(head -n 1 "$dir/display" 2>/dev/null)
if [ -z "$number" ]; then
  echo "the virtual X display did not start:"; cat "$dir/log"
  kill "$server" 2>/dev/null; rm -rf "$dir"; exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
