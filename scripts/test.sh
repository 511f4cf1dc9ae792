#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole test suite on a fresh machine: install, build, run the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/jobs.sh"
"$root/scripts/install-deps.sh" build test
"$root/scripts/build.sh" "$root/build"
# A test that fails is run once more before it fails the stage, here and in the stages below:
# the real windows on virtual displays share a machine that may have only two processors with
# the other tests, and one of them that loses its window to the load says nothing of the code.
# Each failed first try stays in the log.
ctest --test-dir "$root/build" --output-on-failure --repeat until-pass:2 -j"$jobs"

# Every test again under ThreadSanitizer but those labelled `no_tsan` (the CMakeLists.txt of each
# folder of tests/ names them).
"$root/scripts/check-tsan.sh"

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz target (scripts/fuzz.sh N runs them longer).
"$root/scripts/check-asan.sh"
"$root/scripts/fuzz.sh" 30

# The command line alone (CHIRPEX_WINDOW=OFF) still builds without the window's libraries, and
# the program's own tests pass there, where the window module is missing.
"$root/scripts/check-cli.sh"

# The Debian package, unpacked and run from where it installs its files.
"$root/scripts/check-package.sh"
# The package built a second time, in another folder, must equal the first byte for byte.
"$root/scripts/check-reproducible.sh" deb

# The Windows program under wine, compared with the Linux program built above.
"$root/scripts/test-windows.sh" "$root/build"
