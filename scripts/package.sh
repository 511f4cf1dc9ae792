#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package dist/chirpex_<version>_<arch>.deb: a release build of its own in
# build-deb/ with Debian's hardening flags, staged with `cmake --install`, the dependencies read
# from the binaries. Prints the package's path on standard output; everything else goes to
# standard error. scripts/package.sh [BUILD_DIR]
# One tree gives one package, byte for byte: every time in it is SOURCE_DATE_EPOCH (the last
# commit's unless set; a tree without git history needs it set), and no path of the machine
# that built it is kept (scripts/check-reproducible.sh checks both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/jobs.sh"
build=$(realpath -m "${1:-$root/build-deb}")
exec 3>&1 1>&2
umask 022
cd "$root"  # dpkg-buildflags maps the current folder out of the debug paths

"$root/scripts/install-deps.sh" build package

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) ||
    { echo "package: no git history here; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# dpkg-buildflags maps the source folder to "."; a build folder elsewhere is mapped as well.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags+=" -ffile-prefix-map=$build=build-deb"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHIRPEX_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"$jobs"

version=$(cat "$build/chirpex-version")
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Staged where dpkg-shlibdeps and dpkg-gencontrol expect a package's files: debian/<package> in
# a source tree of only the debian/ folder; they find the package's root by the DEBIAN folder.
stage=$work/src/debian/chirpex
mkdir -p "$stage/DEBIAN"
DESTDIR=$stage cmake --install "$build" >/dev/null
# Stripped as Debian strips its own: no symbols, no compiler notes.
. "$build/chirpex-modules"
strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/chirpex"
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  "$stage/usr/$window_module" "$stage/usr/$dialogs_module"

# Debian keeps the licence as the copyright file and points to its own copy of the GPL text.
doc=$stage/usr/share/doc/chirpex
cp "$root/packaging/debian/copyright" "$doc/copyright"
rm "$doc/COPYING"
# lintian's overrides, for tags that it raises by mistake (the file says why).
mkdir -p "$stage/usr/share/lintian/overrides"
sed "s|@window_module@|$window_module|g" "$root/packaging/debian/lintian-overrides.in" \
  >"$stage/usr/share/lintian/overrides/chirpex"

# The package's control file is made as Debian makes it: from the source control file, a
# changelog that gives the version, and the libraries' dependencies that dpkg-shlibdeps reads
# from the binaries.
cp "$root/packaging/debian/control" "$work/src/debian/control"
maintainer=$(sed -n 's/^Maintainer: //p' "$work/src/debian/control")
when=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
printf 'chirpex (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$when" >"$work/src/debian/changelog"
gzip -9nc "$work/src/debian/changelog" >"$doc/changelog.gz"
(cd "$work/src" && dpkg-shlibdeps -edebian/chirpex/usr/bin/chirpex \
  -edebian/chirpex/usr/"$window_module" -edebian/chirpex/usr/"$dialogs_module" &&
  dpkg-gencontrol -pchirpex -Pdebian/chirpex)
grep -q '^Depends: .' "$stage/DEBIAN/control" ||
  { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
# dpkg-deb takes its own times from SOURCE_DATE_EPOCH, and every file's from the file.
find "$stage" -print0 | xargs -0 touch -h -d "@$SOURCE_DATE_EPOCH"

mkdir -p "$root/dist"
deb=$root/dist/chirpex_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb" >&3
