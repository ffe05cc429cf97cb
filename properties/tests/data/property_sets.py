#!/usr/bin/env python3
"""Writes property-set files in both forms, independently of the program, and the list of
properties a reader must find in them (expected.txt: file, key, kind, value; string-set
members sorted and joined by '|').

Binary form (little-endian): tag u32 (0xcbe750e0 names, 0x2bea4862 ids), version u16 2,
count u32, then per property: type id u32, key (u32 length + bytes, or u32 id), value
(u32, s32, f32, u8, u32 length + bytes, or u32 member count + counted members).
XML form: root cKRPropertySetString / cKRPropertySetUint32, one element per property named
by the kind, attributes key and type ("0x%08x"), the value's text or one Element child per
member.

    property_sets.py [folder]
"""
import os
import struct
import sys
from xml.sax.saxutils import escape, quoteattr

KINDS = {
    "AnyUint32": 0xEB61E4F7,
    "AnySint32": 0x0C264712,
    "AnyFloat32": 0xABC78708,
    "AnyBoolean": 0xCBA908E1,
    "AnyString": 0x0B8BEA18,
    "AnyStringSet": 0xAD9A861E,
}
STRING_TAG, ID_TAG = 0xCBE750E0, 0x2BEA4862

# Names in the order they were first set; the program enumerates them so.
NAMED = [
    ("b", "AnyUint32", 7),
    ("a", "AnySint32", -3),
    ("Volume", "AnyFloat32", 0.25),
    ("enabled", "AnyBoolean", True),
    ("title", "AnyString", "Gr\u00fc\u00dfe & <tags> \"quoted\""),
    ("tags", "AnyStringSet", ["x", "y", "hello world", "caf\u00e9"]),
    ("empty", "AnyString", ""),
    ("huge", "AnyUint32", 4294967295),
    ("negative", "AnyFloat32", -1234.5),
]
# Ids enumerate in ascending order whatever the order they were set in.
IDS = [
    (7, "AnyString", "seven"),
    (3, "AnyBoolean", False),
    (5, "AnyStringSet", ["one"]),
    (0xFFFFFFFF, "AnySint32", -2147483648),
]


def set_order(members):
    """The program's set order: 100 buckets, h = 33 h + c over signed bytes, insertion order
    within a bucket (no growth below 200 members)."""
    buckets = [[] for _ in range(100)]
    for m in members:
        h = 0
        for c in m.encode("utf-8"):
            h = (33 * h + (c - 256 if c > 127 else c)) & 0xFFFFFFFF
        buckets[h % 100].append(m)
    return [m for b in buckets for m in b]


def counted(text):
    data = text.encode("utf-8")
    return struct.pack("<I", len(data)) + data


def value_bytes(kind, value):
    if kind == "AnyUint32":
        return struct.pack("<I", value)
    if kind == "AnySint32":
        return struct.pack("<i", value)
    if kind == "AnyFloat32":
        return struct.pack("<f", value)
    if kind == "AnyBoolean":
        return struct.pack("<B", 1 if value else 0)
    if kind == "AnyString":
        return counted(value)
    return struct.pack("<I", len(value)) + b"".join(counted(m) for m in set_order(value))


def binary(tag, properties, key_bytes):
    out = struct.pack("<IHI", tag, 2, len(properties))
    for key, kind, value in properties:
        out += struct.pack("<I", KINDS[kind]) + key_bytes(key) + value_bytes(kind, value)
    return out


def value_text(kind, value):
    if kind == "AnyBoolean":
        return "true" if value else "false"
    if kind == "AnyFloat32":
        return repr(value).rstrip("0").rstrip(".") if value != int(value) else str(int(value))
    return str(value)


def xml(root, properties, key_text):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<%s>" % root]
    for key, kind, value in properties:
        head = "  <%s key=%s type=\"0x%08x\">" % (kind, quoteattr(key_text(key)), KINDS[kind])
        if kind == "AnyStringSet":
            body = "".join("<Element>%s</Element>" % escape(m) for m in value)
        else:
            body = escape(value_text(kind, value))
        lines.append("%s%s</%s>" % (head, body, kind))
    lines.append("</%s>" % root)
    return ("\n".join(lines) + "\n").encode("utf-8")


def expected_lines(name, properties, key_text):
    for key, kind, value in properties:
        text = "|".join(sorted(value)) if kind == "AnyStringSet" else value_text(kind, value)
        yield "%s\t%s\t%s\t%s" % (name, key_text(key), kind, text)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    ids_sorted = sorted(IDS, key=lambda p: p[0])
    name_key = lambda k: counted(k)
    id_key = lambda k: struct.pack("<I", k)
    files = {
        "names.bin": binary(STRING_TAG, NAMED, name_key),
        "ids.bin": binary(ID_TAG, ids_sorted, id_key),
        "names.xml": xml("cKRPropertySetString", NAMED, lambda k: k),
        "ids.xml": xml("cKRPropertySetUint32", IDS, lambda k: "0x%08x" % k),
    }
    for file_name, data in files.items():
        with open(os.path.join(folder, file_name), "wb") as out:
            out.write(data)
    with open(os.path.join(folder, "expected.txt"), "w", encoding="utf-8") as out:
        for file_name in ("names.bin", "names.xml"):
            out.writelines(line + "\n" for line in expected_lines(file_name, NAMED, lambda k: k))
        for file_name in ("ids.bin", "ids.xml"):
            out.writelines(line + "\n" for line in expected_lines(file_name, ids_sorted, lambda k: "0x%08x" % k))


if __name__ == "__main__":
    main()
