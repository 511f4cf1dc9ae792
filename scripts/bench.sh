#!/usr/bin/env bash
# Builds the benchmarks into build-bench and runs them, then prints each codec run's time over
# that of its bare transforms; then times the whole commands (scripts/bench-commands.sh).
# Arguments go to the benchmark binary; CHIRPEX_BENCH_BUILD picks another build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CHIRPEX_BENCH_BUILD:-"$root/build-bench"}
"$root/scripts/build.sh" "$build" -DCHIRPEX_BENCH=ON -DCHIRPEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
"$build/bench/codec_bench" --benchmark_out="$build/codec_bench.json" --benchmark_out_format=json "$@"
python3 - "$build/codec_bench.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
# With repetitions, the median of each; otherwise its one run.
times = {}
for b in runs:
    if b.get("run_type") == "iteration" or b.get("aggregate_name") == "median":
        times.setdefault(tuple(b["run_name"].split("/")[:2]), {})[b["run_type"]] = b["real_time"]
times = {key: t.get("aggregate", t.get("iteration")) for key, t in times.items()}
for codec, bare in (("BM_EncodeFrames", "BM_BareInverseTransforms"),
                    ("BM_DecodeSamples", "BM_BareForwardTransforms")):
    for frames in (64, 1073):
        a, b = times.get((codec, str(frames))), times.get((bare, str(frames)))
        if a and b:
            print(f"{codec}/{frames}: {a / b:.2f}x the bare transforms")
PY
CHIRPEX_BENCH_BUILD="$build" "$root/scripts/bench-commands.sh"
