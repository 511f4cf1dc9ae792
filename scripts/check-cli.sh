#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the command line alone (CHIRPEX_WINDOW=OFF) in build-cli, without the window's
# libraries, and runs the program's own tests there, where the window module is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/jobs.sh"
"$root/scripts/build.sh" "$root/build-cli" -DCHIRPEX_WINDOW=OFF
ctest --test-dir "$root/build-cli" --output-on-failure -j"$jobs" -R '^(Program|IncludeRules)\.'
