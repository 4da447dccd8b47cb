#!/usr/bin/env bash
# Captures the README's pictures: the viewer on the shipped head faceted, in wireframe and in
# perspective; the head at several angles; a model converted by meshconvert; and the head's turn as
# the viewer draws it off screen, docs/turntable.gif; and the look the options offer,
# docs/new-look.png and docs/new-look-side.png. With --windows,
# captures the Windows build under Wine in its first, faceted look instead, as
# docs/windows-faceted.png. Run under a display (make screenshots and make screenshots-windows
# start a private Xvfb for it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/docs"
spider=/usr/share/assimp/models/STL/Spider_binary.stl
mkdir -p "$out"
windows=0
[[ "${1:-}" == "--windows" ]] && windows=1
work=$(mktemp -d)
viewer=""
cleanup() {
  [[ -n "$viewer" ]] && kill "$viewer" 2>/dev/null || true
  if ((windows)); then
    wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if ((windows)); then
  export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
  env -u DISPLAY wineboot -i >/dev/null 2>&1
  wineserver -w
fi

# start FOLDER: runs the viewer on FOLDER/dataTest.dat and waits for its first frame.
start() {
  if ((windows)); then
    (cd "$1" && exec wine "$top/build-windows/meshview.exe") &
  else
    (cd "$1" && exec "$top/build/meshview") &
  fi
  viewer=$!
  window=""
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name qtm7302 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || { echo "screenshots: the viewer's window did not appear" >&2; exit 1; }
  sleep 1
}
stop() {
  xdotool windowfocus --sync "$window" key Escape
  wait "$viewer" || true
  viewer=""
}
# press KEY [COUNT]: each press redraws one frame, which turns the mesh on by 2 degrees, so the
# presses are spaced for each frame to be drawn before the next key comes.
press() {
  for _ in $(seq "${2:-1}"); do
    xdotool windowfocus --sync "$window" key "$1"
    sleep 0.3
  done
  sleep 0.5
}
capture() {
  import -window "$window" "$1"
}

if ((windows)); then
  start "$top/data"
  capture "$out/windows-faceted.png"
  echo "wrote docs/windows-faceted.png"
  exit 0
fi

start "$top/data"
capture "$out/faceted.png"
press F2
capture "$out/wireframe.png"
press F1
press F4
capture "$out/perspective.png"
stop
echo "wrote docs/faceted.png, docs/wireframe.png and docs/perspective.png"

# The first frame is drawn at 0 degrees and frame k after it at 2k degrees.
start "$top/data"
capture "$work/head-0.png"
press F1 29
press F2
capture "$work/head-60.png"
press F2 60
capture "$work/head-180.png"
press F1
capture "$work/head-182.png"
stop
montage "$work"/head-{0,60,180,182}.png -tile 4x1 -geometry 240x180+2+2 -background black -depth 8 "$out/head-angles.png"
echo "wrote docs/head-angles.png"

mkdir "$work/spider"
"$top/build/meshconvert" --up z "$spider" "$work/spider/dataTest.dat"
start "$work/spider"
capture "$work/spider-0.png"
press F1 29
press F2
capture "$work/spider-60.png"
stop
montage "$work"/spider-{0,60}.png -tile 2x1 -geometry 320x240+2+2 -background black -depth 8 "$out/meshconvert-spider.png"
echo "wrote docs/meshconvert-spider.png"

"$top/build/meshview" --turntable "$out/turntable.gif" --size 320x240 "$top/data/dataTest.dat"
echo "wrote docs/turntable.gif"

# The look the options offer beside the first one, from the same angle.
"$top/build/meshview" --snapshot "$out/new-look.png" --smooth --light eye --antialias --background '#202830' \
  "$top/data/dataTest.dat"
"$top/build/meshview" --snapshot "$out/new-look-side.png" --smooth --light eye --antialias --background '#202830' \
  --no-caption --angle 60 "$top/data/dataTest.dat"
echo "wrote docs/new-look.png and docs/new-look-side.png"
