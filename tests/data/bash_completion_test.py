#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Completes chirpex command lines in a real interactive bash on a pseudo-terminal, the way a user
# does: the build is installed into ~/.local of a scratch home, as the README installs it, whose
# bin/ is on the PATH, and bash-completion finds the completion there by itself. Each case types the start of a line,
# lets readline insert every completion (insert-completions), then prints the line's words.
#   bash_completion_test.py CMAKE BUILD_DIR INSTALL_INTO_SCRIPT
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

LOADER = "/usr/share/bash-completion/bash_completion"

# What is typed, and the words the line holds after completion: a line ending in a tab is
# completed by the tab, as when only one completion fits; any other has every completion
# inserted. The shell's working folder holds a.wav, "b c.wav", notes.txt and the folder sub/.
CASES = [
    ("chirpex ", "chirpex decode encode help lut"),
    ("chirpex de\t", "chirpex decode"),
    ("chirpex encode --", "chirpex encode --bits --digits --file --frame --int --lut --step "
     "--stereo --text"),
    ("chirpex decode -", "chirpex decode --as --digits --frame --lut --step --stereo -o"),
    ("chirpex lut --r\t", "chirpex lut --rows"),
    ("chirpex encode --lut ", "chirpex encode --lut sequential spread"),
    ("chirpex decode a.wav --as ", "chirpex decode a.wav --as bits file int text"),
    ("chirpex lut --digits ", "chirpex lut --digits 2 3 4 5 6"),
    ("chirpex decode ", "chirpex decode a.wav b c.wav notes.txt sub"),
    ("chirpex decode b\t", "chirpex decode b c.wav"),
    ("chirpex encode --file no\t", "chirpex encode --file notes.txt"),
    ("chirpex encode --text hi -o s\t", "chirpex encode --text hi -o sub/"),
    ("chirpex decode a.wav --out n\t", "chirpex decode a.wav --out notes.txt"),
    # The user's own values get nothing, not file names.
    ("chirpex encode --text ", "chirpex encode --text"),
    ("chirpex help ", "chirpex help"),
]


def read_until(fd, marker, timeout=20.0):
    seen = b""
    end = time.monotonic() + timeout
    while marker not in seen:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise TimeoutError(f"no {marker!r} in {seen.decode(errors='replace')!r}")
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            raise EOFError(seen.decode(errors="replace"))
        seen += chunk
    return seen


def main():
    cmake, build, install_into = sys.argv[1:4]
    if not os.path.exists(LOADER):
        print(f"bash-completion is not installed ({LOADER}); skipped")
        return 77
    scratch = tempfile.mkdtemp(prefix="chirpex-completion-")
    try:
        home = os.path.join(scratch, "home")
        prefix = os.path.join(home, ".local")
        subprocess.run([cmake, f"-DBUILD={build}", f"-DPREFIX={prefix}", "-P", install_into],
                       check=True)
        work = os.path.join(scratch, "work")
        os.makedirs(os.path.join(work, "sub"))
        for name in ("a.wav", "b c.wav", "notes.txt"):
            open(os.path.join(work, name), "w").close()
        with open(os.path.join(home, ".inputrc"), "w") as inputrc:
            # Ctrl-X inserts every completion; no bell, no pager, no question.
            inputrc.write('"\\C-x": insert-completions\nset bell-style none\n'
                          "set completion-query-items 0\n")
        with open(os.path.join(home, ".bashrc"), "w") as bashrc:
            bashrc.write(f". {LOADER}\nPS1='$ '\n")
        env = {
            "HOME": home, "TERM": "dumb", "LANG": "C.UTF-8",
            "PATH": os.path.join(prefix, "bin") + ":/usr/bin:/bin",
            "INPUTRC": os.path.join(home, ".inputrc"),
        }
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(work)
            os.execve("/bin/bash", ["bash", "-i"], env)
        failures = 0
        read_until(fd, b"$ ")
        for number, (typed, expected) in enumerate(CASES):
            # The words come back one per <...>, after a mark that the typed line cannot show.
            mark = f"case{number}:"
            key = b"" if typed.endswith("\t") else b"\x18"
            os.write(fd, typed.encode() + key + b"\x01" +
                     f"printf '{mark[:-1]}''%s' : ; printf '<%s>' ".encode() + b"\x05; echo\r")
            out = read_until(fd, b"\n$ ").decode(errors="replace")
            line = next((l for l in out.replace("\r", "").split("\n") if l.startswith(mark)), None)
            got = None if line is None else " ".join(
                w for w in line[len(mark):].strip().removeprefix("<").removesuffix(">").split("><"))
            if got != expected:
                failures += 1
                print(f"FAIL: {typed!r} completed to {got!r}, expected {expected!r}\n{out!r}")
        os.write(fd, b"exit\r")
        os.waitpid(pid, 0)
        print(f"{len(CASES) - failures} of {len(CASES)} completions as expected")
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    sys.exit(main())
