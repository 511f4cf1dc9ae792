#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What the Windows downloads carry beside the program: a licence text in the zip for every
# library the linker took into chirpex.exe (read from its link map) and for the fonts built in,
# a README that names each; the source archive holding the tree of the last commit; the
# sources archive holding each Debian source package complete, as its .dsc lists it.
#   scripts/check-windows-downloads.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "$1")"
cache() { awk -F= -v k="$1" 'index($1, k ":") == 1 {print $2}' "$build/CMakeCache.txt"; }
version="$(cache CMAKE_PROJECT_VERSION)"
dist="$(cache CHIRPEX_DIST_DIR)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "windows-downloads: $*" >&2
  exit 1
}

# Which licence texts stand for an archive the linker read, and what the README calls it.
component_of() {
  case "$(basename "$1")" in
    libchirpex_*) echo "chirpex-COPYING chirpex" ;;
    libfftw3.a) echo "FFTW- FFTW" ;;
    libgmp.a) echo "GMP- GMP" ;;
    libSDL2.a) echo "SDL2- SDL" ;;
    libimgui.a) echo "ImGui- ImGui" ;;
    libfreetype.a) echo "FreeType- FreeType" ;;
    libstdc++.a | libgcc.a | libgcc_eh.a) echo "GCC-runtime- GCC" ;;
    libpthread.a | libwinpthread.a) echo "winpthreads- winpthreads" ;;
    # The C runtime and the import libraries of the system's DLLs.
    *) if [[ "$1" == /usr/x86_64-w64-mingw32/lib/* ]]; then echo "MinGW-w64- mingw-w64"; fi ;;
  esac
}

unzip -q "$dist/chirpex-$version-windows-x86_64.zip" -d "$work/zip"
folder="$work/zip/chirpex-$version-windows-x86_64"
readme="$(tr -d '\r' <"$folder/README.txt")"
archives="$(grep -o -E '^[^ (]+\.a\(' "$build/chirpex.map" | tr -d '(' | xargs -n1 realpath -m | sort -u)"
[ -n "$archives" ] || fail "the link map names no archive"
needed=()
while read -r archive; do
  c="$(component_of "$archive")"
  [ -n "$c" ] || fail "no licence is known for $archive, which chirpex.exe links"
  needed+=("$c")
done <<<"$archives"
if grep -q -i '^CHIRPEX_FONT_SANS:.*DejaVu' "$build/CMakeCache.txt"; then
  needed+=("DejaVu-fonts- DejaVu")
fi
for c in $(printf '%s\n' "${needed[@]}" | sort -u | tr ' ' ':'); do
  prefix="${c%%:*}" name="${c#*:}"
  compgen -G "$folder/licences/$prefix*" >/dev/null || fail "the zip has no licence text $prefix* for $name"
  grep -q -F "$name" <<<"$readme" || fail "the README does not name $name"
done
for file in "chirpex-$version-windows-x86_64.msi" "chirpex-$version-windows-x86_64.zip" \
  "chirpex-$version-source.tar.gz" "chirpex-$version-windows-sources.tar"; do
  grep -q -F "$file" <<<"$readme" || fail "the README does not say what $file holds"
  [ -s "$dist/$file" ] || fail "$file was not made"
done

# The source archive: the files of the last commit, under one folder.
diff <(git -C "$root" ls-tree -r --name-only HEAD | sort) \
  <(tar -tzf "$dist/chirpex-$version-source.tar.gz" | grep -v '/$' | sed "s|^chirpex-$version/||" | sort) >&2 ||
  fail "the source archive is not the tree of the last commit"

# The sources archive: every source package that the README names, each file it lists intact.
mkdir "$work/sources"
tar -xf "$dist/chirpex-$version-windows-sources.tar" -C "$work/sources"
sources="$work/sources/chirpex-$version-windows-sources"
for package in fftw3 gmp libsdl2 imgui freetype mingw-w64; do
  grep -q -F "$package" <<<"$readme" || fail "the README does not name the source package $package"
  compgen -G "$sources/${package}_*.dsc" >/dev/null || fail "the sources archive has no $package"
done
for dsc in "$sources"/*.dsc; do
  awk '/^Checksums-Sha256:/ {f = 1; next} f && /^ / {print $1 "  " $3; next} {f = 0}' "$dsc" |
    (cd "$sources" && sha256sum --quiet -c -) >&2 || fail "$(basename "$dsc"): a file it lists is missing or differs"
done
echo "windows-downloads: licences for $(printf '%s\n' "${needed[@]}" | sort -u | wc -l) components, both source archives complete"
