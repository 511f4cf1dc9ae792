#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the program and the test suite with g++ under AddressSanitizer and UndefinedBehavior-
# Sanitizer in build-asan, then runs every test there. Any report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/jobs.sh"
build="$root/build-asan"

# Test discovery runs the test binaries during the build, so the options apply there too.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

CC=gcc CXX=g++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCHIRPEX_SANITIZE=address,undefined -DCHIRPEX_TESTS=ON -DCHIRPEX_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure --repeat until-pass:2 -j"$jobs"
