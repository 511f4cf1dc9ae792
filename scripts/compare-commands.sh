#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the same commands with two chirpex programs and fails unless both give the same standard
# output, standard error, exit status, written files and nothing else left behind, byte for
# byte. The commands and the inputs they read are the table in compare-cases.txt beside this
# script. Two uses: an old and a new build, for changes that must not change a result; and the
# Linux program against the Windows one, run under wine (--runner wine).
#
#   scripts/compare-commands.sh [--runner none|wine] FIRST_CHIRPEX SECOND_CHIRPEX
#
# The first program makes the inputs; the runner starts the second one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
runner=none
if [ "${1:-}" = --runner ]; then
  runner="${2:-}"
  shift 2 || true
fi
if [ $# -ne 2 ] || { [ "$runner" != none ] && [ "$runner" != wine ]; }; then
  echo "usage: $0 [--runner none|wine] FIRST_CHIRPEX SECOND_CHIRPEX" >&2
  exit 2
fi
first="$(realpath "$1")"
second="$(realpath "$2")"
second_start=("$second")
[ "$runner" = wine ] && second_start=("$here/run-wine.sh" "$second")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$here/compare-cases.txt" "$work" "$runner" "$first" -- "${second_start[@]}" <<'PY'
import os, random, re, shlex, shutil, subprocess, sys

table, work, runner, first = sys.argv[1:5]
second = sys.argv[6:]
programs = {"first": [first], "second": second}
inputs = os.path.join(work, "inputs")
os.makedirs(inputs)

def make(words):
    p = subprocess.run([first] + words, cwd=inputs, stdin=subprocess.DEVNULL, capture_output=True,
                       text=True)
    if p.returncode != 0:
        sys.exit(f"making the inputs: {shlex.join(words)} failed: {p.stderr}")
    return p.stderr

def fill(name, frames, settings):
    """As many random whole bytes as fill `frames` frames at these settings, found by encoding."""
    rng = random.Random(name)
    message, wav = name + ".msg", name + ".wav"
    size = 1
    while True:
        with open(os.path.join(inputs, message), "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(size)))
        err = make(["encode", "--file", message, "-o", wav] + settings)
        got = int(re.search(r"-> (\d+) frames", err).group(1))
        if got == frames:
            return
        if size == 1:
            # The bytes that one frame carries, from the first encoding, then one more step.
            per_frame = int(re.search(r"of (\d+) bits", err).group(1)) * (
                20 if "--stereo" in settings else 10) / 8
            size = max(1, int((frames - 1) * per_frame))
        else:
            size += 1 if got < frames else -1

def prepare(kind, words):
    path = lambda name: os.path.join(inputs, name)
    if kind == "random":
        with open(path(words[0]), "wb") as f:
            f.write(random.Random(int(words[2])).randbytes(int(words[1])))
    elif kind == "repeat":
        with open(path(words[0]), "wb") as f:
            f.write(bytes.fromhex(words[2]) * int(words[1]))
    elif kind == "folder":
        os.mkdir(path(words[0]))
    elif kind == "make":
        make(words)
    elif kind == "fill":
        fill(words[0], int(words[1]), words[2:])
    elif kind == "head":
        data = open(path(words[1]), "rb").read()
        count = int(words[2])
        with open(path(words[0]), "wb") as f:
            f.write(data[:count] if count >= 0 else data[:len(data) + count])
    elif kind == "sox":
        subprocess.run(["sox", "-D", path(words[1])] + words[2:] + [path(words[0])], check=True)
    else:
        sys.exit(f"compare-cases.txt: unknown line {kind}")

def split(words):
    """The arguments, the file for standard input (or None) and the files the command writes."""
    files = []
    if "=>" in words:
        files = words[words.index("=>") + 1:]
        words = words[:words.index("=>")]
    stdin = None
    if "<" in words:
        stdin = words[words.index("<") + 1]
        words = words[:words.index("<")]
    return words, stdin, files

def folder(side):
    """The side's own folder, its inputs hard links to the ones made once (the program replaces
    a file it writes, so a link is never written through)."""
    path = os.path.join(work, side)
    shutil.copytree(inputs, path, copy_function=os.link)
    return path

def run(side, cwd, words):
    """Everything a command leaves: its outputs, its status, the files it wrote and the listing
    of its folder."""
    args, stdin, files = split(words)
    with open(os.path.join(cwd, stdin) if stdin else os.devnull, "rb") as source:
        p = subprocess.run(programs[side] + args, cwd=cwd, stdin=source, capture_output=True)
    written = []
    for name in files:
        path = os.path.join(cwd, name)
        written.append(open(path, "rb").read() if os.path.isfile(path) else None)
        if os.path.isfile(path):
            os.remove(path)
    return p.stdout, p.stderr, p.returncode, written, sorted(os.listdir(cwd))

def closed_pipe(side, cwd, args):
    """What a program says when its reader leaves after 100 bytes: status, standard error."""
    p = subprocess.Popen(programs[side] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    p.stdout.read(100)
    p.stdout.close()
    err = p.stderr.read()
    return p.wait(), err

lines = []
for line in open(table, encoding="utf-8"):
    if line.strip() and not line.lstrip().startswith("#"):
        words = shlex.split(line)
        if words[0] == "posix-only":
            if runner == "wine":
                continue
            words, line = words[1:], line.split(None, 1)[1]
        lines.append((words[0], words[1:], line.split(None, 1)[1].strip()))
for kind, words, _ in lines:
    if kind not in ("run", "closed-pipe"):
        prepare(kind, words)
folders = {side: folder(side) for side in programs}

differ = 0
for kind, words, text in lines:
    if kind == "closed-pipe":
        name = "closed pipe: " + text
        results = {side: closed_pipe(side, folders[side], words) for side in programs}
        bad = [f"{side} gave status {status} and {err[:300]!r}"
               for side, (status, err) in results.items() if status != 0 or err]
        differ += bool(bad)
        print(f"{'quiet' if not bad else 'NOT QUIET':>9}: {name}{'; ' if bad else ''}"
              f"{'; '.join(bad)}", flush=True)
    elif kind == "run":
        a = run("first", folders["first"], words)
        b = run("second", folders["second"], words)
        same = a == b
        differ += not same
        wrote = ", ".join("no file" if w is None else f"{len(w)} bytes written" for w in a[3])
        print(f"{'same' if same else 'DIFFERENT':>9}: {text} (status {a[2]}"
              f"{', ' + wrote if wrote else ''}, {len(a[0])} bytes out, {len(a[1])} bytes err)",
              flush=True)
        if not same:
            for part, x, y in zip(("out", "err", "status", "files", "listing"), a, b):
                if x != y:
                    print(f"           {part}: {str(x)[:300]}\n        vs {part}: {str(y)[:300]}")
print("all outputs identical" if not differ else f"{differ} cases differ")
sys.exit(1 if differ else 0)
PY
