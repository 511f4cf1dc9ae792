#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures and builds one tree: scripts/build.sh DIR [extra cmake arguments].
set -euo pipefail
. "$(dirname "$0")/lib/jobs.sh"
dir=$1
shift
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j"$jobs"
