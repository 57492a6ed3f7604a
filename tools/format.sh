#!/usr/bin/env bash
# Rewrites every C++ source in the house style of .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/clang-format-files.sh

cppFiles | xargs "$clangFormat" -i --style=file
