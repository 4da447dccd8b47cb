#!/usr/bin/env bash
# Captures the viewer on the shipped head in its three looks: faceted, wireframe and perspective.
# Run under a display (make screenshots starts a private Xvfb for it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/docs"
mkdir -p "$out"
cd "$top/data"
"$top/build/meshview" &
viewer=$!
trap 'kill "$viewer" 2>/dev/null || true' EXIT

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name qtm7302 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "screenshots: the viewer's window did not appear" >&2; exit 1; }

press() {
  xdotool windowfocus --sync "$window" key "$1"
  sleep 0.5
}
capture() {
  import -window "$window" "$out/$1.png"
  echo "wrote docs/$1.png"
}

sleep 0.5
capture faceted
press F2
capture wireframe
press F1
press F4
capture perspective
xdotool windowfocus --sync "$window" key Escape
wait "$viewer" || true
trap - EXIT
