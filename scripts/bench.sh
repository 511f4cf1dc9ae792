#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the benchmarks into build-bench and runs them, then prints each codec run's time over
# that of its bare transforms; then times the window's start, from launch to its first frame
# presented, beside a bare window's, and the window's time over the bare one's in the same round
# (median and range of 11 alternating launches, under a private Xvfb with software GL when there
# is no display); then times the whole commands (scripts/bench-commands.sh). It ends with the
# judged figures, each with its yardstick, its target and the machine's load.
# Arguments go to the benchmark binary; CHIRPEX_BENCH_BUILD picks another build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CHIRPEX_BENCH_BUILD:-"$root/build-bench"}
"$root/scripts/install-deps.sh" build bench
"$root/scripts/build.sh" "$build" -DCHIRPEX_BENCH=ON -DCHIRPEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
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

# The window's start. The probe ends the process at its first presented frame, so the process's
# run time is the time to that frame.
. "$root/scripts/lib/virtual-display.sh"
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null && start_virtual_display; then
  export LIBGL_ALWAYS_SOFTWARE=1
fi
if [ -n "${DISPLAY:-}" ]; then
  python3 - "$build/chirpex" "$build/bench/bare_first_frame" "$build/bench/first_frame_probe.so" \
      "$figures" <<'PY'
import os, statistics, subprocess, sys, tempfile, threading, time
chirpex, bare, probe, figures = sys.argv[1:5]
env = dict(os.environ, LD_PRELOAD=probe)
env.pop("LOCALAPPDATA", None)
steps = ("display", "window", "context", "frame", "presented")
# The window and its floor (a bare window of the same size presenting one cleared frame) take
# turns, so that both see the same load; the figure is the window's time over the floor's in the
# same round. The probe also notes when each step of the start ended.
runs = {chirpex: [], bare: []}
load_before = " ".join(open("/proc/loadavg").read().split()[:3])
with tempfile.TemporaryDirectory() as scratch:
    log = os.path.join(scratch, "steps")
    for _ in range(11):
        for program in runs:
            if os.path.exists(log):
                os.remove(log)
            start = time.perf_counter()
            child = subprocess.Popen([program], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL,
                                     env=dict(env, CHIRPEX_PROBE_LOG=log,
                                              CHIRPEX_PROBE_START=str(time.monotonic_ns())))
            stuck = threading.Timer(60, child.kill)
            stuck.start()
            _, status, usage = os.wait4(child.pid, 0)
            stuck.cancel()
            elapsed = time.perf_counter() - start
            if status != 0:
                sys.exit(f"{program} ended with status {status}")
            ended = dict(line.split() for line in open(log))
            ended = {step: float(ms) for step, ms in ended.items()}
            runs[program].append((elapsed, usage.ru_maxrss / 1024, ended))
load = " ".join(open("/proc/loadavg").read().split()[:3])
def median(program, field):
    return statistics.median(run[field] for run in runs[program])
over = [(ours[0] - floor[0]) * 1000 for ours, floor in zip(runs[chirpex], runs[bare])]
print(f"window start to first frame: {median(chirpex, 0) * 1000:.0f} ms median of "
      f"{len(runs[chirpex])}, peak RSS {median(chirpex, 1):.0f} MiB; bare window "
      f"{median(bare, 0) * 1000:.0f} ms, {median(bare, 1):.0f} MiB (load average {load})")
over.sort()
line = (f"window, first frame minus a bare window's first cleared frame: "
        f"{statistics.median(over):+.0f} ms median ({over[0]:+.0f} to {over[-1]:+.0f}) of "
        f"{len(over)} alternating launches, bare window {median(bare, 0) * 1000:.0f} ms; "
        f"target <= +20 ms (load {load_before} before, {load} after)")
print(line)
with open(figures, "a") as f:
    f.write(line + "\n")
# Each step's own time (from the end of the step before, the launch for the first; the last is
# the process's end after the presented frame), medians over the rounds, window and bare.
def step_times(program):
    times = {}
    for elapsed, _, ended in runs[program]:
        marks = [0.0] + [ended[step] for step in steps] + [elapsed * 1000]
        for name, (a, b) in zip(steps + ("exit",), zip(marks, marks[1:])):
            times.setdefault(name, []).append(b - a)
    return {name: statistics.median(t) for name, t in times.items()}
ours, floor = step_times(chirpex), step_times(bare)
print("window's start step by step, ms (window / bare): " + ", ".join(
    f"{name} {ours[name]:.1f} / {floor[name]:.1f}" for name in ours))
PY
else
  echo "window start: skipped (no display and no Xvfb)"
  echo "window, first frame minus a bare window's first cleared frame: not measured (no display and no Xvfb)" >>"$figures"
fi
stop_virtual_display

CHIRPEX_BENCH_BUILD="$build" CHIRPEX_BENCH_FIGURES="$figures" "$root/scripts/bench-commands.sh"

echo
echo "figures on $(nproc) processors (load average now $(cut -d' ' -f1-3 /proc/loadavg)):"
# In the order of the targets: encode, then decode, then the window.
{ grep -v '^window' "$figures" | sort -s -t, -k1,1r; grep '^window' "$figures" || true; } | sed 's/^/  /'
