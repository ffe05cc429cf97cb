#!/usr/bin/env python3
"""Writes the catalog fixture packages, independently of the program: one package per
pattern item class and one of model materials, each record a property set (binary or
XML form, written by the property-set tests' own writer) inside a packed file (written
by the packed-file tests' own writer). Beside them, expected.txt holds what a reader must
find in the first record of each package: every field with the value a record gives it,
or the default the item's table names when the record lacks the key
(package, field, value; floats printed with "%g").

    catalog_fixtures.py [folder]
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "properties", "tests", "data"))
sys.path.insert(0, os.path.join(ROOT, "resdb", "tests"))
import packedfile  # noqa: E402
import property_sets  # noqa: E402

U, S, F, B, T = "AnyUint32", "AnySint32", "AnyFloat32", "AnyBoolean", "AnyString"
GROUP = 0x7F00AB01

# Fields every pattern shows, with the value an item has when its record lacks the key
# (after construction; Read's own defaults for absent keys are the same here).
PATTERN_DEFAULTS = [("kind", None), ("name", ""), ("description", ""), ("guid", 0), ("cost", 0),
                    ("version", 0), ("deprecated", 0), ("nicenessmultiplier", 1.0), ("crapscore", 0.0)]
KIND_DEFAULTS = {
    "floorwall": [("material", ""), ("subsort", ""), ("surfacetype", ""), ("filename", ""),
                  ("showincatalog", 1), ("brightness", 0), ("routingcost", 0.0)],
    "roof": [("texturetop", ""), ("texturetopbump", ""), ("textureunder", ""), ("textureedges", ""),
             ("texturetrim", ""), ("mayusebump", 1)],
    "fence": [("rail", ""), ("diagrail", ""), ("post", ""), ("showincatalog", 1), ("maywalkover", 0),
              ("posttilespacing", 1), ("height", 0.0)],
    "canh": [("modelname", ""), ("sort", ""), ("placementsurface", 0), ("allowedinlot", 0),
             ("allowedonroad", 0), ("removeonlotplop", 0), ("showincatalog", 1), ("thumbnailgroupid", 0),
             ("thumbnailinstanceid", 0)],
    "terrainpaint": [("texturetname", ""), ("soundsuffix", ""), ("showincatalog", 1), ("brushwidth", 3)],
}
KIND_OF_WORD = {"floor": 1, "wall": 2, "roof": 3, "fence": 4, "canh": 5, "terrainPaint": 6}
CONSTRUCTED_KIND = {"floorwall": 0, "roof": 3, "fence": 4, "canh": 5, "terrainpaint": 6}

# package name -> (resource type, form, properties of its record)
PATTERNS = {
    "floorwall": (0xCCA8E925, "binary", [
        ("type", T, "wall"), ("name", T, "Brick wall"), ("description", T, "Red bricks, slightly worn"),
        ("cost", U, 12), ("version", U, 2), ("material", T, "wall_brick"), ("surfacetype", T, "stone"),
        ("brightness", U, 3), ("showincatalog", U, 0)]),
    "roof": (0xACA8EA06, "xml", [
        ("type", T, "roof"), ("name", T, "Slate roof"), ("guid", U, 0x1234ABCD), ("nicenessmultiplier", F, 1.5),
        ("texturetop", T, "roof_slate_top"), ("textureedges", T, "roof_slate_edge"), ("mayusebump", U, 0)]),
    "fence": (0x2CB230B8, "binary", [
        ("type", T, "fence"), ("name", T, "Picket fence"), ("description", T, "White pickets"),
        ("cost", U, 35), ("height", F, 1.25), ("post", T, "picket_post"), ("rail", T, "picket_rail"),
        ("deprecated", U, 1), ("crapscore", F, 0.5)]),
    # The game's writer stores "placementsurface"; readers ask for "placementSurface".
    "canh": (0x6D619378, "xml", [
        ("type", T, "canh"), ("name", T, "Garden gnome"), ("modelname", T, "gnome_cres"), ("sort", T, "garden"),
        ("placementsurface", U, 2), ("allowedinlot", U, 1), ("thumbnailgroupid", U, 0x7F001122)]),
    "terrainpaint": (0x4DCADB7E, "binary", [
        ("type", T, "terrainPaint"), ("name", T, "Gravel"), ("texturetname", T, "terrain_gravel"),
        ("soundsuffix", T, "gravel"), ("brushwidth", U, 5)]),
}

MATERIAL_TYPE = 0x4C697E5A
MATERIAL_DEFAULTS = [("kind", 1), ("name", ""), ("flags", 0), ("creator", "00000000-0000-0000-0000-000000000000"),
                     ("objectguid", 0), ("modelname", ""), ("subsetname", ""), ("defaultmaterial", 0),
                     ("materialstateflags", 0), ("objectstateindex", -1),
                     ("family", "00000000-0000-0000-0000-000000000000")]
# Model materials: two subsets of one chair, one table material without optional keys.
MATERIALS = [
    (0x1001, "binary", [
        ("type", T, "modelMaterial"), ("flags", U, 4), ("name", T, "chair_wood_oak"),
        ("creator", T, "00000001-0000-0000-0000-000000000000"), ("objectGUID", U, 0x2C5A7710),
        ("modelName", T, "Chair_cres"), ("objectStateIndex", S, 2), ("subsetName", T, "seat"),
        ("family", T, "{8d3e51a0-77b2-4c1f-9e0a-1b2c3d4e5f60}"), ("defaultMaterial", B, True)]),
    (0x1002, "xml", [
        ("type", T, "modelMaterial"), ("name", T, "chair_wood_oak"), ("objectGUID", U, 0x2C5A7710),
        ("modelName", T, "chair"), ("subsetName", T, "legs")]),
    (0x1003, "binary", [
        ("type", T, "modelMaterial"), ("name", T, "table_marble"), ("objectGUID", U, 0x2C5A7720),
        ("modelName", T, "table_cres"), ("subsetName", T, "top"), ("materialStateFlags", U, 0x10)]),
]


def body(form, properties):
    if form == "binary":
        return property_sets.binary(property_sets.STRING_TAG, properties, property_sets.counted)
    return property_sets.xml("cKRPropertySetString", properties, lambda k: k)


def text(value):
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, float):
        return "%g" % value
    return str(value)


def guid_text(value):
    words = value.replace("-", "").replace("{", "").replace("}", "")
    w = [int(words[i:i + 8], 16) for i in range(0, 32, 8)]
    return "%08x-%04x-%04x-%04x-%04x%08x" % (w[0], w[1] >> 16, w[1] & 0xFFFF, w[2] >> 16, w[2] & 0xFFFF, w[3])


def pattern_expectation(name, properties):
    given = {k.lower(): v for k, _, v in properties}
    fields = []
    for field, default in PATTERN_DEFAULTS + KIND_DEFAULTS[name]:
        if field == "kind":
            value = KIND_OF_WORD.get(given.get("type"), CONSTRUCTED_KIND[name])
        else:
            value = given.get(field, default)
        fields.append((field, value))
    return fields


def material_expectation(properties):
    given = {k.lower(): v for k, _, v in properties}
    fields = []
    for field, default in MATERIAL_DEFAULTS:
        value = given.get(field, default) if field != "kind" else default
        if field in ("creator", "family"):
            value = guid_text(value)
        fields.append((field, value))
    return fields


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    lines = []
    for name, (rtype, form, properties) in PATTERNS.items():
        record = body(form, properties)
        packedfile.write_package(os.path.join(folder, name + ".package"),
                                 [((rtype, GROUP, 0x5001, 0), record, None)])
        lines += ["%s\t%s\t%s" % (name, f, text(v)) for f, v in pattern_expectation(name, properties)]
    records = [((MATERIAL_TYPE, GROUP, instance, 0), body(form, props), None) for instance, form, props in MATERIALS]
    packedfile.write_package(os.path.join(folder, "materials.package"), records)
    lines += ["materials\t%s\t%s" % (f, text(v)) for f, v in material_expectation(MATERIALS[0][2])]
    with open(os.path.join(folder, "expected.txt"), "w", encoding="utf-8") as out:
        out.writelines(line + "\n" for line in lines)


if __name__ == "__main__":
    main()
