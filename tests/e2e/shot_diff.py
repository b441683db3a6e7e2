"""Tells how much of a screenshot differs from another of the same window.

Usage: shot_diff.py A.ppm B.ppm
Prints the share of pixels (0 to 1) whose colour differs; exit status 2 when the sizes differ.
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixel_probe import load_ppm  # noqa: E402

aw, ah, a = load_ppm(sys.argv[1])
bw, bh, b = load_ppm(sys.argv[2])
if (aw, ah) != (bw, bh):
    print(f"sizes differ: {aw}x{ah} and {bw}x{bh}")
    sys.exit(2)
differing = sum(1 for i in range(0, aw * ah * 3, 3) if a[i:i + 3] != b[i:i + 3])
print(f"{differing / (aw * ah):.4f}")
