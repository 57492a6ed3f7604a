#!/usr/bin/env bash
# Signs every file of a release repository for the updater:
#
#   tools/sign-release.sh RELEASE-TREE SECRET-KEY
#
# RELEASE-TREE is the working copy of the release repository (the folder that holds config/
# and releases/). Each file gets "<file>.minisig" beside it, made by `minisign -S` with a
# trusted comment that the updater requires:
#   config/version             "path:config/version signed:<UTC date, YYYY-MM-DD>"
#   releases/<v>/<anything>    "path:<path> release:<v>"
#   any other file             "path:<path> release:<the version in config/version>"
# so a signature vouches for one path of one release only. Data files outside releases/<v>/
# therefore belong to the release that config/version names when they are signed. Existing
# signatures are replaced; .git is left out.
#
# A key with a password (minisign -G without -W) asks for it once: on the terminal, or as the
# first line of standard input when that is no terminal. The password reaches minisign through
# its standard input only, never through arguments or the environment.
set -euo pipefail

if [ $# -ne 2 ] || [ ! -d "$1" ] || [ ! -f "$2" ]; then
  echo "usage: $0 RELEASE-TREE SECRET-KEY" >&2
  exit 64
fi
command -v minisign >/dev/null || { echo "minisign not found (Debian package minisign)" >&2; exit 69; }

tree=$(cd "$1" && pwd)
key=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

# The release that config/version names, in the updater's form: "version=" and the number.
version_line=$(head -n 1 "$tree/config/version" 2>/dev/null || true)
current_release=${version_line#version=}
current_release=${current_release%%[[:space:]]*}
if [ "$version_line" = "$current_release" ] || [ -z "$current_release" ]; then
  echo "$tree/config/version must begin with version=<number>" >&2
  exit 65
fi
signed_on=$(date -u +%Y-%m-%d)

# minisign's secret key file: "Ed", then the key derivation, "Sc" (scrypt) when the key has a
# password and two zero bytes when it has none (-W).
key_kdf=$(sed -n 2p "$key" | base64 -d 2>/dev/null | head -c 4 | tail -c 2 | od -An -c | tr -d ' ')
password=""
if [ "$key_kdf" = "Sc" ]; then
  if [ -t 0 ]; then
    read -r -s -p "Password for $key: " password
    echo >&2
  else
    IFS= read -r password || true
  fi
fi

trusted_comment() {
  case "$1" in
    config/version) echo "path:$1 signed:$signed_on" ;;
    releases/*/*)
      local rest=${1#releases/}
      echo "path:$1 release:${rest%%/*}"
      ;;
    *) echo "path:$1 release:$current_release" ;;
  esac
}

mapfile -d '' files < <(cd "$tree" && find . -path ./.git -prune -o -type f ! -name '*.minisig' -print0 | sort -z)
for file in "${files[@]}"; do
  case "${file#./}" in
    *[[:space:]]*) echo "refusing ${file#./}: a blank would split the trusted comment's fields" >&2; exit 65 ;;
  esac
done

# A key without a password never reads standard input: minisign may be gone before a piped
# line is written, and under pipefail that broken pipe would count as a failed signature.
# printf is a shell builtin: the password shows in no process's arguments.
sign_file() {
  if [ -n "$password" ]; then
    printf '%s\n' "$password" | minisign -S -q -s "$key" -m "$1" -t "$(trusted_comment "$1")"
  else
    minisign -S -q -s "$key" -m "$1" -t "$(trusted_comment "$1")" </dev/null
  fi
}

count=0
for file in "${files[@]}"; do
  path=${file#./}
  # minisign's password prompt goes to standard error; it is shown only with a failure.
  if ! said=$(cd "$tree" && sign_file "$path" 2>&1 >/dev/null); then
    echo "${said//Password: /}" >&2
    echo "signing $path failed; $count of ${#files[@]} files signed" >&2
    exit 1
  fi
  count=$((count + 1))
done
echo "signed $count files below $tree for release $current_release"
