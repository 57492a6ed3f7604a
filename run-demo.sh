#!/usr/bin/env bash
# Runs a real update: a demo installation of Quendix 1.4 is brought to 1.5 by QuendixUpdater
# from a local HTTPS release server with its own certificate authority. The build trusts a
# demo minisign key, and every file of the demo release is signed with it.
#
# With a usable display, click " Download und Update " and then " Beenden " yourself.
# Without one, the demo runs under Xvfb, clicks for you and saves screenshots.
# Exits 0 only when the update succeeded, which the script checks on disk: the version file
# reads version=1.5, Quendix.exe is the released one, the last update run's end line in the
# error log says it installed 1.5 (lines of earlier runs, failed ones included, do not count),
# and the updater ended with exit code 0.
#
#   ./run-demo.sh [--port PORT] [--release TREE] [--installation DIR]
#
# --port PORT          serve on PORT and build the updater for it (the release address is built
#                      in); a PORT that another program holds ends the demo, saying so. Without
#                      it the demo keeps the port of its last build while that is free, and
#                      says so when it has to build for another.
# --release TREE       serve a copy of the release tree TREE (config/, releases/) instead of the
#                      demo release. The copy is signed with the demo key, which the demo
#                      updater trusts, so that every file is checked as a signed build at a
#                      school checks it; TREE itself and its own signatures stay untouched
#                      (check those with tools/check-release.sh --public-key).
# --installation DIR   update a copy of DIR (with its dbs/) instead of the demo installation
#                      of 1.4.
# The run must install the version that the served config/version names.
set -euo pipefail

usage() {
  echo "usage: $0 [--port PORT] [--release TREE] [--installation DIR]" >&2
  exit 64
}
folder_option() {  # option value -> the folder's absolute path
  [ -d "$2" ] || { echo "$1 takes a folder: $2" >&2; exit 64; }
  (cd "$2" && pwd)
}
port_option=""
own_release=""
own_installation=""
while [ $# -gt 0 ]; do
  case $1 in
    --port) [ $# -ge 2 ] || usage; port_option=$2; shift 2 ;;
    --release) [ $# -ge 2 ] || usage; own_release=$(folder_option "$1" "$2"); shift 2 ;;
    --installation) [ $# -ge 2 ] || usage; own_installation=$(folder_option "$1" "$2"); shift 2 ;;
    *) usage ;;
  esac
done
if [ -n "$port_option" ] && { ! [[ $port_option =~ ^[0-9]{1,5}$ ]] ||
  [ "$port_option" -lt 1 ] || [ "$port_option" -gt 65535 ]; }; then
  echo "--port takes a port number (1 to 65535), not \"$port_option\"" >&2
  exit 64
fi
if [ -n "$own_release" ] && [ ! -f "$own_release/config/version" ]; then
  echo "--release takes a release tree with config/version: $own_release" >&2
  exit 64
fi

cd "$(dirname "$0")"
root=$PWD

source tools/ensure-packages.sh
ensure_packages xvfb xdotool imagemagick fonts-dejavu-core

build=$root/build-demo
installation=$build/installation
release_root=$build/release-root
certs=$build/certs
shots=$build/screenshots
demo_key=$build/demo-release-key  # .pub and .key, made once and kept with the build
base_path=/quendix/releases
updater=$build/QuendixUpdater/QuendixUpdater
run_timeout=120

step() { printf '\n== %s\n' "$*"; }
fail() { printf '\nDEMO FAILED: %s\n' "$*" >&2; exit 1; }

started=()
stop_started() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_started EXIT

# The release base URL is fixed when the program is built, so the demo keeps its port from
# one run to the next while it is free, and the build stays as it is.
bind_port() {  # port, 0 for any free one -> the port bound, or nothing when it is taken
  python3 - "$1" <<'EOF'
import socket, sys
probe = socket.socket()
probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    probe.bind(("127.0.0.1", int(sys.argv[1])))
except (OSError, ValueError):
    sys.exit(0)
print(probe.getsockname()[1])
EOF
}

mkdir -p "$build"
previous_port=$(cat "$build/port" 2>/dev/null || true)
if [ -n "$port_option" ]; then
  port=$(bind_port "$port_option")
  [ -n "$port" ] || fail "port $port_option is taken: another program listens on it; choose another with --port"
else
  port=""
  [ -z "$previous_port" ] || port=$(bind_port "$previous_port")
  if [ -z "$port" ]; then
    port=$(bind_port 0)
    [ -z "$previous_port" ] ||
      echo "Port $previous_port of the last demo build is taken: building the updater for port $port (--port PORT chooses one)"
  fi
fi
echo "$port" > "$build/port"
base_url=https://127.0.0.1:$port$base_path

# The public key is built in, so the key pair lives as long as the build does.
if [ ! -f "$demo_key.key" ] || [ ! -f "$demo_key.pub" ]; then
  step "Making the demo release key $demo_key.key (no password: a demo only)"
  minisign -G -f -W -p "$demo_key.pub" -s "$demo_key.key" >/dev/null
fi
public_key=$(sed -n 2p "$demo_key.pub")

# Progress: one line per compiled file with the build's percentage, compiler messages as they
# come. The first build takes minutes; later ones, and ./run-tests.sh after it, reuse the
# compile work through ccache.
show_build_progress() {
  awk '/^\[ *[0-9]+%\] (Building|Linking)/ {
    sub(/ CXX object .*\//, " "); sub(/\.o$/, ""); print; fflush()
  }'
}

# The authority's certificate is built into the updater, so it is made before the build and
# kept: the server issues its certificate from it.
step "Making the demo certificate authority in $certs"
rm -rf "$certs"
python3 tools/release_server.py --certs "$certs" --certificates-only

step "Building QuendixUpdater for $base_url"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDIX_BUILD_TESTS=OFF \
  -DQUENDIX_RELEASE_BASE_URL="$base_url" -DQUENDIX_RELEASE_CA_FILE="$certs/ca.pem" \
  -DQUENDIX_RELEASE_PUBLIC_KEY="$public_key" >/dev/null
build_started=$SECONDS
cmake --build "$build" --target QuendixUpdater --parallel "$(nproc)" | show_build_progress
echo "Built in $((SECONDS - build_started)) s"

step "Preparing the installation (1.4) and the release repository (1.5)"
python3 tools/demo/prepare_demo.py "$installation" "$release_root"
if [ -n "$own_release" ]; then
  step "Serving a copy of $own_release, signed with the demo key"
  rm -rf "$release_root"
  mkdir -p "$release_root"
  cp -RL "$own_release/." "$release_root"
  rm -rf "$release_root/.git"
fi
if [ -n "$own_installation" ]; then
  step "Updating a copy of $own_installation"
  rm -rf "$installation"
  mkdir -p "$installation"
  cp -RL "$own_installation/." "$installation"
fi
tools/sign-release.sh "$release_root" "$demo_key.key"
# The version the run must install, in the updater's shortest form (1.5, 2.0).
released=$(python3 - "$release_root/config/version" <<'EOF'
import sys
line = open(sys.argv[1], encoding="utf-8").readline().strip()
if line.startswith("version="):
    print(repr(float(line[len("version="):])))
EOF
) || true
[ -n "$released" ] || fail "$release_root/config/version does not begin with version=<number>"
rm -rf "$shots"
mkdir -p "$shots"

step "Starting the release server (certificate authority in $certs)"
python3 tools/release_server.py --root "$release_root" --base-path "$base_path" --certs "$certs" \
  --port "$port" >"$build/server.out" 2>"$build/server.err" &
started+=($!)
for _ in $(seq 600); do
  [ -s "$build/server.out" ] && break
  kill -0 "${started[-1]}" 2>/dev/null || fail "release server did not start: $(cat "$build/server.err")"
  sleep 0.1
done
[ -s "$build/server.out" ] || fail "release server did not start in time"

# Screenshot of the window: PNG to keep, PPM to find its buttons by their colours.
shoot() { import -window "$window" "png:$shots/$1.png"; }
find_button() {  # colour -> "x y", or nothing
  import -window "$window" -depth 8 "ppm:$build/current.ppm" 2>/dev/null || return 0
  python3 tools/demo/find_colour.py "$build/current.ppm" "$1" || true
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
update_button=1c3670  # the blue " Download und Update "
close_button=e2e2e2   # the grey " Beenden "
installed_version() { cat "$installation/version" 2>/dev/null || true; }

run_headless() {
  step "No display: running under Xvfb"
  exec 3>"$build/xvfb-display"
  Xvfb -displayfd 3 -screen 0 640x400x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
  started+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$build/xvfb-display" ] && break; sleep 0.1; done
  [ -s "$build/xvfb-display" ] || fail "Xvfb did not start"
  export DISPLAY=:$(cat "$build/xvfb-display") QT_QPA_PLATFORM=xcb
  # Qt's own: without it Qt warns about it in the error log.
  export XDG_RUNTIME_DIR=$build/xdg-runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"

  (cd "$installation" && exec "$updater") &
  local updater_pid=$!
  started+=($updater_pid)
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quendix Updater$' | head -n 1) ||
    fail "the update window did not appear"
  # The window opens searching; the button appears once the version check has answered.
  local position=""
  for _ in $(seq 60); do
    sleep 0.5
    position=$(find_button $update_button)
    [ -n "$position" ] && break
  done
  shoot before
  [ -n "$position" ] || fail "the window offers no update (see $shots/before.png)"
  step "Clicking \" Download und Update \""
  click $position
  local waited=0
  while [ "$(installed_version)" != "version=$released" ]; do
    sleep 0.5
    waited=$((waited + 1))
    [ $waited -gt $((run_timeout * 2)) ] && break
    # The button is disabled (grey) during the run and blue again after a failed one.
    [ $waited -gt 4 ] && [ -n "$(find_button $update_button)" ] && break
  done
  sleep 1  # the window shows the result right after the version file is written
  shoot after

  position=$(find_button $close_button)
  [ -n "$position" ] || fail "no \" Beenden \" button to close the window (see $shots/after.png)"
  step "Clicking \" Beenden \""
  click $position
  updater_exit=0
  timeout 60 tail --pid="$updater_pid" -f /dev/null || fail "the updater did not end after \" Beenden \""
  wait "$updater_pid" || updater_exit=$?
}

run_with_display() {
  step "Starting QuendixUpdater: click \" Download und Update \", then \" Beenden \""
  updater_exit=0
  (cd "$installation" && exec "$updater") || updater_exit=$?
}

if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  run_with_display
else
  run_headless
fi

step "Version file"
echo "$(installed_version)"
step "Error log ($installation/logs/error.log)"
echo "(\"Hallo\" is the start-up's line: QuendixUpdater writes it once at every start.)"
cat "$installation/logs/error.log"
if [ -z "$own_release" ]; then
  step "Changed tables"
  echo "-- registry: dbs/main_db.sql, table object"
  sqlite3 -header -column "$installation/dbs/main_db.sql" "SELECT id, name, object AS year, quendix_version FROM object" 2>&1 || true
  for school_year in "$installation"/dbs/schuljahr-*.sql; do
    echo "-- $(basename "$school_year"): teacher (new column phone), ftimes (new row)"
    sqlite3 -header -column "$school_year" "SELECT id, short, surname, phone FROM teacher" 2>&1 || true
    sqlite3 -header -column "$school_year" "SELECT id, name, factor, default_hour FROM ftimes" 2>&1 || true
  done
fi
step "Files"
echo "Demo installation: $installation"
[ -n "$own_release" ] || echo "New file:          $installation/res/vorlagen/Deputat-Vorlage.csv"
if [ -f "$shots/before.png" ]; then
  echo "Screenshots:       $shots/before.png, $shots/after.png"
fi

problems=()
[ "$(installed_version)" = "version=$released" ] ||
  problems+=("the version file does not read version=$released")
cmp -s "$installation/Quendix.exe" "$release_root/releases/$released/Quendix.exe" ||
  problems+=("Quendix.exe is not the released one")
# Every run ends with one line; the last one is this run's, whatever earlier runs logged.
last_run=$(grep '^update run ended ' "$installation/logs/error.log" | tail -n 1 || true)
case "$last_run" in
  *": installed $released") ;;
  "") problems+=("no update run ended (no \"update run ended\" line in the error log)") ;;
  *) problems+=("the last update run did not install $released: $last_run") ;;
esac
[ "$updater_exit" -eq 0 ] || problems+=("the updater ended with exit code $updater_exit")
if [ ${#problems[@]} -gt 0 ]; then
  fail "$(printf '\n  - %s' "${problems[@]}")"
fi
step "Update erfolgreich abgeschlossen: the demo installation is at version $released"
