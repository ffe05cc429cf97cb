#!/usr/bin/env python3
"""Reads and writes face records (resource type 0xCCCEF852) from the stored layout alone,
independently of the program. All values little-endian:

    u32 version (1 to 5) | u32 N | N x u32 id | u32 0x6B657965
    version 1:    per id u32 m, m x (3 x f32)
    versions 2-5: u16 V | V x (3 x f32) | u32 0x6D737472 | per id u16 n, n x u16 index
    u32 0x64617461

    face_record.py read FILE
        prints "version N", then per id "id count" (hex id) and one "x y z" line per vector
        (indices expanded through the table); exits 1 on a malformed record
    face_record.py write FILE VERSION JSON
        JSON: [[id, [[x, y, z], ...]], ...]; versions 2 to 5 store each distinct vector once
        (components closer than 0.0001 are the same vector; the first met is kept)
"""
import json
import struct
import sys

VECTOR_TAG = 0x6B657965
INDEX_TAG = 0x6D737472
END_TAG = 0x64617461
TOLERANCE = 0.0001


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise ValueError("record ends early")
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values

    def word(self):
        return self.take("<I")[0]

    def half(self):
        return self.take("<H")[0]

    def vectors(self, count):
        floats = self.take("<%df" % (3 * count))
        return [floats[3 * i:3 * i + 3] for i in range(count)]


def read(path):
    with open(path, "rb") as f:
        r = Reader(f.read())
    version = r.word()
    if not 1 <= version <= 5:
        raise ValueError("version %d" % version)
    ids = [r.word() for _ in range(r.word())]
    if r.word() != VECTOR_TAG:
        raise ValueError("vector tag")
    lists = []
    if version == 1:
        for _ in ids:
            lists.append(r.vectors(r.word()))
    else:
        table = r.vectors(r.half())
        if r.word() != INDEX_TAG:
            raise ValueError("index tag")
        for _ in ids:
            indices = [r.half() for _ in range(r.half())]
            lists.append([table[i] for i in indices])
    if r.word() != END_TAG:
        raise ValueError("end tag")
    print(version, len(ids))
    for identifier, vectors in zip(ids, lists):
        print("%08x %d" % (identifier, len(vectors)))
        for v in vectors:
            print("%.9g %.9g %.9g" % tuple(v))


def same(a, b):
    return all(abs(x - y) < TOLERANCE for x, y in zip(a, b))


def f32(v):
    return struct.unpack("<3f", struct.pack("<3f", *v))


def write(path, version, entries):
    out = struct.pack("<II", version, len(entries))
    out += b"".join(struct.pack("<I", identifier) for identifier, _ in entries)
    out += struct.pack("<I", VECTOR_TAG)
    if version == 1:
        for _, vectors in entries:
            out += struct.pack("<I", len(vectors))
            out += b"".join(struct.pack("<3f", *v) for v in vectors)
    else:
        table, lists = [], []
        for _, vectors in entries:
            indices = []
            for v in map(f32, vectors):
                found = next((i for i, t in enumerate(table) if same(t, v)), None)
                if found is None:
                    found = len(table)
                    table.append(v)
                indices.append(found)
            lists.append(indices)
        out += struct.pack("<H", len(table))
        out += b"".join(struct.pack("<3f", *v) for v in table)
        out += struct.pack("<I", INDEX_TAG)
        for indices in lists:
            out += struct.pack("<H%dH" % len(indices), len(indices), *indices)
    out += struct.pack("<I", END_TAG)
    with open(path, "wb") as f:
        f.write(out)


def main():
    try:
        if sys.argv[1] == "read":
            read(sys.argv[2])
        elif sys.argv[1] == "write":
            write(sys.argv[2], int(sys.argv[3]), json.loads(sys.argv[4]))
        else:
            raise ValueError("unknown command")
    except (ValueError, IndexError, struct.error) as error:
        print(error, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
