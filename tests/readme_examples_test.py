#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the README's examples as a reader types them, in a scratch folder that looks like the
# top of the tree (build/ is the build tree, README.md is there, HOME is the scratch):
# - every command block of "Using it": a plain block must end with status 0 line by line; in a
#   block of "$ " lines each command must print what the lines below it show;
# - the table of how much fits, each cell against the program's own limit;
# - the prefix install's `cmake --install` and its uninstall line, which must leave no file.
#   readme_examples_test.py README BUILD_DIR
import os
import re
import shutil
import subprocess
import sys
import tempfile


def sections(text):
    """The README's level-2 sections by title, each with its lines (subsections included)."""
    found, title = {}, None
    for line in text.split("\n"):
        if line.startswith("## "):
            title = line[3:].strip()
            found[title] = []
        elif title is not None:
            found[title].append(line)
    return found


def blocks(lines):
    """The indented code blocks among `lines`, each as its lines without the indent."""
    result, current = [], None
    for line in lines + [""]:
        if line.startswith("    "):
            current = (current or []) + [line[4:]]
        elif current is not None:
            result.append(current)
            current = None
    return result


def run(command, cwd, env):
    return subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=cwd, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=300)


def main():
    readme_path, build = sys.argv[1], os.path.realpath(sys.argv[2])
    text = open(readme_path, encoding="utf-8").read()
    parts = sections(text)
    failures = []
    scratch = tempfile.mkdtemp(prefix="chirpex-readme-")
    manifest = os.path.join(build, "install_manifest.txt")
    kept = manifest + ".before-test"
    try:
        os.symlink(build, os.path.join(scratch, "build"))
        shutil.copy(readme_path, os.path.join(scratch, "README.md"))
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        env = {"HOME": home, "PATH": os.environ["PATH"], "LANG": "C.UTF-8"}

        ran = 0
        for block in blocks(parts["Using it"]):
            if block[0].startswith("$ "):
                i = 0
                while i < len(block):
                    command = block[i][2:]
                    i += 1
                    shown = []
                    while i < len(block) and not block[i].startswith("$ "):
                        shown.append(block[i])
                        i += 1
                    out = run(command, scratch, env).stdout
                    ran += 1
                    if out.rstrip("\n").split("\n") != shown:
                        failures.append(f"{command}\n  printed: {out!r}\n  README shows: {shown!r}")
            else:
                for command in block:
                    result = run(command, scratch, env)
                    ran += 1
                    if result.returncode != 0:
                        failures.append(f"{command}\n  ended with {result.returncode}: "
                                        f"{result.stdout[-2000:]}")

        # The table: its header names the settings of each column, its rows the digits.
        table = [l for l in parts["Using it"] if l.startswith("|")]
        if not table:
            failures.append("no table of how much fits in the README")
        columns = re.findall(r"`([^`]*)`", table[0])[1:] if table else []
        for row in table[2:]:
            cells = [c.strip() for c in row.strip("|").split("|")]
            digits = re.match(r"\d+", cells[0]).group(0)
            for settings, cell in zip(columns, cells[1:]):
                command = (f"build/chirpex encode --file /dev/zero -o limit.wav --digits {digits} "
                           f"{settings}")
                out = run(command, scratch, env).stdout
                limit = re.search(r"longer than the (\d+) bytes", out)
                ran += 1
                if not limit or int(limit.group(1)) != int(cell.replace(",", "")):
                    failures.append(f"{command}\n  printed: {out!r}\n  the table shows {cell}")

        # The prefix install's last step, then the uninstall line, keeping the user's manifest.
        setup = "\n".join(parts["On a fresh Debian 12 machine"])
        install = re.search(r"^    .*&& (cmake --install build --prefix \S+)$", setup, re.M)
        uninstall = re.search(r"^    (xargs .*install_manifest\.txt)$", setup, re.M)
        if not install or not uninstall:
            failures.append("no prefix install or uninstall line in the README")
        else:
            if os.path.exists(manifest):
                os.rename(manifest, kept)
            try:
                for command in (install.group(1), uninstall.group(1)):
                    result = run(command, scratch, env)
                    ran += 1
                    if result.returncode != 0:
                        failures.append(f"{command}\n  ended with {result.returncode}: "
                                        f"{result.stdout}")
            finally:
                if os.path.exists(kept):
                    os.replace(kept, manifest)
                elif os.path.exists(manifest):
                    os.remove(manifest)
            left = [os.path.join(d, f) for d, _, files in os.walk(home) for f in files]
            if left:
                failures.append(f"the uninstall line left {left}")

        for failure in failures:
            print("FAIL:", failure)
        print(f"{ran - len(failures)} of {ran} README commands as written")
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    sys.exit(main())
