#!/usr/bin/env bash
# Captures the README's one-command pictures with the viewer's own picture key (S): the head of a
# CT series opened as a folder, the top of that head after a drag up, and the help overlay (H).
# Usage: scan-screenshots.sh SERIES_FOLDER; run under a display (make screenshots-scan starts a
# private Xvfb for it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
series=$(cd "$1" && pwd)
out="$top/docs"
work=$(mktemp -d)
viewer=""
cleanup() {
  [[ -n "$viewer" ]] && kill "$viewer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && exec "$top/build-tools/meshview" "$series") &
viewer=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name qtm7302 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "scan-screenshots: the viewer's window did not appear" >&2; exit 1; }
sleep 1
# save NAME: the S key, then the picture it wrote, under NAME in docs/.
save() {
  local before
  before=$(ls "$work" | wc -l)
  xdotool windowfocus --sync "$window" key s
  for _ in $(seq 50); do (( $(ls "$work" | wc -l) > before )) && break; sleep 0.1; done
  mv "$work/$(ls -t "$work" | head -n 1)" "$out/$1"
}
save scan-ct-head.png
xdotool mousemove --window "$window" 320 300 mousedown 1
for _ in $(seq 14); do xdotool mousemove_relative -- 0 -10; sleep 0.05; done
xdotool mouseup 1
sleep 0.5
save scan-top-of-head.png
xdotool windowfocus --sync "$window" key r
sleep 0.3
xdotool windowfocus --sync "$window" key h
sleep 0.5
save help-overlay.png
xdotool windowfocus --sync "$window" key Escape
wait "$viewer" || true
viewer=""
