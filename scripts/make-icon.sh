#!/usr/bin/env bash
# Makes the program's icon from the viewer's own first frame of the shipped head, drawn off screen
# by meshview --snapshot: the head cut out of the frame's black, on a transparent square, as the
# PNGs the desktop entry uses (packaging/icons/meshview-N.png) and the .ico of the Windows build
# (packaging/icons/meshview.ico). Needs ImageMagick; make icon installs it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/packaging/icons"
viewer="${1:-$top/build/meshview}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$viewer" --snapshot "$work/frame.png" "$top/data/dataTest.dat"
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
