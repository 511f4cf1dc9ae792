#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Adds source entries for the Debian archive the machine already uses, so that `apt-get source`
# finds Debian's source packages. Does nothing when the machine has source entries already.
set -euo pipefail

if apt-get indextargets 2>/dev/null | grep -q '^Identifier: Sources'; then
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
src_list=/etc/apt/sources.list.d/chirpex-deb-src.sources
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$src_list" >/dev/null
else
  grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee "${src_list%.sources}.list" >/dev/null
fi
$sudo apt-get update -qq
