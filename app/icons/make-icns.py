#!/usr/bin/env python3
"""Packs PNG images into an Apple icon file (.icns).

An .icns file is the magic "icns" and the file's length, then one entry per
image: a four-letter type naming the size, the entry's length (header
included) and the PNG data as it is. Lengths are big-endian 32-bit.

Usage: make-icns.py OUT.icns PNG...  (32, 128 or 256 pixels square each)
"""
import struct
import sys

# Types whose data may be a PNG, by pixel size. 256 serves twice: as itself
# and as the double-density 128.
TYPES = {32: [b"icp5"], 128: [b"ic07"], 256: [b"ic08", b"ic13"]}


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise SystemExit("not a PNG file")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or width not in TYPES:
        raise SystemExit(f"unsupported PNG size {width}x{height}")
    return width


def main():
    out, *pngs = sys.argv[1:]
    entries = b""
    for path in pngs:
        with open(path, "rb") as f:
            data = f.read()
        for kind in TYPES[png_size(data)]:
            entries += kind + struct.pack(">I", 8 + len(data)) + data
    with open(out, "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(entries)) + entries)


main()
