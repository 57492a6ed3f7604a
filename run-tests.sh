#!/usr/bin/env bash
# Installs what the build needs (Debian, as root), builds into build/ and runs the test suite.
set -euo pipefail
cd "$(dirname "$0")"

source tools/ensure-packages.sh
ensure_packages

cmake -S . -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
