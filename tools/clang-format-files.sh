# Sourced by tools/format.sh and tools/check-format.sh: the formatter and the files it keeps.

# Formatters of other versions break some lines differently; the check pins Debian 12's.
clangFormat=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$clangFormat" ]; then
  echo "clang-format is missing: install it with tools/ensure-packages.sh (package clang-format)" >&2
  exit 1
fi

# Every C++ file under version control.
cppFiles() {
  git ls-files -- '*.cpp' '*.h'
}
