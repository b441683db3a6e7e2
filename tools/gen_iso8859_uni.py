#!/usr/bin/env python3
"""Generates the ISO 8859 mapping files the program looks for beside itself
(i-8859-2.uni to i-8859-9.uni and i-885915.uni) from the iconv command's
tables.

Usage: gen_iso8859_uni.py OUTPUT_FOLDER

Each byte from 0x80 to 0xFF is converted on its own with iconv (the sets
pass bytes below 128 through); a byte iconv leaves undefined gets no line. The output is committed; the build copies it beside the program.
"""
import os
import subprocess
import sys

PARTS = [(n, "i-8859-%d" % n) for n in range(2, 10)] + [(15, "i-885915")]


def unicode_of(part, byte):
    result = subprocess.run(["iconv", "-f", "ISO-8859-%d" % part, "-t", "UTF-16BE"],
                            input=bytes([byte]), capture_output=True)
    if result.returncode != 0 or len(result.stdout) != 2:
        return None
    return int.from_bytes(result.stdout, "big")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for part, name in PARTS:
        pairs = [(b, unicode_of(part, b)) for b in range(0x80, 0x100)]
        pairs = [(b, u) for b, u in pairs if u is not None]
        with open(os.path.join(folder, name + ".uni"), "w", newline="\n") as out:
            out.write("# ISO 8859-%d, bytes 0x80-0xFF (from iconv)\n" % part)
            out.write("%d\n" % len(pairs))
            for b, u in pairs:
                out.write("%02X %04X\n" % (b, u))


if __name__ == "__main__":
    main()
