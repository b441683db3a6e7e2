"""Finds a picture in a screenshot: the source must appear pixel for pixel somewhere near the top
left, each channel within the rounding of a colour register's percentages.

Usage: sixel_probe.py SOURCE.ppm SHOT.ppm MASK
MASK: what the encoder kept of each channel (255, or 248 for five bits). Exit status 0 when found.
"""
import sys


def load_ppm(path):
    data = open(path, "rb").read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    return int(fields[1]), int(fields[2]), data[i + 1:]


sw, sh, src = load_ppm(sys.argv[1])
w, h, shot = load_ppm(sys.argv[2])
mask = int(sys.argv[3])


def near(got, want):
    return -2 <= want - got <= 4


def matches(ox, oy):
    for y in range(sh):
        for x in range(sw):
            s = (y * sw + x) * 3
            p = ((oy + y) * w + ox + x) * 3
            for k in range(3):
                if not near(shot[p + k], src[s + k] & mask):
                    return False
    return True


for oy in range(0, min(120, h - sh)):
    for ox in range(0, min(60, w - sw)):
        if matches(ox, oy):
            print(f"picture found at {ox},{oy}")
            sys.exit(0)
print("picture not found")
sys.exit(1)
