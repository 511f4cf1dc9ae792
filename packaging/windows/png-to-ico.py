#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Packs square PNG images into one Windows icon file, each kept as PNG (read since Windows Vista).
#   png-to-ico.py OUT.ico IN.png...
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit("not a PNG image")
    return struct.unpack(">II", data[16:24])


images = [open(name, "rb").read() for name in sys.argv[2:]]
if not images:
    sys.exit("usage: png-to-ico.py OUT.ico IN.png...")
header = struct.pack("<HHH", 0, 1, len(images))
entries = b""
offset = len(header) + 16 * len(images)
for data in images:
    width, height = png_size(data)
    if width > 256 or height > 256:
        sys.exit("an icon image is at most 256 pixels wide and high")
    # 0 stands for 256 in the one byte each side has.
    entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(sys.argv[1], "wb") as out:
    out.write(header + entries + b"".join(images))
