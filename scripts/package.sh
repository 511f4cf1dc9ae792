#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package dist/chirpex_<version>_<arch>.deb: a release build of its own in
# build-deb/ with Debian's hardening flags, staged with `cmake --install`, the dependencies read
# from the binaries. Prints the package's path on standard output; everything else goes to
# standard error. scripts/package.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-deb}")
exec 3>&1 1>&2
umask 022
cd "$root"  # dpkg-buildflags maps the current folder out of the debug paths

"$root/scripts/install-deps.sh"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHIRPEX_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build"

version=$(cat "$build/chirpex-version")
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Staged where dpkg-shlibdeps expects a package's files: debian/<package> in a source tree whose
# stub control file is all it reads; it finds the package's root by the DEBIAN folder.
stage=$work/src/debian/chirpex
mkdir -p "$stage/DEBIAN"
DESTDIR=$stage cmake --install "$build" >/dev/null
# Stripped as Debian strips its own: no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/chirpex"
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  "$stage/usr/lib/chirpex/chirpex-window.so" "$stage/usr/lib/chirpex/chirpex-dialogs.so"

# Debian keeps the licence as the copyright file and points to its own copy of the GPL text.
doc=$stage/usr/share/doc/chirpex
cp "$root/packaging/debian/copyright" "$doc/copyright"
rm "$doc/COPYING"
# The changelog's date is that of the last commit, so that one tree always gives one package.
when=$(git -C "$root" log -1 --format=%cD 2>/dev/null || date -R)
printf 'chirpex (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$version" "$version" "Chirpex Developers <chirpex@example.org>" "$when" |
  gzip -9n >"$doc/changelog.gz"

printf 'Source: chirpex\n\nPackage: chirpex\nArchitecture: any\n' >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O -edebian/chirpex/usr/bin/chirpex \
  -edebian/chirpex/usr/lib/chirpex/chirpex-window.so \
  -edebian/chirpex/usr/lib/chirpex/chirpex-dialogs.so | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

cat >"$stage/DEBIAN/control" <<EOF
Package: chirpex
Version: $version
Architecture: $arch
Maintainer: Chirpex Developers <chirpex@example.org>
Installed-Size: $(du -sk "$stage/usr" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Description: binary data to audio and back, through a lookup table
 chirpex turns a message (UTF-8 text, a decimal integer, a bit string or the
 bytes of a file) into frames of ten sine tones per channel on exact FFT bins
 and writes them as a 16-bit WAV file that carries its own settings.
 Decoding analyses each frame with an FFT and rebuilds the message.
 .
 It has a command line (encode, decode, lut) and a desktop window in which
 messages are encoded, played, saved, opened, decoded and inspected frame
 by frame.
EOF
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"

mkdir -p "$root/dist"
deb=$root/dist/chirpex_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb" >&3
