#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the cross compiler and wine, and builds the libraries of the Windows program from
# Debian's own source packages (with Debian's patches) as static libraries into one prefix
# outside the tree. Quick when the prefix is current: a stamp names the script and the source
# versions it was built from.
#
#   scripts/install-windows-deps.sh            # prefix: /opt/chirpex-windows-deps
#   CHIRPEX_WINDOWS_PREFIX=/some/dir scripts/install-windows-deps.sh
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${CHIRPEX_WINDOWS_PREFIX:-/opt/chirpex-windows-deps}"
. "$here/scripts/lib/jobs.sh"
sources=(fftw3 gmp libsdl2 imgui freetype googletest)
host=x86_64-w64-mingw32

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

"$(dirname "${BASH_SOURCE[0]}")/install-deps.sh" \
  g++-mingw-w64-x86-64 wine64 cmake ninja-build pkg-config \
  dpkg-dev autoconf automake libtool m4 texinfo zip

# Source entries for the archive the machine already uses.
"$here/scripts/add-deb-src.sh"

versions=""
for s in "${sources[@]}"; do
  v="$(apt-cache showsrc "$s" | awk '/^Version:/ {print $2; exit}')"
  [ -n "$v" ] || { echo "no source package $s" >&2; exit 1; }
  versions+="$s=$v "
done
stamp="$(sha256sum "$here/scripts/install-windows-deps.sh" "$here/cmake/mingw-w64-x86_64.cmake" | awk '{print $1}' | tr '\n' ' ')$versions"
if [ -f "$prefix/.chirpex-stamp" ] && [ "$(cat "$prefix/.chirpex-stamp")" = "$stamp" ]; then
  echo "windows libraries in $prefix are current"
  exit 0
fi

work="$prefix.build"
rm -rf "$prefix" "$work"
$sudo mkdir -p "$prefix" "$work"
[ -z "$sudo" ] || $sudo chown "$(id -u):$(id -g)" "$prefix" "$work"
cd "$work"
for s in "${sources[@]}"; do
  apt-get source --download-only -qq "$s"
done
for dsc in *.dsc; do
  dpkg-source -x "$dsc" >/dev/null
done
dir_of() { find "$work" -maxdepth 1 -type d -name "$1-*" | head -n1; }

toolchain="$here/cmake/mingw-w64-x86_64.cmake"
export CHIRPEX_WINDOWS_PREFIX="$prefix"
cmake_build() {  # source dir, build dir, options...
  local src="$1" bld="$2"
  shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >/dev/null
  cmake --build "$bld" -j"$jobs" >/dev/null
  cmake --install "$bld" >/dev/null
}

# FFTW: mingw has no memalign or posix_memalign, hence its own allocator. GCC cannot align the
# stack to 32 bytes on Win64, so the AVX codelets' spills must use unaligned moves. The same
# SSE2 and AVX codelets as Debian's own build give the same plans and so the same samples.
(
  cd "$(dir_of fftw3)"
  ./configure -q --host=$host --prefix="$prefix" --enable-static --disable-shared --enable-sse2 \
    --enable-avx --disable-fortran --disable-doc --with-our-malloc --enable-threads=no \
    CC="$host-gcc-posix -Wa,-muse-unaligned-vector-move" >/dev/null
  make -s -j"$jobs" >/dev/null 2>&1
  make -s install >/dev/null
)

# GMP: the dfsg source has no doc/, so its build files are made again.
(
  cd "$(dir_of gmp)"
  sed -i 's/^\(SUBDIRS = .*\) doc\b/\1/' Makefile.am
  autoreconf -fi >/dev/null 2>&1
  ./configure -q --host=$host --prefix="$prefix" --enable-static --disable-shared \
    CC="$host-gcc-posix" >/dev/null
  make -s -j"$jobs" >/dev/null 2>&1
  make -s install >/dev/null
)

cmake_build "$(dir_of libsdl2)" "$work/sdl2-build" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
cmake_build "$(dir_of freetype)" "$work/freetype-build" -DFT_DISABLE_ZLIB=TRUE \
  -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
cmake_build "$(dir_of googletest)" "$work/googletest-build" -Dgtest_disable_pthreads=ON

# ImGui has no build of its own: its core, the SDL2 and OpenGL 3 back ends and the FreeType
# rasteriser as one static library. Its characters are 32 bits wide, so that text beyond the
# 16-bit range (emoji, flags) is kept; the headers say so too, so that no user of the library
# can disagree with it about their size.
imgui="$(dir_of imgui)"
mkdir -p "$work/imgui-build" "$prefix/include/imgui"
(
  cd "$work/imgui-build"
  objs=()
  for f in "$imgui"/imgui*.cpp "$imgui/misc/cpp/imgui_stdlib.cpp" "$imgui/backends/imgui_impl_sdl.cpp" \
    "$imgui/backends/imgui_impl_opengl3.cpp" "$imgui/misc/freetype/imgui_freetype.cpp"; do
    o="$(basename "$f" .cpp).o"
    $host-g++-posix -O2 -std=c++17 -DIMGUI_ENABLE_FREETYPE -DIMGUI_USE_WCHAR32 -I"$imgui" -I"$imgui/backends" \
      -I"$prefix/include/SDL2" -I"$prefix/include/freetype2" -c "$f" -o "$o" &
    objs+=("$o")
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  done
  wait
  rm -f "$prefix/lib/libimgui.a"
  $host-gcc-ar rcs "$prefix/lib/libimgui.a" "${objs[@]}"
)
cp "$imgui"/*.h "$imgui/misc/cpp/imgui_stdlib.h" "$imgui/backends/imgui_impl_sdl.h" \
  "$imgui/backends/imgui_impl_opengl3.h" "$imgui/backends/imgui_impl_opengl3_loader.h" \
  "$imgui/misc/freetype/imgui_freetype.h" "$prefix/include/imgui/"
printf '\n#ifndef IMGUI_USE_WCHAR32\n#define IMGUI_USE_WCHAR32\n#endif\n' >>"$prefix/include/imgui/imconfig.h"

# The licence texts that ship with the program, from the same sources.
mkdir -p "$prefix/licences"
cp "$(dir_of fftw3)/COPYING" "$prefix/licences/FFTW-COPYING.txt"
cp "$(dir_of gmp)/COPYING.LESSERv3" "$prefix/licences/GMP-COPYING.LESSERv3.txt"
cp "$(dir_of gmp)/COPYINGv3" "$prefix/licences/GMP-COPYINGv3.txt"
cp "$(dir_of gmp)/COPYINGv2" "$prefix/licences/GMP-COPYINGv2.txt"
cp "$(dir_of libsdl2)/LICENSE.txt" "$prefix/licences/SDL2-LICENSE.txt"
cp "$imgui/LICENSE.txt" "$prefix/licences/ImGui-LICENSE.txt"
cp "$(dir_of freetype)/docs/FTL.TXT" "$prefix/licences/FreeType-FTL.txt"
cp "$(dir_of freetype)/LICENSE.TXT" "$prefix/licences/FreeType-LICENSE.txt"

cd /
rm -rf "$work"
echo "$stamp" >"$prefix/.chirpex-stamp"
echo "windows libraries built into $prefix"
