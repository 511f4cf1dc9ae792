#!/usr/bin/env bash
# The whole test suite on a fresh machine: install, build, run the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)"

# Every suite labelled `threads` (tests/CMakeLists.txt) under ThreadSanitizer. The whole tree is
# built because a labelled suite may sit in any test executable; test discovery runs the test
# binaries during the build, so the options apply there too.
tsan="$root/build-tsan"
export TSAN_OPTIONS="halt_on_error=1"
cmake -S "$root" -B "$tsan" -G Ninja -DCHIRPEX_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$tsan" -j"$(nproc)"
ctest --test-dir "$tsan" --output-on-failure -j"$(nproc)" -L threads --no-tests=error

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz target (scripts/fuzz.sh N runs them longer).
"$root/scripts/check-asan.sh"
"$root/scripts/fuzz.sh" 30

# The Windows program under wine, compared with the Linux program built above.
"$root/scripts/test-windows.sh" "$root/build"
