#!/usr/bin/env python3
"""Compares a picture with its reviewed reference: the sizes must be equal, and at most
BOUND pixels may differ by more than TOLERANCE in any channel.

    compare_png.py <picture.png> <reference.png> [--tolerance N] [--bound N]

Exit code 0 when they match, 1 when they do not (the count and the first differing pixel
are printed), 2 on a usage or reading error."""
import argparse
import sys

from PIL import Image


def differing_pixels(ours, reference, tolerance):
    """How many pixels of two RGB pictures of one size differ by more than the tolerance in
    any channel, and the first of them as (x, y, ours, reference) or None."""
    differing, first = 0, None
    width = ours.size[0]
    for index, (a, b) in enumerate(zip(ours.getdata(), reference.getdata())):
        if max(abs(x - y) for x, y in zip(a, b)) > tolerance:
            differing += 1
            if first is None:
                first = (index % width, index // width, a, b)
    return differing, first


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("picture")
    parser.add_argument("reference")
    parser.add_argument("--tolerance", type=int, default=2)
    parser.add_argument("--bound", type=int, default=0)
    args = parser.parse_args()
    try:
        ours = Image.open(args.picture).convert("RGB")
        reference = Image.open(args.reference).convert("RGB")
    except OSError as error:
        print(f"compare_png: {error}")
        return 2
    if ours.size != reference.size:
        print(f"compare_png: size {ours.size} differs from the reference's {reference.size}")
        return 1
    differing, first = differing_pixels(ours, reference, args.tolerance)
    print(f"compare_png: {differing} pixels differ by more than {args.tolerance} (bound {args.bound})")
    if first:
        print(f"compare_png: first at {first[0]},{first[1]}: {first[2]} against {first[3]}")
    return 0 if differing <= args.bound else 1


if __name__ == "__main__":
    sys.exit(main())
