#!/usr/bin/env python3
"""Writes the bins fixture package, independently of the program: collections (type
0x6C4F359D) and bin-catalog entries (type 0x0C560F39) as property sets (the property-set
tests' own writer), each with its companion key list (type 0xAC506764, same group and
instance) where it refers to keys by index, inside a packed file (the packed-file tests'
own writer). One collection record is damaged on purpose. Beside it, bins_expected.txt
lists the clothing entries (their instances) in the order a reader serves them: all
products unknown, so the collections' sort indices rank their entries, each collection's
entries by ascending sort index.

    collection_fixtures.py [folder]
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "properties", "tests", "data"))
sys.path.insert(0, os.path.join(ROOT, "resdb", "tests"))
sys.path.insert(0, os.path.join(ROOT, "catalogs", "tests", "data"))
import catalog_fixtures  # noqa: E402
import packedfile  # noqa: E402

U, T = "AnyUint32", "AnyString"
COLLECTION, ENTRY, KEY_LIST = 0x6C4F359D, 0x0C560F39, 0xAC506764
GROUP = 0x1C4F0001
NULL = "00000000-0000-0000-0000-000000000000"
ICON = (0x856DDBAC, GROUP, 0x9001)
PART = 0xEBCF3E27

# instance -> (kind name, sort index)
COLLECTIONS = {0x100: ("clothing", 2), 0x101: ("clothing", 1), 0x102: ("genetics", 0)}
# instance -> (bin instance, sort index, object instance, triple form)
ENTRIES = {0x200: (0x100, 5, 0x300, False), 0x201: (0x100, 3, 0x301, True), 0x202: (0x101, 9, 0x302, False),
           0x203: (0x101, 4, 0x303, False), 0x204: (0x102, 1, 0x304, False)}


def key_list(keys):
    return struct.pack("<III", 0xDEADBEEF, 2, len(keys)) + b"".join(struct.pack("<4I", *k, 0) for k in keys)


def collection_records(instance, kind, sort_index):
    properties = [("type", T, kind), ("iconidx", U, 0), ("creatorid", T, NULL), ("sortindex", U, sort_index),
                  ("flags", U, 0), ("stringindex", U, 1)]
    return [((COLLECTION, GROUP, instance, 0), catalog_fixtures.body("binary", properties), None),
            ((KEY_LIST, GROUP, instance, 0), key_list([ICON]), None)]


def entry_records(instance, bin_instance, sort_index, object_instance, triple):
    bin_key, object_key = (COLLECTION, GROUP, bin_instance), (PART, GROUP, object_instance)
    properties = [("creatorid", T, NULL), ("sortindex", U, sort_index), ("stringindex", U, 0)]
    if triple:
        for name, key in (("bin", bin_key), ("object", object_key)):
            properties += [(name + "restypeid", U, key[0]), (name + "groupid", U, key[1]), (name + "id", U, key[2])]
        return [((ENTRY, GROUP, instance, 0), catalog_fixtures.body("xml", properties), None)]
    properties = [("iconidx", U, 0), ("binidx", U, 1), ("objectidx", U, 2)] + properties
    return [((ENTRY, GROUP, instance, 0), catalog_fixtures.body("binary", properties), None),
            ((KEY_LIST, GROUP, instance, 0), key_list([ICON, bin_key, object_key]), None)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    records = []
    for instance, (kind, sort_index) in COLLECTIONS.items():
        records += collection_records(instance, kind, sort_index)
    records.append(((COLLECTION, GROUP, 0x1FF, 0), b"\x07damaged", None))
    for instance, (bin_instance, sort_index, object_instance, triple) in ENTRIES.items():
        records += entry_records(instance, bin_instance, sort_index, object_instance, triple)
    packedfile.write_package(os.path.join(folder, "bins.package"), records)
    clothing = [i for i, (b, _, _, _) in ENTRIES.items() if COLLECTIONS[b][0] == "clothing"]
    order = sorted(clothing, key=lambda i: (COLLECTIONS[ENTRIES[i][0]][1], ENTRIES[i][0], ENTRIES[i][1]))
    with open(os.path.join(folder, "bins_expected.txt"), "w", encoding="utf-8") as out:
        out.write(" ".join("%x" % i for i in order) + "\n")


if __name__ == "__main__":
    main()
