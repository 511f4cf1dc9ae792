#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Windows program on this Debian machine and packs its downloads into dist/: the zip,
# the installer and the two source archives (packaging/windows/packages.cmake):
#   scripts/package-windows.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-windows}"
. "$root/scripts/lib/jobs.sh"
"$root/scripts/install-windows-deps.sh"
# What the window's build takes from this machine (the fonts built into it, its icon's tools) and
# the installer's tools.
"$root/scripts/install-deps.sh" fonts-dejavu-core librsvg2-bin python3 zip wixl msitools faketime
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j"$jobs" --target windows_dist
