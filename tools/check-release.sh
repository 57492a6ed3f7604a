#!/usr/bin/env bash
# Tries a release before schools get it:
#
#   tools/check-release.sh RELEASE-ROOT INSTALLATION [--public-key KEY] [--port PORT]
#
# Serves RELEASE-ROOT (the working copy of the release repository) on a local HTTPS port with
# tools/release_server.py (a free one, or PORT; a taken PORT ends the check, saying so), copies INSTALLATION (a Quendix installation with its dbs/, e.g. one
# a school sent in) into a scratch folder, and runs one real update run of the updater core
# there. It prints what the updater would write to logs/error.log (refused lines and paths,
# signature failures), every rejected statement with its database and SQLite's message, and
# the run's error count. KEY is the second line of the release key's .pub file: with it, every
# signature is checked as a signed build checks it, and a refused one is followed by what to
# do; without it the report says that signatures were not checked. INSTALLATION is only read;
# the copy holds plain files (symbolic links are followed) and is deleted at the end. An
# INSTALLATION that the updater would refuse (neither version nor Quendix.exe) is refused with
# the updater's line; a refused config/version ends the check with its line, as no update would
# be offered. On success it prints what the run did: directories, downloads, statements per
# database.
#
# Exit status: 0 only when the release installs with the count 0; 1 when it does not; 64 for
# wrong arguments (a --public-key that is no minisign key among them); other values when the
# check itself could not run.
# The check program is built into $QUENDIX_BUILD_DIR (default: build/) when it is missing.
set -euo pipefail

usage() {
  echo "usage: $0 RELEASE-ROOT INSTALLATION [--public-key KEY] [--port PORT]" >&2
  exit 64
}
arguments=()
public_key=""
port=0
while [ $# -gt 0 ]; do
  case $1 in
    --public-key) [ $# -ge 2 ] || usage; public_key=$2; shift 2 ;;
    --port) [ $# -ge 2 ] || usage; port=$2; shift 2 ;;
    -*) usage ;;
    *) arguments+=("$1"); shift ;;
  esac
done
[ ${#arguments[@]} -eq 2 ] || usage
release_root=${arguments[0]}
installation=${arguments[1]}
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$port" -gt 65535 ]; then
  echo "--port takes a port number (1 to 65535), not \"$port\"" >&2
  exit 64
fi
if [ -n "$public_key" ] && [ -f "$public_key" ]; then
  echo "--public-key takes the key itself, the second line of $public_key, not the file" >&2
  exit 64
fi
[ -d "$release_root" ] || { echo "no release root: $release_root" >&2; exit 64; }
[ -d "$installation" ] || { echo "no installation: $installation" >&2; exit 64; }

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QUENDIX_BUILD_DIR:-$source_dir/build}
checker=$build_dir/tools/check-release/quendix_check_release
if [ ! -x "$checker" ]; then
  echo "building $checker" >&2
  (cd "$source_dir" && cmake -S . -B "$build_dir" >/dev/null &&
    cmake --build "$build_dir" --target quendix_check_release --parallel 2 >/dev/null)
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quendix-check-release.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

cp -RL "$installation/." "$scratch/installation"
mkdir -p "$scratch/installation/logs"

base_path=/quendix/releases
python3 "$source_dir/tools/release_server.py" --root "$(cd "$release_root" && pwd)" \
  --base-path "$base_path" --certs "$scratch/certs" --port "$port" >"$scratch/port" \
  2>"$scratch/server.err" &
server_pid=$!
for _ in $(seq 300); do
  [ -s "$scratch/port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    cat "$scratch/server.err" >&2
    if grep -q "^port .* is taken" "$scratch/server.err"; then
      echo "choose another with --port, or leave --port out for a free one" >&2
    fi
    exit 69
  fi
  sleep 0.1
done
[ -s "$scratch/port" ] || { echo "the release server did not start" >&2; exit 69; }
base_url=https://127.0.0.1:$(head -n 1 "$scratch/port")$base_path

status=0
# The checker reports on standard error; its standard output is the copy's error log.
(cd "$scratch/installation" && "$checker" "$base_url" "$scratch/certs/ca.pem" "$public_key" 2>&1) ||
  status=$?
exit "$status"
