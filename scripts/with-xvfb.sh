#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server that lives only as long as the command.
# With --resetting first, the server resets whenever its last client leaves, as xvfb-run's does.
set -euo pipefail
reset=(-noreset)
if [[ "${1:-}" == "--resetting" ]]; then
  reset=()
  shift
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
log=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "${reset[@]}" 3>"$fifo" 2>"$log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo" "$log"' EXIT
if ! read -r -t 20 number <"$fifo"; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$log" >&2
  exit 1
fi
export DISPLAY=":$number"
status=0
"$@" || status=$?
exit "$status"
