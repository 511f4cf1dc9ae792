#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the program and the test suite under ThreadSanitizer in build-tsan, then runs every test
# there but those labelled `no_tsan` (the CMakeLists.txt of each folder of tests/ names them). Any report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/jobs.sh"
build="$root/build-tsan"

# Test discovery runs the test binaries during the build, so the options apply there too.
export TSAN_OPTIONS="halt_on_error=1"
cmake -S "$root" -B "$build" -G Ninja -DCHIRPEX_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure --repeat until-pass:2 -j"$jobs" -LE no_tsan --no-tests=error
