#!/usr/bin/env bash
# The Debian packages of make deb as a user gets them: lintian's verdict, their fields and files,
# and installed into a throwaway root and purged again, leaving nothing. With --host (CI, as
# root) they are also installed on this machine with apt, run, and removed.
# Usage: tests/packaging/deb_test.sh [--host] PACKAGES_FOLDER
set -euo pipefail
host=0
if [[ "${1:-}" == "--host" ]]; then
  host=1
  shift
fi
top=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "$1" && pwd)
version=$(sed -n 's/^project(meshview VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
arch=$(dpkg --print-architecture)
viewer="$packages/meshview_${version}-1_${arch}.deb"
tomo="$packages/meshview-tomo2mesh_${version}-1_${arch}.deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "deb_test: FAILED: $*" >&2
  failures=$((failures + 1))
}
for deb in "$viewer" "$tomo"; do
  [[ -f "$deb" ]] || { echo "deb_test: $deb is missing (make deb)" >&2; exit 1; }
done

# No error, and no warning but those the README explains (these packages close no Debian bug).
explained=initial-upload-closes-no-bugs
lintian --fail-on error,warning --suppress-tags "$explained" "$viewer" "$tomo" 2>&1 |
  grep -v "running with root privileges" || true
lintian --fail-on error,warning --suppress-tags "$explained" "$viewer" "$tomo" >/dev/null 2>&1 ||
  fail "lintian has errors or unexplained warnings (above)"

# field PACKAGE NAME EXPECTED-PATTERN
field() {
  local value
  value=$(dpkg-deb --field "$1" "$2")
  [[ "$value" =~ $3 ]] || fail "$(basename "$1"): $2 is '$value', expected to match '$3'"
}
field "$viewer" Package '^meshview$'
field "$tomo" Package '^meshview-tomo2mesh$'
for deb in "$viewer" "$tomo"; do
  field "$deb" Version "^${version//./\\.}-1\$"
  field "$deb" Maintainer '.+ <.+@.+>'
  field "$deb" Description '.{20,}'
done
# Computed by dpkg-shlibdeps from the programs' libraries, never listed by hand.
field "$viewer" Depends 'libglut3\.12.*' 
field "$viewer" Depends 'libassimp5'
field "$tomo" Depends 'libvtk9\.1'
field "$tomo" Depends 'libgdcm'
[[ "$(dpkg-deb --field "$viewer" Depends)" != *vtk* ]] || fail "meshview depends on VTK"
# The caption's typeface, which no library brings.
field "$viewer" Depends '(^|, )fonts-liberation2(,|$)'

# contents DEB PATH...: each path (a shell pattern) is in the package.
contents() {
  local deb=$1 listing
  shift
  listing=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
  for path in "$@"; do
    # shellcheck disable=SC2053
    grep -qx -- "$path" <<<"$listing" || fail "$(basename "$deb") does not hold $path"
  done
}
contents "$viewer" ./usr/bin/meshview ./usr/bin/meshconvert ./usr/share/meshview/dataTest.dat \
  ./usr/share/applications/meshview.desktop ./usr/share/mime/packages/meshview.xml \
  ./usr/share/icons/hicolor/48x48/apps/meshview.png ./usr/share/icons/hicolor/256x256/apps/meshview.png \
  ./usr/share/man/man1/meshview.1.gz ./usr/share/man/man1/meshconvert.1.gz ./usr/share/doc/meshview/copyright \
  ./usr/share/doc/meshview/changelog.Debian.gz ./usr/share/doc/meshview/README.md
contents "$tomo" ./usr/bin/tomo2mesh "./usr/lib/.*/meshview/tomo2mesh_dicom\.so" ./usr/share/man/man1/tomo2mesh.1.gz \
  ./usr/share/doc/meshview-tomo2mesh/copyright ./usr/share/doc/meshview-tomo2mesh/changelog.Debian.gz \
  ./usr/share/meshview/batch.mk ./usr/share/meshview/batch-slurm.sh ./usr/share/meshview/workflow/Snakefile \
  ./usr/share/meshview/workflow/profiles/slurm/config.yaml ./usr/share/meshview/workflow/profiles/slurm/status.sh

# Installed into an empty root (its libraries are this machine's), run, and purged.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless -i "$viewer" "$tomo" \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg cannot install the packages"; }
# The menu entry passes desktop-file-validate without a word; the MIME types build a database
# (in a copy: the cache is no file of the package) that knows the viewer's file by its name.
report=$(desktop-file-validate "$root/usr/share/applications/meshview.desktop" 2>&1) ||
  fail "desktop-file-validate: $report"
[[ -z "$report" ]] || fail "desktop-file-validate says: $report"
mkdir -p "$work/mime/packages"
cp "$root/usr/share/mime/packages/meshview.xml" "$work/mime/packages/"
update-mime-database "$work/mime" >/dev/null 2>&1 || fail "update-mime-database refuses meshview.xml"
for glob in "application/x-meshview-mesh:dataTest.dat" "model/x-ply:\*.ply" "image/x-nifti:\*.nii.gz"; do
  grep -Eq ":$glob(:cs)?\$" "$work/mime/globs2" || fail "the MIME database has no $glob"
done
# The manual pages as man formats them, without a warning, each with its synopsis.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$work/page.txt") ||
    fail "man cannot format $(basename "$page")"
  [[ -z "$warnings" ]] || fail "man warns of $(basename "$page"): $warnings"
  grep -q '^SYNOPSIS' "$work/page.txt" || fail "$(basename "$page") has no SYNOPSIS"
done
mkdir -p "$work/run/slices"
echo "not a DICOM file" >"$work/run/slices/IM0001"
(cd "$work/run" && "$root/usr/bin/meshconvert" --help >/dev/null) || fail "the installed meshconvert does not run"
# A folder goes to the DICOM module: found beside the installed tool, it finds no slices in it.
(cd "$work/run" && "$root/usr/bin/tomo2mesh" slices out.dat 2>"$work/tomo.err") && fail "tomo2mesh read a bad series"
grep -q "tomo2mesh: slices: no DICOM slices" "$work/tomo.err" || fail "installed tomo2mesh: $(cat "$work/tomo.err")"
dpkg --root="$root" --force-not-root --force-script-chrootless --purge meshview-tomo2mesh meshview \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg cannot purge the packages"; }
left=$(cd "$root" && find . -mindepth 1 -not -path "./var" -not -path "./var/lib" -not -path "./var/lib/dpkg*")
[[ -z "$left" ]] || fail "purged, the packages left: $left"

if ((host)); then
  apt-get install -y "$viewer" "$tomo" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt cannot install them"; }
  files=$(dpkg -L meshview meshview-tomo2mesh | sort)
  for page in meshview meshconvert tomo2mesh; do
    man -w "$page" >/dev/null 2>&1 || fail "man does not find the page of $page"
  done
  (cd "$work/run" && meshconvert --help >/dev/null) || fail "meshconvert is not on the PATH"
  apt-get remove -y --purge meshview meshview-tomo2mesh >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt cannot remove them"; }
  for file in $files; do
    [[ -d "$file" || ! -e "$file" ]] || fail "removed, $file is left"
  done
fi

if ((failures)); then
  echo "deb_test: $failures failures" >&2
  exit 1
fi
echo "deb_test: the packages pass"
