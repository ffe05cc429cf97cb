#!/usr/bin/env python3
"""Writes the face-system fixture packages, independently of the program, with the
packed-file tests' own writer: face information records (type 0x46414345, instance 1,
stored under the package's local group 0xFFFFFFFF) of an unused word, region pairs (four
strings each) and limit records (age, gender, two strings, two floats); strings in the
record stream's counted form (a 32-bit length, then the characters).

    faceinfo.package        two pairs, three limits (the second for a key already given)
    faceinfo_other.package  one other pair: a reader that reads it after the first is wrong
    faceinfo_empty.package  no face information record, only an unrelated one

    face_fixtures.py [folder]
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "resdb", "tests"))
import packedfile  # noqa: E402

FACE_INFO = (0x46414345, 0xFFFFFFFF, 1, 0)


def text(value):
    data = value.encode("ascii")
    return struct.pack("<I", len(data)) + data


def face_info(pairs, limits):
    out = struct.pack("<II", 0, len(pairs))
    for pair in pairs:
        out += b"".join(text(name) for name in pair)
    out += struct.pack("<I", len(limits))
    for age, gender, a, b, low, high in limits:
        out += struct.pack("<II", age, gender) + text(a) + text(b) + struct.pack("<ff", low, high)
    return out


PACKAGES = {
    "faceinfo": [(FACE_INFO, face_info(
        [("nose", "chin", "noseUp", "chinDown"), ("brow", "eyes", "brow", "eyes")],
        [(3, 1, "nose", "chin", -0.5, 0.25), (3, 1, "nose", "chin", -2.0, 2.0), (0, 0, "brow", "eyes", -1.0, 0.5)]),
        None)],
    "faceinfo_other": [(FACE_INFO, face_info([("ear", "jaw", "ear", "jaw")], []), None)],
    "faceinfo_empty": [((0x12345678, 0xFFFFFFFF, 1, 0), b"unrelated", None)],
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    for name, records in PACKAGES.items():
        packedfile.write_package(os.path.join(folder, name + ".package"), records)


if __name__ == "__main__":
    main()
