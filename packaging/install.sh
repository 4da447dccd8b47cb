#!/usr/bin/env bash
# make install and make uninstall.
#
# install: cmake --install runs as the source tree's owner into a private stage (so no file of root
# lands in the build folder), and the staged files are put under DESTDIR and PREFIX, each written
# beside its name and renamed into place (never through a link there). The manifest,
# PREFIX/share/meshview/install-manifest.txt, records every file with its SHA-256 and every folder
# the install made, with those of earlier installs into the same place that are still there.
#
# uninstall: removes each file of that manifest that is still the file installed (same checksum,
# not a link, not reached through a link, inside the prefix), says what it kept and why, and
# removes the folders the installs made once they are empty. A file it cannot remove is an error.
#
# Usage: packaging/install.sh install BUILD_FOLDER PREFIX
#        packaging/install.sh uninstall PREFIX
# DESTDIR in the environment: a staged install's root, as for cmake --install.
set -euo pipefail

MANIFEST=share/meshview/install-manifest.txt
HEADER="# meshview install manifest 1"
top=$(cd "$(dirname "$0")/.." && pwd)

die() {
  echo "make $command: $*" >&2
  exit 1
}

# The folder DESTDIR and PREFIX name, without . or .. or doubled slashes; links are not resolved.
installRoot() {
  local prefix=$1 destdir=${DESTDIR:-}
  [[ $prefix == /* ]] || die "PREFIX must be an absolute path, found '$prefix'"
  [[ $prefix$destdir != *$'\n'* ]] || die "PREFIX and DESTDIR cannot hold a line break"
  [[ -z $destdir || $destdir == /* ]] || destdir=$PWD/$destdir
  realpath -m -s -- "$destdir/$prefix"
}

# A manifest's path: inside the root (no /, no . or .. part); with ancestors, also "." or "../..".
safePath() {
  local path=$1 ancestors=${2:-}
  if [[ -n $ancestors && $path =~ ^(\.|\.\.(/\.\.)*)$ ]]; then
    return 0
  fi
  [[ -n $path && $path != /* && "/$path/" != *//* && "/$path/" != */./* && "/$path/" != */../* ]]
}

# Prints the first link on the way from the root to path (the path itself not included).
linkOnTheWay() {
  local rest=$1 walked=$root part
  while [[ $rest == */* ]]; do
    part=${rest%%/*}
    rest=${rest#*/}
    walked=$walked/$part
    if [[ -L $walked ]]; then
      echo "$walked"
      return 0
    fi
  done
  return 1
}

checksum() {
  local sum
  sum=$(sha256sum <"$1") || return 1
  echo "${sum%% *}"
}

# Fills files (path -> checksum, in order) and folders from the manifest at $1.
stage=
declare -A files=()
fileOrder=()
folders=()
readManifest() {
  local manifest=$1 line number=0 kind sum path
  while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    if ((number == 1)); then
      [[ $line == "$HEADER" ]] || die "$manifest is not a manifest of make install (its first line is not '$HEADER')"
      continue
    fi
    [[ $line == "#"* || -z $line ]] && continue
    kind=${line%% *}
    case $kind in
      file)
        sum=${line#file }
        path=${sum#* }
        sum=${sum%% *}
        if [[ ! $sum =~ ^[0-9a-f]{64}$ ]] || ! safePath "$path"; then
          die "$manifest:$number: not a file of the install: $line"
        fi
        [[ -n ${files[$path]+set} ]] || fileOrder+=("$path")
        files[$path]=$sum
        ;;
      folder)
        path=${line#folder }
        safePath "$path" ancestors || die "$manifest:$number: not a folder of the install: $line"
        folders+=("$path")
        ;;
      *) die "$manifest:$number: unknown line: $line" ;;
    esac
  done <"$manifest"
}

install() {
  local build=$1 prefix tree path relative made=() line
  [[ -f $build/cmake_install.cmake ]] || die "$build holds no build to install"
  prefix=$(realpath -m -s -- "$2")
  root=$(installRoot "$prefix")
  [[ ! -f $root/$MANIFEST ]] || readManifest "$root/$MANIFEST"

  stage=$("$top/scripts/as-tree-owner.sh" mktemp -d "${TMPDIR:-/tmp}/meshview-install.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  if ! line=$(DESTDIR=$stage "$top/scripts/as-tree-owner.sh" cmake --install "$build" --prefix "$prefix" 2>&1); then
    echo "$line" >&2
    die "cmake --install $build failed"
  fi
  tree=$stage$prefix

  # The folders above the root that are missing, then the root, then those inside it.
  path=$root
  relative=.
  while [[ ! -e $path && ! -L $path ]]; do
    made=("$relative" "${made[@]}")
    path=$(dirname "$path")
    relative=$([[ $relative == . ]] && echo .. || echo "../$relative")
  done
  mkdir -p -- "$root"
  while IFS= read -r -d '' path; do
    relative=${path#"$tree"/}
    if [[ ! -e $root/$relative ]]; then
      mkdir -- "$root/$relative"
      made+=("$relative")
    fi
    [[ -d $root/$relative ]] || die "$root/$relative is in the way of a folder"
  done < <(find "$tree" -mindepth 1 -type d -print0 | sort -z)
  folders+=("${made[@]}")

  while IFS= read -r -d '' path; do
    relative=${path#"$tree"/}
    [[ -f $path && ! -L $path ]] || die "the install made $relative, which is not a regular file"
    target=$root/$relative
    [[ ! -d $target || -L $target ]] || die "$target is a folder, in the way of a file"
    echo "Installing: $target"
    temporary=$(mktemp "$(dirname "$target")/.meshview-install.XXXXXX")
    cp --preserve=mode,timestamps -- "$path" "$temporary"
    mv -fT -- "$temporary" "$target"
    [[ -n ${files[$relative]+set} ]] || fileOrder+=("$relative")
    files[$relative]=$(checksum "$path")
  done < <(find "$tree" -mindepth 1 ! -type d -print0 | sort -z)

  temporary=$(mktemp "$root/share/meshview/.meshview-install.XXXXXX")
  {
    echo "$HEADER"
    echo "# made by make install with PREFIX=$prefix DESTDIR=${DESTDIR:-}; make uninstall reads it"
    printf 'folder %s\n' "${folders[@]}" | awk '!seen[$0]++'
    for relative in "${fileOrder[@]}"; do
      echo "file ${files[$relative]} $relative"
    done
  } >"$temporary"
  chmod 644 "$temporary"
  mv -fT -- "$temporary" "$root/$MANIFEST"
  echo "Installed under $root; make uninstall with the same PREFIX and DESTDIR removes it"
}

# Deepest first, so that a folder is empty of ours when its turn comes; then the root and the
# folders above it, nearest first.
foldersInRemovalOrder() {
  local folder
  for folder in "${folders[@]}"; do
    case $folder in
      . | ..*) ;;
      *) echo "$(tr -dc / <<<"$folder" | wc -c) $folder" ;;
    esac
  done | sort -u -t' ' -k1,1nr -k2 | cut -d' ' -f2-
  for folder in "${folders[@]}"; do
    if [[ $folder == . || $folder == ..* ]]; then
      echo "${#folder} $folder"
    fi
  done | sort -u -n | cut -d' ' -f2-
}

kept=0
keptPaths=()
keep() {
  echo "Kept $1: $2"
  kept=$((kept + 1))
  keptPaths+=("$1")
}

# Whether a path kept already lies in folder $1 (whose keeping then goes without saying).
holdsKept() {
  local path
  for path in "${keptPaths[@]}"; do
    [[ $path != "$1"/* ]] || return 0
  done
  return 1
}

uninstall() {
  local prefix manifest path link sum failed=0 folder
  prefix=$(realpath -m -s -- "$1")
  root=$(installRoot "$prefix")
  manifest=$root/$MANIFEST
  [[ -f $manifest ]] || die "nothing to remove: $manifest is missing, so make install did not install into" \
    "$root (give make uninstall the PREFIX and DESTDIR that make install had)"
  readManifest "$manifest"

  for relative in "${fileOrder[@]}"; do
    path=$root/$relative
    if link=$(linkOnTheWay "$relative"); then
      keep "$path" "it is reached through the link $link, which make install did not make"
    elif [[ -L $path ]]; then
      keep "$path" "it is a link now, not the file make install wrote"
    elif [[ ! -e $path ]]; then
      echo "Already gone: $path"
    elif [[ ! -f $path ]]; then
      keep "$path" "it is no longer a regular file"
    elif ! sum=$(checksum "$path"); then
      echo "make uninstall: cannot read $path to see whether it changed" >&2
      failed=$((failed + 1))
    elif [[ $sum != "${files[$relative]}" ]]; then
      keep "$path" "it changed since make install wrote it"
    else
      echo "Removing $path"
      if ! rm -f -- "$path" || [[ -e $path ]]; then
        echo "make uninstall: cannot remove $path" >&2
        failed=$((failed + 1))
      fi
    fi
  done

  # The manifest goes last, and stays while files of it are left that another try may remove.
  if ((failed == 0)); then
    if link=$(linkOnTheWay "$MANIFEST"); then
      keep "$manifest" "it is reached through the link $link"
    elif ! rm -f -- "$manifest" || [[ -e $manifest ]]; then
      echo "make uninstall: cannot remove $manifest" >&2
      failed=$((failed + 1))
    fi
  fi

  while IFS= read -r folder; do
    if [[ $folder == . || $folder == ..* ]]; then
      path=$root
      if [[ $folder != . ]]; then
        for _ in ${folder//\// }; do
          path=$(dirname "$path")
        done
      fi
    else
      path=$root/$folder
      if linkOnTheWay "$folder" >/dev/null; then
        continue
      fi
    fi
    [[ -d $path && ! -L $path ]] || continue
    if [[ -n $(find "$path" -maxdepth 0 -empty) ]]; then
      echo "Removing $path/"
      rmdir -- "$path" || {
        echo "make uninstall: cannot remove the folder $path" >&2
        failed=$((failed + 1))
      }
    elif ((failed == 0)) && ! holdsKept "$path"; then
      echo "Kept $path/: it holds files that make install did not put there"
      keptPaths+=("$path")
    fi
  done < <(foldersInRemovalOrder)

  if ((failed > 0)); then
    die "$failed files or folders could not be removed (above); run it as the user who installed them" \
      "(as root for a system folder)"
  fi
  if ((kept > 0)); then
    echo "make uninstall: kept $kept files that are no longer those make install wrote (above)"
  else
    echo "Removed what make install put under $root"
  fi
}

command=${1:-}
case $command in
  install)
    (($# == 3)) || die "usage: packaging/install.sh install BUILD_FOLDER PREFIX"
    install "$2" "$3"
    ;;
  uninstall)
    (($# == 2)) || die "usage: packaging/install.sh uninstall PREFIX"
    uninstall "$2"
    ;;
  *)
    echo "usage: packaging/install.sh install BUILD_FOLDER PREFIX | uninstall PREFIX" >&2
    exit 2
    ;;
esac
