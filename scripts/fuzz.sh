#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang in build-fuzz and runs each for N seconds
# (scripts/fuzz.sh [N], default 30) on a scratch copy of its seed corpus, so the tree is left
# alone. Fails when any target crashes, leaks, trips a sanitizer or times out; the input that
# did it is kept in build-fuzz/artifacts/.
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/jobs.sh"
build="$root/build-fuzz"
"$root/scripts/install-deps.sh" build fuzz
targets=(read_wav_fuzz read_wav_file_fuzz parse_header_fuzz bit_string_fuzz integer_fuzz options_fuzz font_check_fuzz)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCHIRPEX_SANITIZE=address,undefined -DCHIRPEX_FUZZ=ON -DCHIRPEX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for target in "${targets[@]}"; do
    cp -r "$root/fuzz/corpus/$target" "$scratch/$target"
    artifacts="$build/artifacts/$target"
    mkdir -p "$artifacts"
    echo "== $target: ${seconds}s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$scratch/$target" >"$scratch/$target.log" 2>&1; then
        failed+=("$target")
        tail -n 60 "$scratch/$target.log"
    fi
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' \
        "$scratch/$target.log" || true
done

if ((${#failed[@]})); then
    echo "fuzzing failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
    exit 1
fi
echo "all ${#targets[@]} fuzz targets ran ${seconds}s each without a finding"
