#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that each route needs, so that a route takes only its own:
#   scripts/install-deps.sh [ROUTE|PACKAGE...]     (the build route when nothing is named)
#   build    the compiler, CMake, Ninja and the libraries: the build and the demo
#   test     what the test suite adds when it runs: its references and the virtual display
#   fuzz     clang and its sanitizer runtimes (scripts/fuzz.sh)
#   bench    Google Benchmark and the timing tools (scripts/bench.sh)
#   package  the Debian package's tools and checks (scripts/package.sh, check-package.sh)
# Any other argument is a package's name. The build route also unpacks Debian's source of Dear
# ImGui, which the build compiles itself (scripts/install-imgui-source.sh). Quick when everything
# is present already. Run as root, or with sudo; without either it names the packages to install
# and ends with status 1.
set -euo pipefail

# The default build compiles the tests too, so GoogleTest belongs to it.
build=(
  g++ cmake ninja-build pkg-config dpkg-dev
  libfftw3-dev libgmp-dev libgtest-dev googletest
  libstb-dev libsdl2-dev libgtk-3-dev libfreetype-dev fonts-dejavu-core librsvg2-bin
)
test=(
  sox python3 bash-completion
  xvfb xauth x11-utils xdotool imagemagick libgl1-mesa-dri libegl1
)
fuzz=(clang libclang-rt-14-dev)
bench=(libbenchmark-dev linux-perf hyperfine python3 xvfb xauth x11-utils libgl1-mesa-dri)
package=(
  dpkg-dev lintian desktop-file-utils man-db appstream
  xvfb xauth xdotool imagemagick libgl1-mesa-dri libegl1
)

packages=()
imgui_source=false
(($#)) || set -- build
for arg in "$@"; do
  case $arg in
    build) packages+=("${build[@]}") imgui_source=true ;;
    test) packages+=("${test[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    package) packages+=("${package[@]}") ;;
    *) packages+=("$arg") ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
unpack_imgui_source() {
  if $imgui_source; then "$(dirname "${BASH_SOURCE[0]}")/install-imgui-source.sh"; fi
}
if ((${#missing[@]} == 0)); then
  unpack_imgui_source
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: these packages are missing, and installing them needs root:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
unpack_imgui_source
