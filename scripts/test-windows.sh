#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows program, cross-built here and run under wine in a fresh wine prefix: its test
# programs through CTest, then the real program against the Linux build's (LINUX_BUILD, made by
# the Linux stages), its window on a virtual display, then its downloads (the zip, the installer,
# the source archives), the installer in a wine prefix of its own, and a second build that must
# give the same zip and installer.
#   scripts/test-windows.sh [LINUX_BUILD]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux_build="${1:-$root/build}"
build="$root/build-windows"
. "$root/scripts/lib/jobs.sh"

"$root/scripts/install-windows-deps.sh"
# The window's build (its fonts, its icon), the virtual display that its test drives and the
# tools that pack and read the downloads.
"$root/scripts/install-deps.sh" fonts-dejavu-core librsvg2-bin python3 xvfb xauth x11-utils \
  xdotool imagemagick zip unzip wixl msitools faketime

export CHIRPEX_WINEPREFIX="$(mktemp -d)/wine"
cleanup() {
  WINEPREFIX="$CHIRPEX_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$(dirname "$CHIRPEX_WINEPREFIX")"
}
trap cleanup EXIT
# Made once, before the build's test discovery starts the first Windows programs.
"$root/scripts/run-wine.sh" cmd /c exit 0
# One server for the whole run instead of one per program start (it may still be up from the
# first start, which is as good).
WINEPREFIX="$CHIRPEX_WINEPREFIX" /usr/lib/wine/wineserver -p 2>/dev/null || true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCHIRPEX_WINDOW=ON >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure --repeat until-pass:2 -j"$jobs" --no-tests=error
"$root/scripts/compare-commands.sh" --runner wine "$linux_build/chirpex" "$build/chirpex.exe"
"$root/scripts/check-windows-window.sh" "$build/chirpex.exe" "$build/window-shots" \
  "$build/tests/dialog_probe.exe"
cmake --build "$build" --target windows_dist
dist="$(awk -F= '/^CHIRPEX_DIST_DIR:/ {print $2}' "$build/CMakeCache.txt")"
name="chirpex-$(awk -F= '/^CMAKE_PROJECT_VERSION:/ {print $2}' "$build/CMakeCache.txt")-windows-x86_64"
"$root/scripts/check-windows-downloads.sh" "$build"
"$root/scripts/check-windows-msi.sh" "$dist/$name.msi" "$dist/$name.zip" "$build/src/chirpex.ico"
# The program built once more, elsewhere: the zip and the installer must come out the same.
"$root/scripts/check-reproducible.sh" windows "$build"
