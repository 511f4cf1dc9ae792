#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds packages of this commit a second time, in another folder, and fails unless each is byte
# for byte the first one. Both take their times from the last commit (SOURCE_DATE_EPOCH).
#
#   scripts/check-reproducible.sh windows [BUILD_DIR]
#       the Windows zip and installer: BUILD_DIR (build-windows/ by default, made when missing)
#       packs them again, then a second build of only the program, elsewhere, packs its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${CHIRPEX_JOBS:-$(nproc)}"
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH

# Compares one file of both builds; on a difference, says where it starts.
same() {  # name, first, second
  if cmp -s "$2" "$3"; then
    echo "check-reproducible: $1: the same bytes in both builds"
    return 0
  fi
  echo "check-reproducible: $1 differs between $2 and $3: $(cmp "$2" "$3" 2>&1 | head -n1)" >&2
  return 1
}

windows_stage() {
  local first="${1:-$root/build-windows}" second toolchain="$root/cmake/mingw-w64-x86_64.cmake"
  local name status=0
  "$root/scripts/install-windows-deps.sh" >/dev/null
  "$root/scripts/install-deps.sh" fonts-dejavu-core librsvg2-bin python3 zip unzip wixl msitools \
    faketime
  if [ ! -f "$first/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$first" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCHIRPEX_WINDOW=ON >/dev/null
  fi
  cmake --build "$first" -j"$jobs" --target windows_zip windows_msi >/dev/null
  # Another folder, at another depth, with only what the program needs: no tests.
  second="$(mktemp -d)"
  cmake -S "$root" -B "$second/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCHIRPEX_WINDOW=ON \
    -DCHIRPEX_TESTS=OFF -DCHIRPEX_DIST_DIR="$second/dist" >/dev/null
  cmake --build "$second/build" -j"$jobs" --target windows_zip windows_msi >/dev/null
  name="chirpex-$(awk -F= '/^CMAKE_PROJECT_VERSION:/ {print $2}' "$first/CMakeCache.txt")-windows-x86_64"
  local dist
  dist="$(awk -F= '/^CHIRPEX_DIST_DIR:/ {print $2}' "$first/CMakeCache.txt")"
  same chirpex.exe "$first/chirpex.exe" "$second/build/chirpex.exe" || status=1
  same "$name.zip" "$dist/$name.zip" "$second/dist/$name.zip" || status=1
  same "$name.msi" "$dist/$name.msi" "$second/dist/$name.msi" || status=1
  if [ "$status" -eq 0 ]; then
    rm -rf "$second"
  else
    echo "check-reproducible: the second build stays in $second" >&2
  fi
  return "$status"
}

case "${1:-}" in
  windows) shift; windows_stage "$@" ;;
  *) echo "usage: check-reproducible.sh windows [BUILD_DIR]" >&2; exit 2 ;;
esac
