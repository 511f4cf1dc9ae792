#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the same commands with the Linux program and with the Windows program under wine and
# compares, byte for byte, what each wrote to standard output and standard error, its exit
# status and the files it left.
#
#   scripts/windows-compare.sh LINUX_PROGRAM WINDOWS_PROGRAM
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
linux="$(realpath "$1")"
windows="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Inputs both sides read: made once, copied into each side's folder.
mkdir -p "$work/inputs"
(
  cd "$work/inputs"
  python3 - <<'PY'
import random
random.seed(7)
open("bytes.bin", "wb").write(bytes(random.randrange(256) for _ in range(3000)))
open("big.bin", "wb").write(random.randbytes(400_000))
open("empty.bin", "wb").close()
open("ctrl.bin", "wb").write(b"\n\r\n\x1a\x00\xff" * 50)
PY
  "$linux" encode --text 'Hello from Atlanta' -o hello.wav 2>/dev/null
  "$linux" encode --text 'stereo ½ → ✓' --stereo --digits 3 -o stereo.wav 2>/dev/null
  "$linux" encode --file ctrl.bin --lut spread --digits 6 -o ctrl.wav 2>/dev/null
  "$linux" encode --bits 101 -o short.wav 2>/dev/null
  head -c 2000 hello.wav >cut.wav
  mkdir folder
)

# One command a row, as shell words; after a "=>" the files it writes, compared too.
cases=(
  "help"
  "--help extra --bogus"
  "HELP"
  "''"
  "lut"
  "lut --rows 0"
  "lut --digits 2 --rows 3"
  "lut --digits 6 --lut spread --rows 40"
  "lut --rows 18446744073709551615 --digits 4"
  "lut --rows 400000 --digits 6"
  "lut --step nan"
  "lut --frame 1e-400"
  "lut --rows +7 --digits 007"
  "lut --rows"
  "lut --rows -5"
  "nope --digits x"
  "encode --text --stereo -o a.wav => a.wav"
  "encode --text 'Hello from Atlanta' -o a.wav => a.wav"
  "encode --text 'ünïcödé ✓ 日本' --stereo -o a.wav => a.wav"
  "encode --int 123456789012345678901234567890 --digits 2 -o a.wav => a.wav"
  "encode --bits 0101100111 --lut spread --digits 6 --step 2.5 --frame 0.5 -o a.wav => a.wav"
  "encode --file bytes.bin --digits 4 --stereo -o a.wav => a.wav"
  "encode --file big.bin --digits 6 --stereo -o big.wav => big.wav"
  "encode --file ctrl.bin -o a.wav => a.wav"
  "encode --file empty.bin -o a.wav => a.wav"
  "encode --file missing.bin -o a.wav"
  "encode --file folder -o a.wav"
  "encode --text x -o folder"
  "encode --text x -o nowhere/a.wav"
  "encode --text x"
  "encode -o a.wav"
  "encode --text x --digits 9 -o a.wav"
  "decode hello.wav"
  "decode hello.wav --as bits"
  "decode hello.wav --as int"
  "decode stereo.wav"
  "decode ctrl.wav"
  "decode ctrl.wav -o out.bin => out.bin"
  "decode ctrl.wav --as text"
  "decode short.wav --as file"
  "decode cut.wav"
  "decode missing.wav"
  "decode folder"
  "decode bytes.bin"
  "decode"
  "decode hello.wav --as nothing"
)

# Runs every row in a copy of the inputs: side name, then the program as words.
run_side() {
  local side="$1" i=0
  shift
  rm -rf "$work/$side"
  cp -r "$work/inputs" "$work/$side"
  cd "$work/$side"
  for row in "${cases[@]}"; do
    local words="${row%%=>*}" files=""
    [[ "$row" == *"=>"* ]] && files="${row#*=>}"
    eval "local args=($words)"
    set +e
    "$@" "${args[@]}" >"../$side.$i.out" 2>"../$side.$i.err" </dev/null
    echo $? >"../$side.$i.status"
    set -e
    for f in $files; do
      mv "$f" "../$side.$i.file.$f" 2>/dev/null || echo "(no file)" >"../$side.$i.file.$f"
    done
    # Nothing else may be left behind, such as a temporary file.
    ls -A >"../$side.$i.listing"
    i=$((i + 1))
  done
  cd "$work"
}
run_side linux "$linux"
run_side windows "$here/wine-run.sh" "$windows"

failed=0
for ((i = 0; i < ${#cases[@]}; i++)); do
  for part in out err status listing; do
    if ! cmp -s "$work/linux.$i.$part" "$work/windows.$i.$part"; then
      echo "differs: ${cases[$i]} ($part)"
      diff <(head -c 2000 "$work/linux.$i.$part") <(head -c 2000 "$work/windows.$i.$part") | head -n 10 || true
      failed=1
    fi
  done
  for f in "$work"/linux."$i".file.*; do
    [ -e "$f" ] || continue
    if ! cmp -s "$f" "$work/windows.$i.file.${f##*.file.}"; then
      echo "differs: ${cases[$i]} (file ${f##*.file.})"
      failed=1
    fi
  done
done

# A reader that leaves early: both end quietly with status 0 and print nothing more.
for side in linux windows; do
  if [ $side = linux ]; then program=("$linux"); else program=("$here/wine-run.sh" "$windows"); fi
  set +e +o pipefail
  "${program[@]}" lut --rows 2000000 --digits 6 2>"$work/$side.pipe.err" | head -c 100 >/dev/null
  status=${PIPESTATUS[0]}
  set -e -o pipefail
  if [ "$status" != 0 ] || [ -s "$work/$side.pipe.err" ]; then
    echo "$side: a closed pipe gave status $status and: $(head -c 300 "$work/$side.pipe.err")"
    failed=1
  fi
done

if [ "$failed" = 0 ]; then
  echo "the Windows program matched the Linux program on every command"
fi
exit "$failed"
