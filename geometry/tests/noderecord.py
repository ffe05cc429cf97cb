#!/usr/bin/env python3
"""Writes the record of a geometry node ("_gmnd") as a given version writes it, an encoder
independent of the program's, for the reading tests and the fuzz seeds:

    noderecord.py <version> <resource name> [builders=<kind>,...] [container=<g>,<i>,<h>] [flag] [bad=<rule>]

prints the whole graph record in hex. The node is named Geo. Builder kinds (stored by
versions 8 and older): mesh (the indexed-mesh block of meshrecord.py, version 10),
compactor, deform (a deformations builder), optimize (the optimized-geometry builder at
level 2), alphasort (the alpha-sort builder giving "FRONT" flags 5), zero (class id 0, nothing stored), gmdc (an
embedded container: persistable, but not a builder). With container the record's one
dependency is the container of that key (group, instance, high instance; type "_gmdc") and
the node refers to it; versions 5 to 7 store the reference only for a named resource,
versions 1 to 4 never. flag sets the
visualisation flag (versions 7 and up). Rules make the record damaged: count (a builder
count far beyond the record), version (version 13), cut (the record ends inside the
block's last field).
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scenegraph", "tests"))
sys.path.insert(0, HERE)
from sgrecord import GMDC_TAG, external_reference, gmdc_block, header, node_part, null_reference, string  # noqa: E402
import meshrecord  # noqa: E402

NODE_TAG = 0x7BA3838C
BUILDER_BASE = header("cGeometryBuilder", 0, 3)
BUILDERS = {
    "mesh": (0x9BFFC10D, lambda: meshrecord.block(10)),
    "compactor": (0xDCDDA078, lambda: header("cCompactorBuilder", 0xDCDDA078, 1) + BUILDER_BASE),
    "deform": (0x5CE7E026, lambda: header("cProcessDeformationsBuilder", 0x5CE7E026, 1) + BUILDER_BASE),
    "optimize": (0x4D87DF09, lambda: header("cOptimizedGeometryBuilder", 0x4D87DF09, 1) + BUILDER_BASE
                 + struct.pack("<h", 2)),
    "alphasort": (0xAC689A41, lambda: header("cAlphaSortBuilder", 0xAC689A41, 1) + BUILDER_BASE
                  + struct.pack("<I", 1) + string("FRONT") + struct.pack("<i", 5)),
    "zero": (0, lambda: b""),
    "gmdc": (GMDC_TAG, lambda: gmdc_block("", 4, False)),
}


def node_block(version, resource_name, builders, container, flag, bad):
    out = header("cGeometryNode", NODE_TAG, version) + node_part([], "Geo")
    out += header("cSGResource", 0, 2) + string(resource_name)
    if version >= 7:
        out += b"\x01" if flag else b"\x00"
    if version == 11:
        out += b"\xab\xcd"
    if version == 6:
        out += b"\x01\x00\x01"
    if version <= 8:
        out += struct.pack("<I", 0x7FFFFFFF if bad == "count" else len(builders))
        for kind in builders:
            class_id, block = BUILDERS[kind]
            out += struct.pack("<I", class_id) + block()
    stores = version >= 8 or (5 <= version <= 7 and resource_name != "")
    if stores:
        if version <= 9:
            out += b"\xee" * 12
        out += external_reference(0) if container else null_reference()
    return out


def record(version, resource_name, builders, container, flag, bad):
    stored = 13 if bad == "version" else version
    block = node_block(stored, resource_name, builders, container is not None, flag, bad)
    dependencies = [tuple(container) + (GMDC_TAG,)] if container is not None else []
    out = struct.pack("<II", 0xFFFF0001, len(dependencies))
    out += b"".join(struct.pack("<IIII", *d) for d in dependencies)
    out += struct.pack("<II", 1, NODE_TAG) + block
    return out[:-1] if bad == "cut" else out


if __name__ == "__main__":
    options = sys.argv[3:]
    kinds = next((o[9:].split(",") for o in options if o.startswith("builders=")), [])
    rule = next((o[4:] for o in options if o.startswith("bad=")), "")
    key = next(([int(w, 0) for w in o[10:].split(",")] for o in options if o.startswith("container=")), None)
    sys.stdout.write(record(int(sys.argv[1]), sys.argv[2], [k for k in kinds if k], key, "flag" in options,
                            rule).hex())
