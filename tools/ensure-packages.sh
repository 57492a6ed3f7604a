# Sourced by the scripts: installs the Debian packages that the build, the tests and the
# demo need, calling apt-get update only when something is missing.

QUENDIX_PACKAGES=(
  build-essential cmake pkg-config ccache clang-format
  qt6-base-dev libgl-dev
  libsqlite3-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev
  libsodium-dev minisign libzstd-dev zstd
  python3 openssl sqlite3 curl tinyproxy
)

ensure_packages() {
  local missing=() pkg
  for pkg in "${QUENDIX_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
