#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that the build, the tests, the benchmarks and the fuzzers use,
# or those named as arguments (scripts/install-deps.sh PACKAGE...). Quick when everything is
# present already.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libfftw3-dev libgmp-dev
  libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  sox python3
  linux-perf hyperfine
  libimgui-dev libsdl2-dev libgtk-3-dev libfreetype-dev fonts-dejavu-core
  xvfb xauth x11-utils xdotool imagemagick libgl1-mesa-dri libegl1
  librsvg2-bin dpkg-dev lintian desktop-file-utils man-db appstream bash-completion
)
((${#@})) && packages=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
