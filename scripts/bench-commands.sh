#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times whole `chirpex encode` and `chirpex decode` processes against two yardsticks, at 64 and
# 1047 frames (files of 1 KiB and 17,000 bytes at the default settings): a bare FFTW process
# that runs the same frames' complex transforms on the same threads, and a bare process that
# makes a file of the WAV's length durable as encode must (write, sync, rename over the last
# one, sync the folder). Decode is judged against the transforms, encode against the slower of
# the two. The runs alternate, in a new order each round, and the medians give the ratios;
# single rounds on a busy machine move by tens of percent, so the machine's load is printed
# before and after.
#
#   scripts/bench-commands.sh [ROUNDS]      (default 7; CHIRPEX_BENCH_BUILD picks the build tree)
#
# CHIRPEX_BENCH_FIGURES=FILE also appends each judged figure to FILE, one line each, as the table
# at the end prints it (scripts/bench.sh gathers them there with the window's).
#
# CHIRPEX_BENCH_BASELINE=path/to/another/chirpex adds that program's encode and decode to the same
# rounds (rows "encode-0" and "decode-0", judged by the same yardsticks), so that a change is
# measured against the build before it under the same load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CHIRPEX_BENCH_BUILD:-"$root/build-bench"}
rounds=${1:-7}
"$root/scripts/build.sh" "$build" -DCHIRPEX_BENCH=ON -DCHIRPEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
work=$(mktemp -d "$build/bench-commands.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$build/chirpex" "$build/bench/bare_transforms" "$build/bench/bare_durable_write" \
    "$work" "$rounds" "${CHIRPEX_BENCH_BASELINE:-}" "${CHIRPEX_BENCH_FIGURES:-}" <<'PY'
import os, random, statistics, subprocess, sys, time

chirpex, bare, durable, work, rounds = sys.argv[1:5] + [int(sys.argv[5])]
baseline, figures_file = sys.argv[6:8]
N = 250000  # samples per frame at the default settings
cases = [(64, 1024), (1047, 17000)]  # frames, message bytes

def run(args):
    """Wall time in seconds and peak RSS in bytes of one process."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode()
    proc.stderr.close()
    if status != 0:
        sys.exit(f"{' '.join(args)} failed ({status}): {err}")
    return elapsed, usage.ru_maxrss * 1024

def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])

rng = random.Random(1047)
load_before = load()
print(f"{rounds} alternating rounds, medians; load average {load_before} on {os.cpu_count()} processors")
print(f"{'frames':>6} {'process':<8} {'seconds':>8} {'ratio':>6} {'peak RSS':>10} {'RSS/limit':>9}")
failed = []
figures = []
for frames, size in cases:
    message = os.path.join(work, f"message-{frames}.bin")
    with open(message, "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(size)))
    wav = os.path.join(work, f"message-{frames}.wav")
    back = os.path.join(work, f"back-{frames}.bin")
    durable_target = os.path.join(work, f"durable-{frames}.bin")
    commands = {
        "bare": [bare, str(frames), str(N)],
        "durable": [durable, "0", durable_target],
        "encode": [chirpex, "encode", "--file", message, "-o", wav],
        "decode": [chirpex, "decode", wav, "--as", "file", "-o", back],
    }
    if baseline:
        # Its own output names, so that each program replaces only its own last output.
        commands["encode-0"] = [baseline, "encode", "--file", message, "-o", wav + ".0"]
        commands["decode-0"] = [baseline, "decode", wav, "--as", "file", "-o", back + ".0"]
    run(commands["encode"])  # the WAV that decode reads and the next encode replaces
    if baseline:
        run(commands["encode-0"])
    commands["durable"][1] = str(os.path.getsize(wav))
    run(commands["durable"])  # the file that each durable write replaces
    times = {k: [] for k in commands}
    rss = {k: [] for k in commands}
    for _ in range(rounds):
        # A new order every round: a command that follows the durable write finds the disk still
        # busy with it, and would otherwise always be the same one.
        order = list(commands)
        rng.shuffle(order)
        for name in order:
            t, r = run(commands[name])
            times[name].append(t)
            rss[name].append(r)
    for path in [back] + ([back + ".0"] if baseline else []):
        with open(message, "rb") as a, open(path, "rb") as b:
            if a.read() != b.read():
                sys.exit(f"{frames} frames: the decoded file {path} differs from the message")
    floats = frames * N * 4
    limits = {"encode": 1.1 * floats, "decode": 100 * 2**20}
    limits.update({name + "-0": limits[name] for name in ("encode", "decode")})
    # Each command's ratio is to its yardstick: decode's the transforms, encode's the slower of
    # the transforms and the durable write.
    medians = {name: statistics.median(times[name]) for name in commands}
    yardsticks = {"bare": medians["bare"], "durable": medians["bare"],
                  "encode": max(medians["bare"], medians["durable"]), "decode": medians["bare"]}
    yardsticks.update({name + "-0": yardsticks[name] for name in ("encode", "decode")})
    targets = {"encode": 1.1, "decode": 0.7}
    for name in commands:
        t = medians[name]
        r = max(rss[name])
        ratio = t / yardsticks[name]
        rss_text = f"{r / limits[name]:.2f}" if name in limits else ""
        print(f"{frames:>6} {name:<8} {t:>8.3f} {ratio:>6.2f} {r / 2**20:>8.0f}Mi {rss_text:>9}")
        if name in targets:
            if name == "encode":
                slower = "bare transforms" if medians["bare"] >= medians["durable"] else "durable write"
                what = f"the slower yardstick ({slower} {yardsticks[name]:.3f} s)"
            else:
                what = f"bare transforms ({yardsticks[name]:.3f} s)"
            figures.append(f"{name}, {frames} frames: {t:.3f} s = {ratio:.2f}x {what}; "
                           f"target <= {targets[name]}x")
            if ratio > targets[name]:
                failed.append(f"{name} at {frames} frames: {ratio:.2f}x > {targets[name]}x")
            if r > limits[name]:
                failed.append(f"{name} at {frames} frames: peak RSS {r / limits[name]:.2f} of its limit")
load_after = load()
print(f"load average {load_after}")
for line in figures:
    print(line)
if figures_file:
    with open(figures_file, "a") as f:
        for line in figures:
            f.write(f"{line} (load {load_before} before, {load_after} after)\n")
print("targets met" if not failed else "targets missed:\n  " + "\n  ".join(failed))
PY
