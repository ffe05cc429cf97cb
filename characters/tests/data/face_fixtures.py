#!/usr/bin/env python3
"""Writes the face-system fixture packages, independently of the program, with the
packed-file tests' own writer: face information records (type 0x46414345, instance 1,
stored under the package's local group 0xFFFFFFFF) of an unused word, region pairs (four
strings each) and limit records (age, gender, two strings, two floats); strings in the
record stream's counted form (a 32-bit length, then the characters).

    faceinfo.package        two pairs, three limits (the second for a key already given)
    faceinfo_other.package  one other pair: a reader that reads it after the first is wrong
    faceinfo_empty.package  no face information record, only an unrelated one
    faceneutral_game.package  a neutral face for age flag 0x08 and gender flag 1: the
                            catalog item (an XML property set naming its shape through its
                            key list, the part fixtures' writer), the shape ("_shpe", levels
                            0 and 1 by the names of two "_gmnd" records), the two geometry
                            nodes under their names' keys (the geometry tests' writer; keys by
                            the scene-graph tests' name hasher), both referring to one "_gmdc"
                            face container of two triangles sharing an edge (the scene-graph
                            tests' writer)

    face_fixtures.py [folder]
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "resdb", "tests"))
sys.path.insert(0, os.path.join(ROOT, "properties", "tests", "data"))
sys.path.insert(0, os.path.join(ROOT, "catalogs", "tests", "data"))
sys.path.insert(0, os.path.join(ROOT, "scenegraph", "tests"))
sys.path.insert(0, os.path.join(ROOT, "geometry", "tests"))
import catalog_fixtures  # noqa: E402
import noderecord  # noqa: E402
import packedfile  # noqa: E402
import sgnames  # noqa: E402
import sgrecord  # noqa: E402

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


# The neutral face's records: the item with its key list, its shape, two geometry nodes and
# their container.
FACE_NEUTRAL_TYPE, KEY_LIST = 0x6C93B566, 0xAC506764
ITEM = (0x7F00AB03, 0x6002)
MESH_GROUP = 0x1C0532FA
SHAPE_KEY = (0xFC6EB1F7, MESH_GROUP, 0x5B000002)
# The shape names its levels, as the game's shapes do: each node lies under its name's key.
NODE_NAMES = ["face0_gmnd", "face1_gmnd"]
CONTAINER_KEY = (sgrecord.GMDC_TAG, MESH_GROUP, 0x5B000007)
NODE_VERSION, CONTAINER_VERSION, SHAPE_VERSION = 12, 4, 8


def neutral_face_records():
    item = catalog_fixtures.body("xml", [("version", "AnyUint32", 2), ("age", "AnyUint32", 0x08),
                                         ("gender", "AnyUint32", 1), ("shapekeyidx", "AnyUint32", 0)])
    keys = struct.pack("<III", 0xDEADBEEF, 2, 1) + struct.pack("<4I", *SHAPE_KEY, 0)
    levels = [("list", "0,1")] + [("name", "%d:%s" % (level, name)) for level, name in enumerate(NODE_NAMES)]
    records = [((FACE_NEUTRAL_TYPE,) + ITEM + (0,), item, None), ((KEY_LIST,) + ITEM + (0,), keys, None),
               (SHAPE_KEY + (0,), sgrecord.shape_record("face_shpe", SHAPE_VERSION, levels), None)]
    for name in NODE_NAMES:
        group, instance, high, kind = sgnames.key(name.encode("ascii"))
        node = noderecord.record(NODE_VERSION, name, [], CONTAINER_KEY[1:] + (0,), False, "")
        records.append(((kind, group, instance, high), node, None))
    container = sgrecord.graph_record(sgrecord.GMDC_TAG, sgrecord.face_gmdc_block("face_gmdc", CONTAINER_VERSION))
    records.append((CONTAINER_KEY + (0,), container, None))
    return records


PACKAGES = {
    "faceinfo": [(FACE_INFO, face_info(
        [("nose", "chin", "noseUp", "chinDown"), ("brow", "eyes", "brow", "eyes")],
        [(3, 1, "nose", "chin", -0.5, 0.25), (3, 1, "nose", "chin", -2.0, 2.0), (0, 0, "brow", "eyes", -1.0, 0.5)]),
        None)],
    "faceinfo_other": [(FACE_INFO, face_info([("ear", "jaw", "ear", "jaw")], []), None)],
    "faceinfo_empty": [((0x12345678, 0xFFFFFFFF, 1, 0), b"unrelated", None)],
    "faceneutral_game": neutral_face_records(),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    for name, records in PACKAGES.items():
        packedfile.write_package(os.path.join(folder, name + ".package"), records)


if __name__ == "__main__":
    main()
