#!/usr/bin/env bash
# Captures build-windows/meshview.exe under Wine on the shipped head, first frame, as
# docs/windows-faceted.png. Run under a display (make screenshots-windows starts a private Xvfb).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
viewer=""
cleanup() {
  [[ -n "$viewer" ]] && kill "$viewer" 2>/dev/null || true
  WINEPREFIX="$prefix/wine" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
env -u DISPLAY wineboot -i >/dev/null 2>&1
wineserver -w

cd "$top/data"
wine "$top/build-windows/meshview.exe" &
viewer=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name qtm7302 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "screenshot-windows: the viewer's window did not appear" >&2; exit 1; }
sleep 1
import -window "$window" "$top/docs/windows-faceted.png"
echo "wrote docs/windows-faceted.png"
