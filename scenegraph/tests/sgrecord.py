"""An independent encoder of graph records, written from the record layout.

Usage: sgrecord.py <class name> <tag> <version> <resource name> <uint32 field>...
Prints the hex of a record holding one resource with no dependencies and no inner
objects, whose block is its class header, the resource-base part, then the fields.
"""
import struct
import sys


def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def string(text):
    data = text.encode("utf-8")
    return varint(len(data)) + data


def header(name, tag, version):
    return string(name) + struct.pack("<II", tag, version)


def record(class_name, tag, version, resource_name, fields):
    block = header(class_name, tag, version) + header("cSGResource", 0, 2) + string(resource_name)
    block += b"".join(struct.pack("<I", f) for f in fields)
    return struct.pack("<IIII", 0xFFFF0001, 0, 1, tag) + block


def graph_record(tag, block):
    """A record holding one resource (class tag) with no dependencies: its block as given."""
    return struct.pack("<IIII", 0xFFFF0001, 0, 1, tag) + block


if __name__ == "__main__":
    name, tag, version, resource = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0), sys.argv[4]
    sys.stdout.write(record(name, tag, version, resource, [int(f, 0) for f in sys.argv[5:]]).hex())
