#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the same encodes and decodes with two builds of chirpex and fails unless both give the
# same standard output, standard error, exit status and written file, byte for byte: for changes
# to either command that must not change a result. The messages fill 64 and 1047 frames, mono and
# stereo, with 2, 5 and 6 digits; each WAV is decoded where it lies and through a pipe, and sox's
# rewrites of one of them in every sample format sox writes (8-bit to 64-bit float), which carry
# no settings, are decoded too.
#
#   scripts/compare-commands.sh OLD_CHIRPEX NEW_CHIRPEX
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 OLD_CHIRPEX NEW_CHIRPEX" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$1" "$2" "$work" <<'PY'
import os, random, re, subprocess, sys

old, new, work = sys.argv[1:4]
rng = random.Random(64)

def run(exe, args, stdin=None):
    """Everything a command leaves: its outputs, its status and the file it wrote, if any."""
    out = os.path.join(work, "out.bin")
    if os.path.exists(out):
        os.remove(out)
    args = [a if a != "OUT" else out for a in args]
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as source:
        p = subprocess.run([exe] + args, stdin=source, capture_output=True)
    written = open(out, "rb").read() if os.path.exists(out) else None
    return p.stdout, p.stderr, p.returncode, written

def encode(settings, frames, path):
    """A random message of as many whole bytes as fill `frames` frames at these settings, and
    the arguments that encode it to OUT."""
    message = os.path.join(work, "message.bin")
    size = 1
    while True:
        with open(message, "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(size)))
        p = subprocess.run([old, "encode", "--file", message, "-o", path] + settings,
                           capture_output=True, text=True, check=True)
        got = int(re.search(r"-> (\d+) frames", p.stderr).group(1))
        if got == frames:
            return ["--file", message, "-o", "OUT"] + settings
        if size == 1:
            # The bytes that one frame carries, from the first encoding, then one more step.
            per_frame = int(re.search(r"of (\d+) bits", p.stderr).group(1)) * (
                20 if "--stereo" in settings else 10) / 8
            size = max(1, int((frames - 1) * per_frame))
        else:
            size += 1 if got < frames else -1

# Six digits make frames of 2.5 million samples, too many for 1047 of them (a WAV ends at 4 GiB,
# and encode refuses what would not fit in memory), so those are shorter.
layouts = [(64, 2, False), (64, 2, True), (1047, 2, False), (1047, 2, True), (64, 5, False),
           (1047, 5, False), (64, 6, False), (30, 6, True)]
differ = 0
cases = []

def compare(name, args, stdin=None):
    global differ
    a = run(old, args, stdin)
    b = run(new, args, stdin)
    same = a == b
    differ += not same
    status = "same" if same else "DIFFERENT"
    wrote = "no file" if a[3] is None else f"{len(a[3])} bytes written"
    print(f"{status:>9}: {name} (status {a[2]}, {wrote}, {len(a[0])} bytes out, "
          f"{len(a[1])} bytes err)", flush=True)

for frames, digits, stereo in layouts:
    settings = ["--digits", str(digits)] + (["--stereo"] if stereo else [])
    name = f"{frames} frames, D={digits}, {'stereo' if stereo else 'mono'}"
    path = os.path.join(work, f"f{frames}-d{digits}-{int(stereo)}.wav")
    encoding = encode(settings, frames, path)
    # Compared here, while its message is the one in message.bin.
    compare("encode " + name, ["encode"] + encoding)
    cases.append((name, [path, "--as", "file", "-o", "OUT"], None))
    cases.append((name + ", bits to stdout", [path, "--as", "bits"], None))
    cases.append((name + ", through a pipe", ["/dev/stdin", "--as", "file", "-o", "OUT"], path))
    if frames == 1047:
        # Cut short inside the last frame: the leftover samples are warned about.
        cut = os.path.join(work, f"cut-d{digits}-{int(stereo)}.wav")
        with open(path, "rb") as f, open(cut, "wb") as g:
            g.write(f.read()[: os.path.getsize(path) - 1000])
        cases.append((name + ", cut short", [cut, "--as", "bits"] + settings, None))

# sox drops the settings chunk, so the settings come from the command line.
source = os.path.join(work, "f64-d2-0.wav")
for options in ("-e unsigned-integer -b 8", "-e signed-integer -b 16", "-e signed-integer -b 24",
                "-e signed-integer -b 32", "-e floating-point -b 32", "-e floating-point -b 64"):
    path = os.path.join(work, "sox-" + options.replace(" ", "") + ".wav")
    subprocess.run(["sox", "-D", source] + options.split() + [path], check=True)
    cases.append((f"sox {options}", [path, "--digits", "2", "--as", "file", "-o", "OUT"], None))
    cases.append((f"sox {options}, wrong digits", [path, "--digits", "3", "--as", "bits"], None))

for name, args, stdin in cases:
    compare("decode " + name, ["decode"] + args, stdin)
print("all outputs identical" if not differ else f"{differ} cases differ")
sys.exit(1 if differ else 0)
PY
