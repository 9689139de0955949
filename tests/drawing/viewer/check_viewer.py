#!/usr/bin/env python3
"""Checks the screenshots the drawing viewer wrote, decoding them with Pillow.

    check_viewer.py builtin FOLDER WIDTH HEIGHT
        the world built in the viewer: red left half, green top right quarter, black bottom right
    check_viewer.py world FOLDER WIDTH HEIGHT
        an authored world: the right size and a picture that is not blank
Exit status 0 when every check passes.
"""
import os
import sys

from PIL import Image, ImageStat

FILES = ("scrn0000.tga", "scrn0000.jpg")


def close(colour, expected, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def check_builtin(image, name, width, height):
    failures = []
    tolerance = 2 if name.endswith(".tga") else 24
    # Points away from the edges between the regions (picture coordinates, y down).
    regions = {
        "red left half": ((255, 0, 0), [(width // 4, height // 2), (4, 4), (width // 2 - 6, height - 5)]),
        "green top right": ((0, 255, 0), [(3 * width // 4, height // 4), (width - 5, 4)]),
        "black bottom right": ((0, 0, 0), [(3 * width // 4, 3 * height // 4), (width - 5, height - 5)]),
    }
    for label, (expected, points) in regions.items():
        for x, y in points:
            got = image.getpixel((x, y))
            if not close(got, expected, tolerance):
                failures.append("%s: %s at (%d, %d) is %s, expected %s" % (name, label, x, y, got, expected))
    return failures


def check_world(image, name):
    failures = []
    colours = image.getcolors(maxcolors=1 << 20)
    distinct = len(colours) if colours else 1 << 20
    spread = ImageStat.Stat(image.convert("L")).stddev[0]
    if distinct < 16 or spread < 4.0:
        failures.append("%s looks blank: %d colours, brightness spread %.2f" % (name, distinct, spread))
    return failures


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("builtin", "world"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, folder = sys.argv[1], sys.argv[2]
    width, height = int(sys.argv[3]), int(sys.argv[4])
    failures = []
    for name in FILES:
        path = os.path.join(folder, name)
        try:
            image = Image.open(path)
            image.load()
        except Exception as e:  # a missing or undecodable file is a failure of the run
            failures.append("%s: %s" % (name, e))
            continue
        if image.size != (width, height):
            failures.append("%s is %dx%d, expected %dx%d" % (name, image.width, image.height, width, height))
            continue
        image = image.convert("RGB")
        if mode == "builtin":
            failures += check_builtin(image, name, width, height)
        else:
            failures += check_world(image, name)
    for f in failures:
        print("check_viewer: " + f, file=sys.stderr)
    if not failures:
        print("check_viewer: %s screenshots %s pass" % (mode, ", ".join(FILES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
