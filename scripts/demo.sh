#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job on a fresh machine: install, build, encode a short text to a WAV and decode it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
mkdir -p "$root/out"
"$root/build/chirpex" encode --text "Hello, chirpex" -o "$root/out/hello.wav"
"$root/build/chirpex" decode "$root/out/hello.wav"
