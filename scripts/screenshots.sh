#!/usr/bin/env bash
# Captures the viewer on the shipped head in its three looks: faceted, wireframe and perspective.
# With --windows, captures the Windows build under Wine in its first, faceted look instead, as
# docs/windows-faceted.png. Run under a display (make screenshots and make screenshots-windows
# start a private Xvfb for it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/docs"
mkdir -p "$out"
windows=0
[[ "${1:-}" == "--windows" ]] && windows=1
viewer=""
prefix=""
cleanup() {
  [[ -n "$viewer" ]] && kill "$viewer" 2>/dev/null || true
  if [[ -n "$prefix" ]]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
  fi
}
trap cleanup EXIT

cd "$top/data"
if ((windows)); then
  prefix=$(mktemp -d)
  export WINEPREFIX="$prefix/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
  env -u DISPLAY wineboot -i >/dev/null 2>&1
  wineserver -w
  wine "$top/build-windows/meshview.exe" &
else
  "$top/build/meshview" &
fi
viewer=$!

window=""
for _ in $(seq 200); do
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

sleep 1
if ((windows)); then
  capture windows-faceted
  exit 0
fi
capture faceted
press F2
capture wireframe
press F1
press F4
capture perspective
xdotool windowfocus --sync "$window" key Escape
wait "$viewer" || true
viewer=""
