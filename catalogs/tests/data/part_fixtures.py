#!/usr/bin/env python3
"""Writes the character-part fixture packages, independently of the program: one package
per part kind, each holding the item's record (a property set in binary or XML form,
written by the property-set tests' own writer) and its companion key list (type
0xAC506764, same group and instance), inside a packed file (the packed-file tests' own
writer). Beside them, part_expected.txt holds what a reader must find: every field with
the value the record gives it (life stages after the version-1 rules, products after the
creator rule, keys taken through the key list or named directly) or the default of the
kind's table (package, field, value; floats printed with "%g", keys as
"type:group:instance" in eight hex digits).

The skin record names its shape's group as the package itself: 0x7F000000 | the CRC-24
(crcmod) of the package's lower-cased base name; a reader given the package's segment
takes the segment's own group instead (MAPPER_GROUP in the tests).

    part_fixtures.py [folder]
"""
import os
import struct
import sys

import crcmod

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "properties", "tests", "data"))
sys.path.insert(0, os.path.join(ROOT, "resdb", "tests"))
sys.path.insert(0, HERE)
import catalog_fixtures  # noqa: E402
import packedfile  # noqa: E402

U, F, T = "AnyUint32", "AnyFloat32", "AnyString"
GROUP, INSTANCE = 0x7F00AB02, 0x6001
KEY_LIST = 0xAC506764
MAPPER_GROUP = 0x12345678
crc24 = crcmod.mkCrcFun(0x1864CFB, initCrc=0xB704CE, rev=False, xorOut=0)

NULL = "00000000-0000-0000-0000-000000000000"
CREATOR = "00000001-0000-0000-0000-000000000000"
FAMILY = "{6b1c2d3e-4f50-6172-8394-a5b6c7d8e9fa}"
TONE = "00000002-0000-0000-0000-000000000000"
ZERO_KEY = (0, 0, 0)

# The key lists of the packages: the textures, meshes and materials the items use.
KEYS = [(0x1C4A276C, 0x1C0532FA, 0x5B000001), (0xFC6EB1F7, 0x1C0532FA, 0x5B000002),
        (0x49596978, 0x1C0532FA, 0x5B000003), (0xE519C933, 0x1C0532FA, 0x5B000004),
        (0x7BA3838C, 0x1C0532FA, 0x5B000005)]

COMMON = [("type", 0), ("name", ""), ("version", 2), ("product", -1), ("creator", NULL), ("age", 0),
          ("gender", 0), ("species", 0), ("flags", 0), ("genetic", 0.0)]
KINDS = {
    "skin": (1, 0xEBCF3E27, [("family", NULL), ("skintone", NULL), ("hairtone", NULL), ("outfit", 0),
                             ("category", 0), ("shoe", 0), ("fitness", 0), ("resource", ZERO_KEY),
                             ("shape", ZERO_KEY), ("overrides", "")]),
    "skintone": (2, 0x4C158081, [("family", NULL), ("preview", "")]),
    "hairtone": (3, 0x8C1580B5, [("family", NULL), ("proxy", None), ("preview", "")]),
    "textureoverlay": (4, 0x2C1FD8A1, [("subtype", 0), ("family", NULL), ("layer", 0), ("bin", 0),
                                       ("skintone", NULL), ("hairtone", NULL), ("material", ZERO_KEY),
                                       ("outfit", 0), ("category", 0)]),
    "meshoverlay": (5, 0x0C1FE246, [("subtype", 0), ("family", NULL), ("bin", 0), ("skintone", NULL),
                                    ("hairtone", NULL), ("category", 0), ("resource", ZERO_KEY),
                                    ("shape", ZERO_KEY), ("maskresource", ZERO_KEY), ("maskshape", ZERO_KEY),
                                    ("overrides", "")]),
    "faceneutral": (6, 0x6C93B566, [("shape", ZERO_KEY)]),
    "faceregion": (7, 0x8C93BF6C, [("shape", ZERO_KEY), ("family", NULL)]),
    "facearchetype": (8, 0x8C93E35C, [("shape", ZERO_KEY), ("family", NULL)]),
    "facemodifier": (9, 0x0C93E3DE, [("shape", ZERO_KEY), ("family", NULL), ("images", ""), ("groupindex", 0),
                                     ("compareage", 0), ("comparegender", 0), ("positivescale", 1.0),
                                     ("negativescale", 1.0), ("positivelimit", 1.5), ("negativelimit", -1.5)]),
}


def local_group(package):
    return 0x7F000000 | crc24(package.lower().encode("ascii"))


def triple(prefix, key):
    return [(prefix + "restypeid", U, key[0]), (prefix + "groupid", U, key[1]), (prefix + "id", U, key[2])]


# package -> (form, properties, derived expectations: what the Parts' rules make of them)
PARTS = {
    # Version 1 (no "version"), player-made, first outfit for teens: young adults too; the
    # creator makes the product 0; keys named directly, the shape's group naming the package.
    "skin": ("binary", [
        ("name", T, "Striped shirt"), ("product", U, 5), ("age", U, 0x08), ("gender", U, 2),
        ("creator", T, CREATOR), ("outfit", U, 0x01), ("category", U, 0x81), ("fitness", U, 2),
        ("family", T, FAMILY), ("skintone", T, TONE)]
        + triple("resource", KEYS[3]) + triple("shape", (KEYS[1][0], local_group("skin"), KEYS[1][2]))
        + [("numoverrides", U, 1), ("override0shape", U, 4), ("override0subset", T, "body")]
        + triple("override0resource", KEYS[4]),
        {"version": 1, "age": 0x48, "product": 0, "resource": KEYS[3],
         "shape": (KEYS[1][0], MAPPER_GROUP, KEYS[1][2]), "overrides": "4/body/%s;" % "%08x:%08x:%08x" % KEYS[4]}),
    "skintone": ("xml", [
        ("version", U, 2), ("name", T, "Olive"), ("product", U, 7), ("age", U, 0x0C), ("gender", U, 3),
        ("species", U, 1), ("family", T, FAMILY), ("preview", T, "olive_preview_txtr")], {}),
    "hairtone": ("binary", [
        ("version", U, 2), ("name", T, "Auburn"), ("age", U, 0x7F), ("family", T, FAMILY), ("flags", U, 2)],
        {"proxy": FAMILY}),
    # Version 1 teen overlay: young adults too, whoever made it; the index beats the triple.
    "textureoverlay": ("xml", [
        ("name", T, "Freckles"), ("age", U, 0x08), ("subtype", U, 3), ("layer", U, 2), ("bin", U, 6),
        ("materialkeyidx", U, 2)] + triple("material", KEYS[0]),
        {"version": 1, "age": 0x48, "material": KEYS[2]}),
    # Four keys through the list; the second override's index lies outside it.
    "meshoverlay": ("binary", [
        ("version", U, 2), ("name", T, "Round glasses"), ("age", U, 0x3C), ("subtype", U, 5),
        ("category", U, 0x7FF), ("resourcekeyidx", U, 3), ("shapekeyidx", U, 1), ("maskresourcekeyidx", U, 4),
        ("maskshapekeyidx", U, 0), ("numoverrides", U, 2), ("override0shape", U, 1),
        ("override0subset", T, "lens"), ("override0resourcekeyidx", U, 2), ("override1shape", U, 2),
        ("override1subset", T, "frame"), ("override1resourcekeyidx", U, 5)],
        {"resource": KEYS[3], "shape": KEYS[1], "maskresource": KEYS[4], "maskshape": KEYS[0],
         "overrides": "1/lens/%08x:%08x:%08x;2/frame/00000000:00000000:00000000;" % KEYS[2]}),
    "faceneutral": ("xml", [("version", U, 2), ("age", U, 0x20), ("gender", U, 1), ("shapekeyidx", U, 1)],
                    {"shape": KEYS[1]}),
    "faceregion": ("binary", [("version", U, 2), ("name", T, "Nose"), ("shapekeyidx", U, 4),
                              ("family", T, FAMILY)], {"shape": KEYS[4]}),
    "facearchetype": ("xml", [("version", U, 2), ("name", T, "Elf"), ("shapekeyidx", U, 5),
                              ("family", T, FAMILY)], {}),
    # Version 1 teens: 0x0C names both teen stages, so young adults too; images 0, 0, 9.
    "facemodifier": ("binary", [
        ("name", T, "Nose width"), ("age", U, 0x0C), ("shapekeyidx", U, 1), ("numimages", U, 3),
        ("image2id", U, 9), ("groupindex", U, 4), ("positivescale", F, 2.5), ("negativelimit", F, -0.75)],
        {"version": 1, "age": 0x4C, "shape": KEYS[1], "images": "0;0;9;"}),
}


def key_list(keys):
    """Versioned key list: 0xDEADBEEF, version 2, count, four words per key."""
    return struct.pack("<III", 0xDEADBEEF, 2, len(keys)) + b"".join(struct.pack("<4I", *k, 0) for k in keys)


def text(value):
    if isinstance(value, tuple):
        return "%08x:%08x:%08x" % value
    return catalog_fixtures.text(value)


def expectation(name, properties, derived):
    code, _, kind_fields = KINDS[name]
    given = {k.lower(): v for k, _, v in properties}
    fields = []
    for field, default in COMMON + kind_fields:
        if field == "type":
            value = code
        elif field in derived:
            value = derived[field]
        elif field in ("creator", "family", "skintone", "hairtone", "proxy") and field in given:
            value = catalog_fixtures.guid_text(given[field])
        else:
            value = given.get(field, default)
        if field in ("family", "proxy") and isinstance(value, str) and "{" in value:
            value = catalog_fixtures.guid_text(value)
        fields.append((field, value))
    return fields


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    lines = []
    keys = key_list(KEYS)
    for name, (form, properties, derived) in PARTS.items():
        _, rtype, _ = KINDS[name]
        packedfile.write_package(os.path.join(folder, name + ".package"), [
            ((rtype, GROUP, INSTANCE, 0), catalog_fixtures.body(form, properties), None),
            ((KEY_LIST, GROUP, INSTANCE, 0), keys, None)])
        lines += ["part-%s\t%s\t%s" % (name, f, text(v)) for f, v in expectation(name, properties, derived)]
    with open(os.path.join(folder, "part_expected.txt"), "w", encoding="utf-8") as out:
        out.writelines(line + "\n" for line in lines)


if __name__ == "__main__":
    main()
