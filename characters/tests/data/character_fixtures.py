#!/usr/bin/env python3
"""Writes the character-description fixture packages, independently of the program: the
description's record (a property set, binary or XML form, written by the property-set
tests' own writer) and, for the newer one, its companion key list (type 0xAC506764, same
group and instance), inside a packed file (the packed-file tests' own writer). Beside
them, expected.txt holds what a reader must find (package, field, value): the fields
the record gives, the defaults of the description's table for the rest, the product
after the creator rule and every list with its keys ("listkey:type.group.instance,...").

    character_fixtures.py [folder]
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

U, F, T = "AnyUint32", "AnyFloat32", "AnyString"
CHARACTER, KEY_LIST = 0xAC598EAC, 0xAC506764
GROUP, INSTANCE = 0x7F00AB03, 0x7001
NULL = "00000000-0000-0000-0000-000000000000"
SKIN = "00000002-0000-0000-0000-000000000000"
HAIR = "{c0ffee00-1111-2222-3333-444455556666}"
CREATOR = "00000abc-0000-0000-0000-000000000001"
KEYS = [(0xE519C933, 0x1C0532FA, 0x6B000001), (0xEBCF3E27, 0x7F00AB03, 0x6B000002),
        (0xEBCF3E27, 0x7F00AB03, 0x6B000003), (0x2C1FD8A1, 0x7F00AB03, 0x6B000004)]

DEFAULTS = [("product", 0xFFFF), ("age", 0), ("gender", 0), ("species", 0), ("stretch", 1.0), ("fitness", 0),
            ("validparts", 0xFFFF), ("activecat", 1), ("skincolor", NULL), ("haircolor", NULL), ("eyecolor", NULL),
            ("skeleton", (0, 0, 0)), ("creator", NULL), ("lists", "")]

# package -> (form, key list or None, properties, derived expectations)
CHARACTERS = {
    # A game character: its product as stored (no creator), lists through the key list.
    "character": ("binary", KEYS, [
        ("product", U, 2), ("age", U, 0x04), ("gender", U, 1), ("species", U, 1), ("stretch", F, 0.9375),
        ("skincolor", T, SKIN), ("haircolor", T, HAIR), ("eyecolor", T, NULL), ("skeletonkeyidx", U, 0),
        ("fitness", U, 1), ("validparts", U, 255), ("activecat", U, 0x81), ("listcnt", U, 2),
        ("ls0", T, "2"), ("lk0", T, str(0x00010002)), ("le0_0", U, 1), ("le0_1", U, 2),
        ("ls1", T, "1"), ("lk1", T, str(0x00800004)), ("le1_0", U, 3), ("creatorid", T, NULL)],
        {"validparts": 0xFFFF, "skeleton": KEYS[0],
         "lists": "65538:%s,%s;8388612:%s;" % tuple(".".join("%08x" % w for w in k) for k in KEYS[1:])}),
    # An older player-made one: keys named directly, the creator settles the product at 0.
    "oldcharacter": ("xml", None, [
        ("creatorid", T, CREATOR), ("product", U, 9), ("age", U, 0x20), ("gender", U, 2),
        ("skeltype", U, 0xE519C933), ("skelgroup", U, 0x1C0532FA), ("skelinst", U, 0x77),
        ("listcnt", U, 1), ("ls0", T, "2"), ("lk0", T, "65537"),
        ("le0_0", T, "1c4a276c:7f000001:12ab"), ("le0_1", T, "12ab")],
        {"product": 0, "skeleton": (0xE519C933, 0x1C0532FA, 0x77), "creator": CREATOR,
         "lists": "65537:1c4a276c.7f000001.000012ab,00000000.00000000.000012ab;"}),
}


def key_list(keys):
    return struct.pack("<III", 0xDEADBEEF, 2, len(keys)) + b"".join(struct.pack("<4I", *k, 0) for k in keys)


def text(value):
    if isinstance(value, tuple):
        return "%08x:%08x:%08x" % value
    if isinstance(value, str) and "{" in value:
        return catalog_fixtures.guid_text(value)
    return catalog_fixtures.text(value)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    lines = []
    for name, (form, keys, properties, derived) in CHARACTERS.items():
        records = [((CHARACTER, GROUP, INSTANCE, 0), catalog_fixtures.body(form, properties), None)]
        if keys:
            records.append(((KEY_LIST, GROUP, INSTANCE, 0), key_list(keys), None))
        packedfile.write_package(os.path.join(folder, name + ".package"), records)
        given = {k: v for k, _, v in properties}
        for field, default in DEFAULTS:
            value = derived.get(field, given.get(field, default))
            lines.append("%s\t%s\t%s" % (name, field, text(value)))
    with open(os.path.join(folder, "expected.txt"), "w", encoding="utf-8") as out:
        out.writelines(line + "\n" for line in lines)


if __name__ == "__main__":
    main()
