#!/usr/bin/env python3
"""Finds a widget on a screenshot by its colour.

  find_colour.py SCREENSHOT.ppm RRGGBB [MIN_ROW_PIXELS]

Prints "x y", the centre of the area filled with exactly that colour, and exits 0; exits 1
when there is none. The area is made of the rows that hold at least MIN_ROW_PIXELS (default
100) pixels of the colour, so that a stray pixel of the same colour (anti-aliased text, say)
does not count. The screenshot is an 8-bit binary PPM (P6), as ImageMagick's
`import -depth 8 ... ppm:FILE` writes it.
"""

import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position) + 1
            continue
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("not an 8-bit binary PPM: " + path)
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[position + 1:]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    width, height, pixels = read_ppm(sys.argv[1])
    colour = bytes.fromhex(sys.argv[2])
    minimum = int(sys.argv[3]) if len(sys.argv) == 4 else 100
    xs, ys = [], []
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        matching = [x for x in range(width) if row[x * 3:x * 3 + 3] == colour]
        if len(matching) >= minimum:
            xs += [matching[0], matching[-1]]
            ys.append(y)
    if not ys:
        sys.exit(1)
    print((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)


if __name__ == "__main__":
    main()
