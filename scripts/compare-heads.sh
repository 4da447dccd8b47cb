#!/usr/bin/env bash
# Shows two head meshes side by side as the viewer draws them, faceted above and wireframe below:
#   compare-heads.sh BEFORE.dat AFTER.dat OUT.png [BEFORE-LABEL AFTER-LABEL]
# Run under a display (make compare-heads starts a private Xvfb for it); MESHVIEW names another
# viewer binary than build/meshview.
set -euo pipefail
(($# == 3 || $# == 5)) || { echo "usage: compare-heads.sh BEFORE.dat AFTER.dat OUT.png [BEFORE-LABEL AFTER-LABEL]" >&2; exit 2; }
before_label=${4:-"before: $1"}
after_label=${5:-"after: $2"}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
viewer=""
trap '[[ -n "$viewer" ]] && kill "$viewer" 2>/dev/null; rm -rf "$work"' EXIT

# Captures the viewer on one mesh: NAME-faceted.png and NAME-wireframe.png in the work folder.
capture() {
  local name=$1 mesh=$2 window=""
  mkdir "$work/$name"
  cp "$mesh" "$work/$name/dataTest.dat"
  (cd "$work/$name" && exec "${MESHVIEW:-$top/build/meshview}") &
  viewer=$!
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$viewer" --name qtm7302 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || { echo "compare-heads: the viewer's window did not appear for $mesh" >&2; exit 1; }
  sleep 1
  import -window "$window" "$work/$name-faceted.png"
  xdotool windowfocus --sync "$window" key F2
  sleep 1
  import -window "$window" "$work/$name-wireframe.png"
  xdotool windowfocus --sync "$window" key Escape
  wait "$viewer" || true
  viewer=""
}

capture before "$1"
capture after "$2"
montage -font "$(fc-match -f "%{file}" sans)" -pointsize 18 -geometry +6+6 -tile 2x2 \
  -label "$before_label" "$work/before-faceted.png" -label "$after_label" "$work/after-faceted.png" \
  -label "" "$work/before-wireframe.png" "$work/after-wireframe.png" "$3"
echo "wrote $3"
