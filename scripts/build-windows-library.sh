#!/usr/bin/env bash
# Builds a library for Windows with MinGW-w64 from Debian's own source package of it, once per
# machine: into a cache folder outside the clone, MESHVIEW_WINDOWS_CACHE (/var/cache/meshview-windows
# for root, ~/.cache/meshview-windows otherwise), under a name made of the source package, its
# version and a digest of the build flags, the toolchain file and the compiler. A build with the
# same key is reused; LINK is then made a link to its install prefix, for the build to find it.
# The source is fetched with apt-get through a private source list made from this machine's apt
# sources, with lists and downloads in the cache: no system file is touched.
# Usage: build-windows-library.sh SOURCE_PACKAGE LINK TOOLCHAIN_FILE [OPTION...] [CMAKE_ARGUMENT...]
# Options: --reverse-patch NAME takes Debian's patch NAME out again; --cmake-lists FILE puts FILE in
# as the source's CMakeLists.txt, for a source that builds otherwise; --host-headers DIR lets the
# source include DIR's header-only library as <BASENAME/...> (no other host header is seen). In a
# CMake argument -DNAME=PATH[;PATH...], each path that exists (a link to another library of the
# cache, say) is given absolute and resolved, so that the key follows where it leads.
set -euo pipefail
package=$1
link=$2
toolchain=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
shift 3
reversed=()
cmake_lists=
host_headers=()
flags=()
while (($#)); do
  case $1 in
    --reverse-patch) reversed+=("$2"); shift 2 ;;
    --host-headers) host_headers+=("$2"); shift 2 ;;
    --cmake-lists) cmake_lists=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    -D*=*)
      IFS=';' read -r -a values <<<"${1#*=}"
      resolved=()
      for value in "${values[@]}"; do
        [[ "$value" == */* && -e "$value" ]] && value=$(realpath "$value")
        resolved+=("$value")
      done
      flags+=("${1%%=*}=$(IFS=';'; echo "${resolved[*]}")")
      shift ;;
    *) flags+=("$1"); shift ;;
  esac
done
me="build-windows-library($package)"

if [[ -n "${MESHVIEW_WINDOWS_CACHE:-}" ]]; then
  cache=$MESHVIEW_WINDOWS_CACHE
elif [[ $(id -u) -eq 0 ]]; then
  cache=/var/cache/meshview-windows
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/meshview-windows
fi
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# Every binary source of the machine, as a source-package source; the lists are shared by the
# libraries and refreshed once a day, so that a warm cache needs no network.
apt_dir="$cache/apt"
apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
(
  flock 9
  rm -rf "$apt_dir/sources.list.d" "$apt_dir/sources.list"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -e "$file" ]] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -e "$file" ]] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$file" >>"$apt_dir/sources.list"
  done
  sources=$(find "$apt_dir/sources.list" "$apt_dir/sources.list.d" -type f -exec cat {} + | sha256sum)
  if [[ ! -f "$apt_dir/updated" || -n "$(find "$apt_dir/updated" -mmin +1440)" ||
        "$sources" != "$(cat "$apt_dir/updated")" ]]; then
    echo "$me: updating the source package lists in $apt_dir"
    apt-get "${apt_options[@]}" update -qq
    echo "$sources" >"$apt_dir/updated"
  fi
) 9>"$cache/apt.lock"

# The newest version first; an archive that lists a version may not hold it (yet), and then the
# one before is taken.
versions=$(apt-cache "${apt_options[@]}" showsrc "$package" 2>/dev/null |
           awk '/^Version:/ { print $2 }' | sort -Vru)
[[ -n "$versions" ]] || { echo "$me: no source package $package in this machine's apt sources" >&2; exit 1; }
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
digest=$( { printf '%s\n' "${flags[@]}" "${reversed[@]}" "${host_headers[@]}" "$compiler"; cat "$toolchain" ${cmake_lists:+"$cmake_lists"}; } |
          sha256sum | cut -c1-12)
folder_of() { echo "$cache/$package-${1//[:~]/_}-$digest"; }

fetch() {
  rm -rf "$folder/source" "$folder/build" "$install"
  mkdir -p "$folder/source"
  echo "$me: fetching Debian's $package $version"
  (cd "$folder/source" && apt-get "${apt_options[@]}" source -qq "$package=$version" >"$folder/fetch.log" 2>&1)
}
build() {
  source_dir=$(find "$folder/source" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [[ -n "$source_dir" ]] || { echo "$me: apt-get source $package gave no source tree in $folder/source" >&2; exit 1; }
  for patch in "${reversed[@]}"; do
    patch -d "$source_dir" -R -p1 -s <"$source_dir/debian/patches/$patch"
  done
  [[ -z "$cmake_lists" ]] || cp "$cmake_lists" "$source_dir/CMakeLists.txt"
  local headers=() dir
  for dir in "${host_headers[@]}"; do
    mkdir -p "$folder/host-headers"
    ln -sfn "$dir" "$folder/host-headers/$(basename "$dir")"
    headers=(-I"$folder/host-headers")
  done

  echo "$me: building $(basename "$source_dir") for Windows into $install"
  started=$SECONDS
  CFLAGS="${headers[*]}" CXXFLAGS="${headers[*]}" cmake -S "$source_dir" -B "$folder/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$install" "${flags[@]}" >"$folder/configure.log" 2>&1 \
    || { cat "$folder/configure.log" >&2; exit 1; }
  cmake --build "$folder/build" -j"${JOBS:-$(nproc)}" >"$folder/build.log" 2>&1 \
    || { tail -n 60 "$folder/build.log" >&2; exit 1; }
  cmake --install "$folder/build" >"$folder/install.log" 2>&1 || { cat "$folder/install.log" >&2; exit 1; }
  # The licence of what is linked in, for the packages to carry.
  cp "$source_dir/debian/copyright" "$install/copyright"
  # The sources and objects are not needed again; the logs and the install are kept.
  rm -rf "$folder/source" "$folder/build" "$folder/host-headers"
  echo "$me: built in $((SECONDS - started)) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  touch "$folder/done"
}

for version in $versions; do
  folder=$(folder_of "$version")
  install="$folder/install"
  mkdir -p "$folder"
  exec 9>"$folder.lock"
  flock 9
  if [[ -f "$folder/done" && -f "$install/copyright" ]]; then
    echo "$me: reusing $install"
    break
  fi
  if fetch; then
    build
    break
  fi
  echo "$me: could not fetch $package $version:" >&2
  grep -v '^W: Download is performed unsandboxed' "$folder/fetch.log" >&2 || true
  rm -rf "$folder" "$folder.lock"
  exec 9>&-
done
[[ -f "$install/copyright" ]] || { echo "$me: no version of $package could be fetched" >&2; exit 1; }

mkdir -p "$(dirname "$link")"
ln -sfn "$install" "$link"
