#!/usr/bin/env bash
# Fails, naming the files, when a C++ source differs from the house style of .clang-format;
# tools/format.sh rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/clang-format-files.sh

unformatted=()
while IFS= read -r file; do
  "$clangFormat" --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(cppFiles)

if [ ${#unformatted[@]} -ne 0 ]; then
  echo "check-format: ${#unformatted[@]} file(s) differ from .clang-format; run tools/format.sh:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: every C++ source is formatted"
