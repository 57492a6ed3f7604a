#!/usr/bin/env bash
# Signs every file of a release repository for the updater:
#
#   tools/sign-release.sh RELEASE-TREE SECRET-KEY
#
# RELEASE-TREE is the working copy of the release repository (the folder that holds config/
# and releases/). Each file gets "<file>.minisig" beside it, made by `minisign -S` with the
# trusted comment "path:<path below RELEASE-TREE>", which the updater requires: a signature
# vouches for that one path only. Existing signatures are replaced; .git is left out. A key
# with a password asks for it once per file.
set -euo pipefail

if [ $# -ne 2 ] || [ ! -d "$1" ] || [ ! -f "$2" ]; then
  echo "usage: $0 RELEASE-TREE SECRET-KEY" >&2
  exit 64
fi
command -v minisign >/dev/null || { echo "minisign not found (Debian package minisign)" >&2; exit 69; }

tree=$(cd "$1" && pwd)
key=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

count=0
while IFS= read -r -d '' file; do
  path=${file#./}
  case "$path" in
    *[[:space:]]*) echo "refusing $path: a blank would split the trusted comment's fields" >&2; exit 65 ;;
  esac
  (cd "$tree" && minisign -S -q -s "$key" -m "$path" -t "path:$path")
  count=$((count + 1))
done < <(cd "$tree" && find . -path ./.git -prune -o -type f ! -name '*.minisig' -print0 | sort -z)
echo "signed $count files below $tree"
