#!/usr/bin/env python3
"""Wraps a 128x128 PNG into a .ico file (one PNG-compressed image, as Windows Vista and later read)."""
import struct
import sys

png_path, ico_path = sys.argv[1], sys.argv[2]
data = open(png_path, "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit(f"{png_path}: not a PNG file")
width, height = struct.unpack(">II", data[16:24])
header = struct.pack("<HHH", 0, 1, 1)
# Sizes of 256 are written as 0; 128 fits as it is.
entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), 6 + 16)
with open(ico_path, "wb") as out:
    out.write(header + entry + data)
