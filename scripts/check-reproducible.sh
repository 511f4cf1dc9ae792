#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds each package twice from one tree and fails unless the two are equal byte for byte.
# The second build runs from a copy of the tree's tracked files in another folder, so that a
# path of the first build, a time or an order of the file system cannot pass unseen.
#   scripts/check-reproducible.sh [STAGE...]    stages: deb, windows (all when none is named)
#   scripts/check-reproducible.sh windows [BUILD_DIR]
#       the Windows zip and installer: BUILD_DIR (build-windows/ by default, made when missing)
#       packs them again, then a second build of only the program, elsewhere, packs its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs="${CHIRPEX_JOBS:-$(nproc)}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The tracked files as they are now, committed or not, at a path of another length and name.
copy_tree() {
  local into=$1
  mkdir -p "$into"
  git -C "$root" ls-files -z | (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$into"
}

# Says whether the two files are equal, and where they first differ when they are not.
compare() {
  local first=$1 second=$2
  if cmp -s "$first" "$second"; then
    echo "reproducible: $(basename "$first")"
    return 0
  fi
  echo "not reproducible: $first and $second differ" >&2
  cmp "$first" "$second" >&2 || true
  return 1
}

# The Debian package: the first build is scripts/package.sh's own in build-deb/; the second
# builds only what the package holds (no tests) in the copy, with the first build's time.
deb() {
  local first second copy=$scratch/second-tree-of-chirpex
  first=$("$root/scripts/package.sh")
  copy_tree "$copy"
  second=$(SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) "$copy/scripts/package.sh")
  compare "$first" "$second" && return 0
  # What differs, for the reader of the log: the members' names, owners and times, then which
  # files' contents.
  diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") >&2 || true
  dpkg-deb -R "$first" "$scratch/first"
  dpkg-deb -R "$second" "$scratch/second"
  diff -rq "$scratch/first" "$scratch/second" >&2 || true
  return 1
}

windows_stage() {
  local first="${1:-$root/build-windows}" second toolchain="$root/cmake/mingw-w64-x86_64.cmake"
  local name status=0
  SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}"
  export SOURCE_DATE_EPOCH
  "$root/scripts/install-windows-deps.sh" >/dev/null
  "$root/scripts/install-deps.sh" fonts-dejavu-core librsvg2-bin python3 zip unzip wixl msitools \
    faketime
  if [ ! -f "$first/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$first" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCHIRPEX_WINDOW=ON >/dev/null
  fi
  cmake --build "$first" -j"$jobs" --target windows_zip windows_msi >/dev/null
  # Another folder, at another depth, with only what the program needs: no tests.
  second="$scratch/windows"
  mkdir -p "$second"
  cmake -S "$root" -B "$second/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCHIRPEX_WINDOW=ON \
    -DCHIRPEX_TESTS=OFF -DCHIRPEX_DIST_DIR="$second/dist" >/dev/null
  cmake --build "$second/build" -j"$jobs" --target windows_zip windows_msi >/dev/null
  name="chirpex-$(awk -F= '/^CMAKE_PROJECT_VERSION:/ {print $2}' "$first/CMakeCache.txt")-windows-x86_64"
  local dist
  dist="$(awk -F= '/^CHIRPEX_DIST_DIR:/ {print $2}' "$first/CMakeCache.txt")"
  compare "$first/chirpex.exe" "$second/build/chirpex.exe" || status=1
  compare "$dist/$name.zip" "$second/dist/$name.zip" || status=1
  compare "$dist/$name.msi" "$second/dist/$name.msi" || status=1
  return "$status"
}

if [ "${1:-}" = windows ]; then
  shift
  windows_stage "$@"
  exit
fi
stages=("$@")
((${#stages[@]})) || stages=(deb windows)
for stage in "${stages[@]}"; do
  case $stage in
    deb) deb ;;
    windows) windows_stage ;;
    *) echo "unknown stage '$stage'; stages: deb, windows" >&2; exit 2 ;;
  esac
done
