#!/usr/bin/env bash
# Builds freeglut, as GLUT, as a static library for Windows from Debian's own source package, into
# FOLDER/install. The source is fetched with apt-get through a private source list made from this
# machine's apt sources, with lists and cache under FOLDER: no system file is touched.
# Usage: build-freeglut-mingw.sh FOLDER TOOLCHAIN_FILE
set -euo pipefail
folder=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
install="$folder/install"
if [[ -f "$install/lib/cmake/FreeGLUT/FreeGLUTConfig.cmake" ]]; then
  exit 0
fi

apt_dir="$folder/apt"
rm -rf "$apt_dir" "$folder/source"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$folder/source"
# Every binary source of the machine, as a source-package source.
: >"$apt_dir/sources.list"
for file in /etc/apt/sources.list.d/*.sources; do
  [[ -e "$file" ]] || continue
  sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -e "$file" ]] || continue
  sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$file" >>"$apt_dir/sources.list"
done
apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
echo "build-freeglut-mingw: fetching Debian's freeglut source package"
apt-get "${apt_options[@]}" update -qq
(cd "$folder/source" && apt-get "${apt_options[@]}" source -qq freeglut 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
source_dir=$(find "$folder/source" -mindepth 1 -maxdepth 1 -type d -name 'freeglut-*' | head -n 1)
if [[ -z "$source_dir" ]]; then
  echo "build-freeglut-mingw: apt-get source freeglut gave no source tree in $folder/source" >&2
  exit 1
fi

echo "build-freeglut-mingw: building $(basename "$source_dir") for Windows"
cmake -S "$source_dir" -B "$folder/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$install" -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
      -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON >"$folder/configure.log" 2>&1 \
  || { cat "$folder/configure.log" >&2; exit 1; }
cmake --build "$folder/build" -j"$(nproc)" >"$folder/build.log" 2>&1 || { cat "$folder/build.log" >&2; exit 1; }
cmake --install "$folder/build" >"$folder/install.log" 2>&1 || { cat "$folder/install.log" >&2; exit 1; }
