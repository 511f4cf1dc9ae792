#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Packs the Windows downloads; the build's targets (packaging/windows/packages.cmake) call it.
# Each output depends only on its inputs and on SOURCE_DATE_EPOCH (by default the time of the
# last commit): names sorted, every time that time, modes fixed, so two builds of one commit
# give the same bytes.
#
#   pack.sh stage STAGE PROGRAM README LICENCE...   the folder the zip and the installer hold
#   pack.sh zip STAGE OUT.zip
#   pack.sh msi STAGE OUT.msi VERSION ICON          (wixl; the test builds other versions)
#   pack.sh source OUT.tar.gz NAME                  the tree at the last commit
#   pack.sh sources DIR OUT.tar NAME                the source packages in DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# DOS times in a zip and a cabinet are local times.
export TZ=UTC LC_ALL=C

epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  elif git -C "$root" rev-parse --verify -q HEAD >/dev/null 2>&1; then
    git -C "$root" log -1 --format=%ct
  else
    echo 315532800  # 1980-01-01, the first time a zip can hold
  fi
}

stage() {
  local dir="$1" program="$2" readme="$3"
  shift 3
  rm -rf "$dir"
  mkdir -p "$dir/licences"
  cp "$program" "$readme" "$dir/"
  cp "$@" "$dir/licences/"
  find "$dir" -type d -exec chmod 755 {} +
  find "$dir" -type f -exec chmod 644 {} +
  chmod 755 "$dir/$(basename "$program")"
  find "$dir" -exec touch -h -d "@$(epoch)" {} +
}

zip_stage() {
  local dir="$1" out
  out="$(realpath -m "$2")"
  rm -f "$out"
  # -X: no Unix owner or extra times; the names in one order.
  (cd "$(dirname "$dir")" && find "$(basename "$dir")" | sort | zip -X -q -@ "$out")
}

upgrade_code() { sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$here/chirpex.wxs"; }

# A GUID made from a name under this package's upgrade code, as a name-based UUID.
guid_for() {
  python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
    "$(upgrade_code)" "$1"
}

# The licence texts as components of their own, each with a GUID made from its name: a GUID
# drawn by wixl (Guid="*") would differ with the folder the build runs in.
licences_fragment() {
  python3 - "$1" "$(upgrade_code)" <<'PY'
import os, sys, uuid
from xml.sax.saxutils import quoteattr
names = sorted(os.listdir(sys.argv[1]))
upgrade = uuid.UUID(sys.argv[2])
print('<?xml version="1.0" encoding="utf-8"?>')
print('<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment>')
print('<DirectoryRef Id="INSTALLDIR"><Directory Id="LICENCES" Name="licences">')
for i, name in enumerate(names):
    guid = str(uuid.uuid5(upgrade, "licences/" + name)).upper()
    print(f'<Component Id="licence{i}" Guid="{guid}" Win64="yes">'
          f'<File Id="licence{i}" Source={quoteattr("$(var.Stage)/licences/" + name)} KeyPath="yes"/>'
          '</Component>')
print('</Directory></DirectoryRef>')
print('<ComponentGroup Id="Licences">')
for i in range(len(names)):
    print(f'<ComponentRef Id="licence{i}"/>')
print('</ComponentGroup></Fragment></Wix>')
PY
}

msi() {
  local dir out version icon work size bytes
  dir="$(realpath "$1")" out="$(realpath -m "$2")" version="$3" icon="$(realpath "$4")"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  # wixl takes sources by relative paths only.
  ln -s "$dir" "$work/stage"
  cp "$icon" "$work/chirpex.ico"
  bytes="$(find "$dir" -type f -printf '%s\n' | awk '{s += $1} END {print s}')"
  size=$(((bytes + 1023) / 1024))
  (
    cd "$work"
    licences_fragment "$dir/licences" >licences.wxs
    # wixl writes the clock's time into the summary information; it takes no other.
    faketime "$(date -u -d "@$(epoch)" '+%Y-%m-%d %H:%M:%S')" \
      wixl -a x64 -D Version="$version" -D ProductCode="$(guid_for "product $version")" \
        -D SizeKB="$size" -D Icon=chirpex.ico -D Stage=stage -o package.msi \
        "$here/chirpex.wxs" licences.wxs
  )
  # wixl draws the package code at random: this one is made from everything the package is made
  # of, so another package gets another code and the same package the same.
  local inputs
  inputs="$(
    cd "$work"
    { cat "$here/chirpex.wxs" licences.wxs chirpex.ico; echo "$version $size"
      cd stage && find . -type f | sort | xargs -d '\n' sha256sum; } | sha256sum | cut -d' ' -f1
  )"
  msibuild "$work/package.msi" -s "chirpex $version" chirpex "x64;1033" "{$(guid_for "package $inputs")}"
  mv "$work/package.msi" "$out"
}

source_archive() {
  local out="$1" name="$2"
  git -C "$root" rev-parse --verify -q HEAD >/dev/null ||
    { echo "pack.sh: $root is no git checkout, and the source archive is a commit's tree" >&2; exit 1; }
  git -C "$root" archive --format=tar.gz --prefix="$name/" -o "$(realpath -m "$out")" HEAD
}

sources_archive() {
  local dir="$1" out="$2" name="$3"
  tar --sort=name --format=gnu --mtime="@$(epoch)" --owner=0 --group=0 --numeric-owner \
    --mode=u=rwX,go=rX --transform="s|^\.|$name|" -C "$dir" -cf "$out" .
}

case "${1:-}" in
  stage) shift; stage "$@" ;;
  zip) zip_stage "$2" "$3" ;;
  msi) msi "$2" "$3" "$4" "$5" ;;
  source) source_archive "$2" "$3" ;;
  sources) sources_archive "$2" "$3" "$4" ;;
  *) echo "usage: pack.sh stage|zip|msi|source|sources ..." >&2; exit 2 ;;
esac
