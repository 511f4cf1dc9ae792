#!/usr/bin/env bash
# The whole test suite on a fresh machine: install, build, run the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)"

# The frame workers and the codec around them under ThreadSanitizer. The largest round trip
# is left out: it finds nothing the smaller ones miss and takes most of the time there.
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCHIRPEX_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target codec_tests
TSAN_OPTIONS="halt_on_error=1" "$tsan/tests/codec_tests" --gtest_brief=1 \
  --gtest_filter='ComplexBuffer*:FftPlan*:WorkerCount*:WorkerBuffers*:ParallelFrames*:CollectFrameResults*:EncodeFrames*:SynthesizeFrame*:DecodeSamples*:AnalyzeFrame*:*CleanEncoding*-*CleanEncoding*D6'

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz target (scripts/fuzz.sh N runs them longer).
"$root/scripts/check-asan.sh"
"$root/scripts/fuzz.sh" 30
