#!/usr/bin/env python3
"""Writes the block of a small indexed mesh as a given record version writes it, an
encoder independent of the program's, for the reading tests:

    meshrecord.py <version> [bad=<rule>]

prints the block (class header first) in hex. The mesh: three positions, two bones
(bone 0 weighs position 1 with 0.5, bone 1 position 2 with exactly 1.0e-4), two face groups
with masks 0 (the first uses positions 0-2 in one triangle, the second position 0 only),
one range over the triangle, the group name "front". Versions below 9 store bone rotations as
a flag word and a row-major 3x3 matrix: bone 0 the identity, bone 1 a quarter turn about z.
Rules make the block damaged: count, influence, corner, range, surface, name; highmask
sets the bits above the ten of the first face group's mask (and bits 0 and 9); morph
adds a morph target moving position 2.
"""
import math
import os
import struct
import sys

# The record format's own pieces (varint lengths, strings, class headers) come from the
# scene graph's encoder.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scenegraph", "tests"))
from sgrecord import header, string  # noqa: E402


def words(fmt, values):
    return struct.pack("<I", len(values)) + b"".join(struct.pack(fmt, v) for v in values)


def block(version, bad=""):
    out = header("cIndexedMeshBuilder", 0x9BFFC10D, version) + header("cGeometryBuilder", 0, 3)
    positions = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    out += struct.pack("<I", 0x7FFFFFFF if bad == "count" else len(positions))
    out += b"".join(struct.pack("<3f", *p) for p in positions)
    out += struct.pack("<I", 0)            # normals
    out += struct.pack("<4I", 0, 0, 0, 0)  # texture sets
    out += struct.pack("<2I", 0, 0)        # colour sets
    out += struct.pack("<I", 0)            # tuples
    out += struct.pack("<I", 2)            # bones
    influences = [([3 if bad == "influence" else 1], [0.5]), ([2], [1.0e-4])]
    for indices, weights in influences:
        out += words("<I", indices) + b"".join(struct.pack("<f", w) for w in weights)
    half = math.sqrt(0.5)
    bones = [((0, 0, 0, 1), (1, 0, 0, 0, 1, 0, 0, 0, 1), (1, 2, 3)),
             ((0, 0, half, half), (0, -1, 0, 1, 0, 0, 0, 0, 1), (0, 0, 0))]
    for quaternion, matrix, translation in bones:
        if version >= 9:
            out += struct.pack("<4f", *quaternion)
        else:
            out += struct.pack("<I", 7) + struct.pack("<9f", *matrix)
        out += struct.pack("<3f", *translation)
    if bad == "morph":  # not damage: one morph target moving position 2
        out += struct.pack("<I", 1) + string("Body") + string("smile")
        out += words("<I", [2]) + struct.pack("<3f", 0, 0, 0.5) + words("<I", [])
    else:
        out += struct.pack("<I", 0)  # morph targets
    groups = [(0xFFFFFE01 if bad == "highmask" else 0, [0, 1, 2], [5] if bad == "surface" else [], [], [0, 1, 3 if bad == "corner" else 2]),
              (0, [0], [], [], [])]
    out += struct.pack("<I", len(groups))
    for mask, positions_, surface, material, corners in groups:
        out += struct.pack("<I", mask) + words("<I", positions_) + words("<I", surface)
        out += words("<I", material) + words("<I", corners)
    out += struct.pack("<I", 1) + struct.pack("<4i", 1 if bad == "name" else 0, 0, 0, 4 if bad == "range" else 3)
    out += struct.pack("<I", 1) + string("front")
    return out


if __name__ == "__main__":
    rule = ""
    for argument in sys.argv[2:]:
        if argument.startswith("bad="):
            rule = argument[4:]
    sys.stdout.write(block(int(sys.argv[1]), rule).hex())
