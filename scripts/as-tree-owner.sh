#!/usr/bin/env bash
# Runs a command as the owner of the source tree when root runs it (sudo make install), so that the
# build folders and what the command writes in them stay the owner's; anyone else runs it as is.
# Usage: scripts/as-tree-owner.sh COMMAND [ARGUMENT]...
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
uid=$(stat -c %u "$top")
if [[ $(id -u) -ne 0 || $uid -eq 0 ]]; then
  exec "$@"
fi
gid=$(stat -c %g "$top")
# The build folders of make install, if an earlier install run as root left files of root's in
# them, cannot be built in by their owner: say so plainly.
for folder in "$top/build/" "$top/build-tools/"; do
  if [[ -d $folder ]] && find "$folder" -maxdepth 2 ! -uid "$uid" -print -quit | grep -q .; then
    echo "$(basename "$folder")/ holds files of another user than the tree's owner (uid $uid), left by an" \
      "earlier install run as root; give it back first: chown -R $uid:$gid $folder" >&2
    exit 1
  fi
done
home=$(getent passwd "$uid" | cut -d: -f6) || home=$top
groups=--clear-groups
getent passwd "$uid" >/dev/null && groups=--init-groups
exec setpriv --reuid="$uid" --regid="$gid" "$groups" env HOME="$home" "$@"
