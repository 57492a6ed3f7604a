#!/bin/sh
# Cross-compiles the update's Windows file layer with mingw-w64 and runs its own tests under
# Wine, headless, with a Wine prefix inside the build folder.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-"$source_dir/build-windows"}
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null || compiler=x86_64-w64-mingw32-g++

# Only what the layer needs: the platform files and the lock and move front ends, which use
# neither Qt nor SQLite, so no Windows build of those is required.
update="$source_dir/quendix/update"
# The test carries the updater's long-path manifest, so the manifest is checked to embed.
x86_64-w64-mingw32-windres "$source_dir/QuendixUpdater/QuendixUpdater.rc" -O coff \
  -o "$build_dir/manifest.o"
"$compiler" -std=c++20 -O1 -Wall -Wextra -Werror -static \
  -I"$source_dir" -I"$update" -DQUENDIX_COMPONENT_UPDATE \
  "$source_dir/tests/windows/file_platform_windows_test.cpp" \
  "$update/file_moves.cpp" "$update/file_moves_platform_windows.cpp" \
  "$update/file_sync_platform_windows.cpp" "$update/installation_lock.cpp" \
  "$update/locked_file_platform_windows.cpp" "$update/regular_file.cpp" \
  "$update/regular_file_platform_windows.cpp" \
  "$build_dir/manifest.o" \
  -o "$build_dir/file_platform_windows_test.exe"

export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
status=0
wine "$build_dir/file_platform_windows_test.exe" || status=$?
wineserver -k 2>/dev/null || true
exit $status
