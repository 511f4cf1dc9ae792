#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the cross compiler and wine, and builds the libraries of the Windows program from
# Debian's own source packages (with Debian's patches) as static libraries into one prefix
# outside the tree. Keeps there the source packages and licence texts of what goes into
# chirpex.exe, for its downloads. Quick when the prefix is current: a stamp names the script and
# the source versions it was built from.
#
#   scripts/install-windows-deps.sh            # prefix: /opt/chirpex-windows-deps
#   CHIRPEX_WINDOWS_PREFIX=/some/dir scripts/install-windows-deps.sh
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${CHIRPEX_WINDOWS_PREFIX:-/opt/chirpex-windows-deps}"
. "$here/scripts/lib/jobs.sh"
sources=(fftw3 gmp libsdl2 imgui freetype googletest)
# What chirpex.exe is made of, whose source comes with its download: the libraries above but the
# test framework, and the mingw-w64 runtime (with winpthreads) that -static links in.
shipped=(fftw3 gmp libsdl2 imgui freetype mingw-w64)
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
# The runtime is linked as installed, so its source is that of the installed version.
runtime="mingw-w64=$(dpkg-query -W -f='${source:Version}' mingw-w64-x86-64-dev)"
versions+="$runtime "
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
apt-get source --download-only -qq "$runtime"
# Each kept source package as it was fetched: its .dsc and every file that it lists.
mkdir -p "$prefix/sources"
for s in "${shipped[@]}"; do
  for dsc in "${s}"_*.dsc; do
    mapfile -t listed < <(awk '/^Files:/ {f = 1; next} f && /^ / {print $3; next} {f = 0}' "$dsc")
    cp "$dsc" "${listed[@]}" "$prefix/sources/"
  done
done
for dsc in *.dsc; do
  dpkg-source -x "$dsc" >/dev/null
done
# The folders dpkg-source made, not the build folders beside them.
dir_of() { find "$work" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n1; }

toolchain="$here/cmake/mingw-w64-x86_64.cmake"
# Assertions name their files: by paths inside each source, not the folder it was built in.
prefix_map="-ffile-prefix-map=$work/="
export CHIRPEX_WINDOWS_PREFIX="$prefix"
cmake_build() {  # source dir, build dir, options...
  local src="$1" bld="$2"
  shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" \
    -DCMAKE_C_FLAGS="$prefix_map" -DCMAKE_CXX_FLAGS="$prefix_map" >/dev/null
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
      -I"$prefix/include/SDL2" -I"$prefix/include/freetype2" "$prefix_map" \
      -c "$f" -o "$o" &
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

# The licence texts that ship with the program, from the same sources: each upstream text and
# Debian's copyright file, which names every part with its own licence (SDL2's hidapi, say).
mkdir -p "$prefix/licences"
licence() {  # component, file in its source, name in the download
  cp "$(dir_of "$1")/$2" "$prefix/licences/$3"
}
licence fftw3 COPYING FFTW-COPYING.txt
licence fftw3 debian/copyright FFTW-debian-copyright.txt
licence gmp COPYING.LESSERv3 GMP-COPYING.LESSERv3.txt
licence gmp COPYINGv3 GMP-COPYINGv3.txt
licence gmp COPYINGv2 GMP-COPYINGv2.txt
licence gmp debian/copyright GMP-debian-copyright.txt
licence libsdl2 LICENSE.txt SDL2-LICENSE.txt
for f in LICENSE LICENSE-bsd LICENSE-gpl3 LICENSE-orig; do
  licence libsdl2 "src/hidapi/$f.txt" "SDL2-hidapi-$f.txt"
done
licence libsdl2 src/video/yuv2rgb/LICENSE SDL2-yuv2rgb-LICENSE.txt
licence libsdl2 debian/copyright SDL2-debian-copyright.txt
licence imgui LICENSE.txt ImGui-LICENSE.txt
licence imgui debian/copyright ImGui-debian-copyright.txt
licence freetype docs/FTL.TXT FreeType-FTL.txt
licence freetype LICENSE.TXT FreeType-LICENSE.txt
licence freetype debian/copyright FreeType-debian-copyright.txt
licence mingw-w64 COPYING.MinGW-w64-runtime/COPYING.MinGW-w64-runtime.txt MinGW-w64-runtime.txt
licence mingw-w64 COPYING MinGW-w64-COPYING.txt
licence mingw-w64 DISCLAIMER.PD MinGW-w64-DISCLAIMER.PD.txt
licence mingw-w64 mingw-w64-libraries/winpthreads/COPYING winpthreads-COPYING.txt
licence mingw-w64 debian/copyright MinGW-w64-debian-copyright.txt

cd /
rm -rf "$work"
echo "$stamp" >"$prefix/.chirpex-stamp"
echo "windows libraries built into $prefix"
