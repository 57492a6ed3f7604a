#!/usr/bin/env bash
# Writes the cheaper forms of the newest release's executable, for installations that update
# over slow lines:
#
#   tools/make-patches.sh RELEASE-TREE [--from N]
#
# For releases/<v>/Quendix.exe, <v> the version in config/version, it writes anew
#   releases/<v>/Quendix.exe.zst                     the whole file, one zstd frame
#   releases/<v>/patches/Quendix.exe.from-<w>.zst    a patch from releases/<w>/Quendix.exe,
#                                                    for each of the N (default 3) newest
#                                                    earlier releases <w> of the tree
#   releases/<v>/Quendix.exe.forms                   the description the updater reads
# and removes what an earlier run left there. Every frame is zstd level 19 with content size
# and checksum; a patch is made with its base as prefix (zstd --patch-from), always from that
# release directly, never through a chain of patches. A patch is kept only when the decoder's
# limits (a window of 128 MiB) reproduce the new executable from it and when it is at most half
# the compressed file. Sign the tree afterwards with tools/sign-release.sh, which signs these
# files like every other.
set -euo pipefail

usage() {
  echo "usage: $0 RELEASE-TREE [--from N]" >&2
  exit 64
}
[ $# -eq 1 ] || [ $# -eq 3 ] || usage
[ -d "$1" ] || usage
from=3
if [ $# -eq 3 ]; then
  [ "$2" = "--from" ] && [[ "$3" =~ ^[0-9]+$ ]] || usage
  from=$3
fi
command -v zstd >/dev/null || { echo "zstd not found (Debian package zstd)" >&2; exit 69; }

tree=$(cd "$1" && pwd)
version_line=$(head -n 1 "$tree/config/version" 2>/dev/null || true)
release=${version_line#version=}
release=${release%%[[:space:]]*}
if [ "$version_line" = "$release" ] || [ -z "$release" ]; then
  echo "$tree/config/version must begin with version=<number>" >&2
  exit 65
fi
folder=$tree/releases/$release
target=$folder/Quendix.exe
[ -f "$target" ] || { echo "no executable $target" >&2; exit 66; }

size_of() { stat -c %s "$1"; }
sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

rm -rf "$folder/patches" "$folder/Quendix.exe.zst" "$folder/Quendix.exe.zst.minisig" \
  "$folder/Quendix.exe.forms" "$folder/Quendix.exe.forms.minisig"
description=$(mktemp)
trap 'rm -f "$description"' EXIT
echo "# Quendix.exe $release: its cheaper forms, written by tools/make-patches.sh" >"$description"
echo "target $(size_of "$target") $(sha256_of "$target")" >>"$description"

zstd -q -19 --check -f "$target" -o "$folder/Quendix.exe.zst"
compressed_size=$(size_of "$folder/Quendix.exe.zst")
if [ "$compressed_size" -lt "$(size_of "$target")" ]; then
  echo "compressed Quendix.exe.zst $compressed_size $(sha256_of "$folder/Quendix.exe.zst")" >>"$description"
  echo "Quendix.exe.zst: $compressed_size of $(size_of "$target") bytes"
else
  # Nothing to gain: patches are measured against the plain file instead.
  rm -f "$folder/Quendix.exe.zst"
  compressed_size=$(size_of "$target")
  echo "Quendix.exe.zst: skipped, no smaller than the executable"
fi

# Earlier releases are folder names that read as numbers below this one, newest first; the
# versions are decimal numbers (1.10 is below 1.9).
mapfile -t earlier < <(
  for dir in "$tree"/releases/*/; do
    name=$(basename "$dir")
    [[ "$name" =~ ^[0-9]+(\.[0-9]+)?$ ]] && [ -f "$dir/Quendix.exe" ] || continue
    awk -v a="$name" -v b="$release" 'BEGIN { exit !(a + 0 < b + 0) }' && echo "$name"
  done | sort -g -r | head -n "$from"
)
for base_release in "${earlier[@]}"; do
  base=$tree/releases/$base_release/Quendix.exe
  patch=patches/Quendix.exe.from-$base_release.zst
  mkdir -p "$folder/patches"
  if ! zstd -q -19 --check -f --patch-from="$base" "$target" -o "$folder/$patch" 2>/dev/null ||
    ! zstd -q -d --memory=128MB --patch-from="$base" "$folder/$patch" -c 2>/dev/null | cmp -s - "$target"; then
    echo "$patch: skipped, the updater could not apply it (an executable over 64 MiB?)"
    rm -f "$folder/$patch"
    continue
  fi
  patch_size=$(size_of "$folder/$patch")
  if [ $((patch_size * 2)) -gt "$compressed_size" ]; then
    echo "$patch: skipped, $patch_size bytes is more than half the compressed file"
    rm -f "$folder/$patch"
    continue
  fi
  echo "patch $patch $patch_size $(sha256_of "$folder/$patch") $(sha256_of "$base")" >>"$description"
  echo "$patch: $patch_size bytes"
done
rmdir "$folder/patches" 2>/dev/null || true
cp "$description" "$folder/Quendix.exe.forms"
echo "wrote $folder/Quendix.exe.forms; sign the tree now (tools/sign-release.sh)"
