#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Unpacks Debian's source package of Dear ImGui (with Debian's patches) into one folder outside
# the tree, from which the build compiles the library with the settings the window needs: 32-bit
# characters, which Debian's own libimgui-dev lacks. Quick when the folder is current: a stamp
# names the source version it holds.
#
#   scripts/install-imgui-source.sh            # folder: /opt/chirpex-imgui-source
#   CHIRPEX_IMGUI_SOURCE_DIR=/some/dir scripts/install-imgui-source.sh
set -euo pipefail

scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dest="${CHIRPEX_IMGUI_SOURCE_DIR:-/opt/chirpex-imgui-source}"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

"$scripts/add-deb-src.sh"
version="$(apt-cache showsrc imgui | awk '/^Version:/ {print $2; exit}')"
[ -n "$version" ] || { echo "no source package imgui" >&2; exit 1; }
stamp="imgui=$version"
if [ -f "$dest/.chirpex-stamp" ] && [ "$(cat "$dest/.chirpex-stamp")" = "$stamp" ] &&
  [ -f "$dest/imgui/imgui.h" ]; then
  exit 0
fi

$sudo mkdir -p "$dest"
[ -z "$sudo" ] || $sudo chown "$(id -u):$(id -g)" "$dest"
work="$(mktemp -d "$dest/.unpack-XXXXXX")"
trap 'rm -rf "$work"' EXIT
(
  cd "$work"
  apt-get source --download-only -qq "imgui=$version"
  dpkg-source -x ./*.dsc unpacked >/dev/null
)
rm -rf "$dest/imgui" "$dest/.chirpex-stamp"
mv "$work/unpacked" "$dest/imgui"
echo "$stamp" >"$dest/.chirpex-stamp"
echo "imgui $version unpacked into $dest/imgui"
