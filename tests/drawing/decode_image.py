#!/usr/bin/env python3
"""Decodes an image file with Pillow and prints what the drawing tests check.

    decode_image.py FILE [X,Y ...]

First line: "<width> <height> <format>". Then one line "r g b" for every X,Y given (top-left origin).
Exit status 2 when the file cannot be decoded.
"""
import sys

try:
    from PIL import Image
except ImportError:
    print("decode_image: Pillow is missing", file=sys.stderr)
    sys.exit(3)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 1
    try:
        image = Image.open(sys.argv[1])
        image.load()
    except Exception as e:  # any decoder failure is the test's finding
        print("decode_image: %s" % e, file=sys.stderr)
        return 2
    print(image.width, image.height, image.format)
    rgb = image.convert("RGB")
    for spec in sys.argv[2:]:
        x, y = (int(v) for v in spec.split(","))
        print(*rgb.getpixel((x, y)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
