#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; does nothing when all are present.
set -euo pipefail

packages=(
  g++ clang libclang-rt-14-dev clang-format-14 cmake ninja-build ccache python3
  protobuf-compiler libprotobuf-dev
  libboost-filesystem-dev libboost-system-dev
  libfmt-dev directx-headers-dev libastcenc-dev
  libgtest-dev libbenchmark-dev
  libsquish-dev nlohmann-json3-dev pyflakes3
  libvkd3d-shader1
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
