#!/usr/bin/env python3
"""Packs the seeds of the fuzz targets whose input holds more than one record, from the
records of the other targets' corpora and the project's own record encoders:

  pack_seeds.py node       fuzz/corpus/GeometryNodeFuzz: each node record of the node
                           encoder (length, 16 bits) with the container record it names
                           behind it
  pack_seeds.py package    fuzz/corpus/PackageLoadFuzz: small packages holding the records
                           of the record targets' corpora, each under a key of its kind;
                           one whose records name each other (a shape, its level's node and
                           container, its material and texture, a collection showing it,
                           a texture recipe); one of dependency chains, a record depending
                           on itself and a cycle of two

Run with the system's Python (the name keys need crcmod).
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(HERE, "corpus")
for folder in ("resdb/tests", "scenegraph/tests", "geometry/tests"):
    sys.path.insert(0, os.path.join(ROOT, folder))
import noderecord  # noqa: E402
import packedfile  # noqa: E402
import sgnames  # noqa: E402
import sgrecord  # noqa: E402

CONTENT_GROUP = 0x7F000001
GMND, GMDC, TXMT, TXTR, LIFO = 0x7BA3838C, 0xAC4F8687, 0x49596978, 0x1C4A276C, 0xED534136
SHPE, CRES, SCEN, VIEW, MESH = 0xFC6EB1F7, 0xE519C933, 0x25232B11, 0xBCA76DDC, 0x9BFFC10D
RECIPE = 0x6AEDE879
LIGHTS = {"ambient": 0xC9C81B9B, "point": 0xC9C81BA9, "spot": 0xC9C81BAD}
# The container every node seed of the node target names, and the encoder's container.
NODE_CONTAINER = (CONTENT_GROUP, 2, 0)
CONTAINER = sgrecord.graph_record(GMDC, sgrecord.gmdc_block("seed_gmdc", 4, False))

# The node seeds: version, resource name, builders, container named, flag, damage.
NODES = {
    "v3_deformations": (3, "geo_gmnd", ["mesh"], None, False, ""),
    "v4_not_builders": (4, "", ["zero", "gmdc", "mesh"], None, False, ""),
    "v5_unnamed": (5, "", ["mesh"], None, False, ""),
    "v6_named": (6, "geo_gmnd", ["mesh"], NODE_CONTAINER, False, ""),
    "v7_unnamed": (7, "", ["mesh", "compactor"], None, False, ""),
    "v8_bad_count": (8, "geo_gmnd", ["mesh"], None, False, "count"),
    "v8_builders_container": (8, "geo_gmnd", ["mesh", "compactor"], NODE_CONTAINER, False, ""),
    "v9_skipped": (9, "geo_gmnd", [], NODE_CONTAINER, False, ""),
    "v11_padded": (11, "geo_gmnd", [], NODE_CONTAINER, True, ""),
    "v12_container": (12, "geo_gmnd", [], NODE_CONTAINER, True, ""),
}


def node_record(spec):
    record = noderecord.record(*spec)
    return bytes.fromhex(record) if isinstance(record, str) else record


def corpus(target, prefix=""):
    """The seeds of a target's corpus whose names start with prefix, by name."""
    folder = os.path.join(CORPUS, target)
    return [(name, open(os.path.join(folder, name), "rb").read()) for name in sorted(os.listdir(folder))
            if name.startswith(prefix) and not name.startswith(("leak-", "crash-", "oom-", "timeout-"))]


def name_key(name):
    group, instance, high, kind = sgnames.key(name.encode())
    return (kind, group, instance, high)


def write(name, records):
    """records: (key4, bytes); stored uncompressed."""
    path = os.path.join(CORPUS, "PackageLoadFuzz", name + ".package")
    packedfile.write_package(path, [(key, data, None) for key, data in records])
    print("%s: %d records, %d bytes" % (path, len(records), os.path.getsize(path)))


def keyed(kind, seeds, first=1):
    return [((kind, CONTENT_GROUP, first + i, 0), data) for i, (_, data) in enumerate(seeds)]


def pack_nodes():
    folder = os.path.join(CORPUS, "GeometryNodeFuzz")
    for name, spec in NODES.items():
        node = node_record(spec)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(struct.pack("<H", len(node)) + node + CONTAINER)


def pack_corpora():
    nodes = [(name, node_record(spec)) for name, spec in NODES.items()]
    write("geometry", keyed(GMND, nodes) + [((GMDC,) + NODE_CONTAINER, CONTAINER)] +
          keyed(GMDC, corpus("GeometryDataContainerFuzz"), 0x10) + keyed(MESH, corpus("IndexedMeshRecordFuzz")))
    write("materials", keyed(TXMT, corpus("MaterialDefinitionFuzz")) + keyed(RECIPE, corpus("TextureRecipeRecordFuzz")) +
          keyed(TXTR, corpus("PersistGraphFuzz", "image_")) + keyed(LIFO, corpus("PersistGraphFuzz", "level_")))
    graph = [((CRES, CONTENT_GROUP, i + 1, 0), data) for i, (_, data) in enumerate(
        corpus("PersistGraphFuzz", "cres_") + corpus("PersistGraphFuzz", "embedded_") +
        corpus("PersistGraphFuzz", "lightnode_") + corpus("PersistGraphFuzz", "shaperef_") +
        corpus("PersistGraphFuzz", "viewernode_") + corpus("PersistGraphFuzz", "recursivenode_"))]
    graph += keyed(SHPE, corpus("PersistGraphFuzz", "shape_")) + keyed(VIEW, corpus("PersistGraphFuzz", "view_"))
    for kind, light_type in LIGHTS.items():
        graph += keyed(light_type, corpus("PersistGraphFuzz", "light_" + kind))
    write("scenegraph", graph)
    write("scenes", keyed(SCEN, corpus("PersistGraphFuzz", "scen")))


def pack_named():
    """A shape whose level, material and texture are found by name in the package."""
    node_key, container_key = name_key("body_gmnd"), name_key("body_gmdc")
    shape = sgrecord.shape_record("body_shpe", 8, [("list", "0"), ("name", "0:body_gmnd"),
                                                    ("bind", "Body:skin::0:all")])
    node = node_record((12, "body_gmnd", [], container_key[1:], False, ""))
    container = sgrecord.graph_record(GMDC, sgrecord.gmdc_block("body_gmdc", 4, False))
    material = sgrecord.graph_record(TXMT, sgrecord.txmt_block("skin_txmt", 11, "skin", "StandardMaterial",
                                                               ["P:stdMatBaseTextureName=skintex", "T:skintex"]))
    image = dict(corpus("PersistGraphFuzz", "image_v8_dxt1"))["image_v8_dxt1"]
    collection = sgrecord.shape_ref_record("body_cres", 21, "body_gmnd", 2, 4)
    recipe = dict(corpus("TextureRecipeRecordFuzz"))["two_layers"]
    write("named", [(name_key("body_shpe"), shape), (node_key, node), (container_key, container),
                    (name_key("skin_txmt"), material), (name_key("skintex_txtr"), image),
                    (name_key("body_cres"), collection), ((RECIPE, CONTENT_GROUP, 1, 0), recipe)])


def dependency(key):
    """A graph record with one dependency and no objects (28 bytes)."""
    kind, group, instance, high = key
    return struct.pack("<IIIIIII", 0xFFFF0001, 1, group, instance, high, kind, 0)


def pack_dependencies():
    chain = [(CRES, CONTENT_GROUP, 0x100 + i, 0) for i in range(9)]
    records = [(key, dependency(chain[i + 1])) for i, key in enumerate(chain[:-1])]
    itself = (CRES, CONTENT_GROUP, 0x200, 0)
    a, b = (SHPE, CONTENT_GROUP, 0x300, 0), (SHPE, CONTENT_GROUP, 0x301, 0)
    records += [(itself, dependency(itself)), (a, dependency(b)), (b, dependency(a))]
    write("dependencies", records)


def main(argv):
    if argv[1:] == ["node"]:
        pack_nodes()
    elif argv[1:] == ["package"]:
        os.makedirs(os.path.join(CORPUS, "PackageLoadFuzz"), exist_ok=True)
        pack_corpora()
        pack_named()
        pack_dependencies()
    else:
        print(__doc__)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
