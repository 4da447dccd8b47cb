#!/usr/bin/env bash
# Makes the program's icon from the viewer's own first frame of the shipped head: the head cut out
# of the frame's black, on a transparent square, as the PNGs the desktop entry uses
# (packaging/icons/meshview-N.png) and the .ico of the Windows build (packaging/icons/meshview.ico).
# Run under a display (make icon starts a private Xvfb for it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/packaging/icons"
viewer_binary="${1:-$top/build/meshview}"
work=$(mktemp -d)
viewer=""
cleanup() {
  [[ -n "$viewer" ]] && kill "$viewer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$top/data" && exec "$viewer_binary") &
viewer=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name qtm7302 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "make-icon: the viewer's window did not appear" >&2; exit 1; }
# On a busy machine the first frame may come a while after the window.
for _ in $(seq 50); do
  sleep 0.2
  import -window "$window" "$work/frame.png"
  [[ $(convert "$work/frame.png" -format '%[fx:mean>0.05]' info:) == 1 ]] && break
done
xdotool windowfocus --sync "$window" key Escape
wait "$viewer" || true
viewer=""

# Above the caption panel (the frame's lowest 80 rows) the head is all that is not black; trimmed
# to it, centred on a square, black made transparent.
convert "$work/frame.png" -crop 640x400+0+0 +repage -fuzz 2% -trim +repage "$work/trimmed.png"
side=$(identify -format '%[fx:max(w,h)]' "$work/trimmed.png")
convert "$work/trimmed.png" -background black -gravity center -extent "${side}x${side}" \
  -fuzz 1% -transparent black "$work/head.png"
mkdir -p "$out"
for size in 16 32 48 64 128 256; do
  convert "$work/head.png" -resize "${size}x${size}" -strip "$out/meshview-$size.png"
done
convert "$out/meshview-16.png" "$out/meshview-32.png" "$out/meshview-48.png" "$out/meshview-256.png" "$out/meshview.ico"
echo "wrote packaging/icons/meshview-{16,32,48,64,128,256}.png and packaging/icons/meshview.ico"
