#!/usr/bin/env python3
"""Writes the seeds of fuzz/corpus/FontFileFuzz: the scaler's small seed fonts given a name
table (so that the font object opens them), plain and in the scrambled ".qvf" wrapping."""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parents[2] / "fuzz" / "corpus"
SOURCE = CORPUS / "FontScalerFuzz"
TARGET = CORPUS / "FontFileFuzz"


def tables_of(font):
    count = struct.unpack(">H", font[4:6])[0]
    tables = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables.append((tag, font[offset:offset + length]))
    return tables


def sfnt(tables):
    out = struct.pack(">IHHHH", 0x00010000, len(tables), 0, 0, 0)
    offset = 12 + 16 * len(tables)
    body = b""
    for tag, data in tables:
        out += tag + struct.pack(">III", 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def name_table(names):
    records, storage = b"", b""
    for name_id, text in names:
        encoded = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x0409, name_id, len(encoded), len(storage))
        storage += encoded
    return struct.pack(">HHH", 0, len(names), 6 + len(records)) + records + storage


def wrap(data, scrambled, key):
    head = bytes(b ^ key for b in data[:scrambled])
    return b"QVFN" + struct.pack(">I", scrambled) + bytes([key]) + head + data[scrambled:]


def main():
    TARGET.mkdir(exist_ok=True)
    for name in ["simple-and-composite.ttf", "bitmaps.ttf", "compressed.ttf"]:
        tables = [t for t in tables_of((SOURCE / name).read_bytes()) if t[0] != b"name"]
        font = sfnt(tables + [(b"name", name_table([(1, "Seed Bold"), (2, "Bold")]))])
        stem = name.rsplit(".", 1)[0]
        (TARGET / name).write_bytes(font)
        (TARGET / (stem + ".qvf")).write_bytes(wrap(font, 64, 0x5A))


if __name__ == "__main__":
    main()
