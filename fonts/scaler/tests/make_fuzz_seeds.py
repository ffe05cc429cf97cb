#!/usr/bin/env python3
"""Writes the seed fonts of fuzz/corpus/FontScalerFuzz: small TrueType fonts (simple and
composite glyphs, a collection, compressed glyphs, embedded bitmaps) built table by table."""
import struct
import sys
from pathlib import Path


def sfnt(tables, base=0):
    out = struct.pack(">IHHHH", 0x00010000, len(tables), 0, 0, 0)
    offset = base + 12 + 16 * len(tables)
    body = b""
    for tag, data in tables:
        out += tag.encode() + struct.pack(">III", 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def head(loc_format=1, data_format=0):
    return struct.pack(">IIIIHH8s8shhhhhhhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000,
                       b"", b"", 0, -200, 1000, 800, 0, 8, 2, loc_format, data_format)


def hhea(metrics):
    return struct.pack(">Ihhh Hhhh hhh hhhh hH".replace(" ", ""), 0x00010000, 800, -200, 90, 1000,
                       0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0, metrics)


def maxp(glyphs):
    return struct.pack(">IH", 0x00005000, glyphs)


def cmap4():
    seg = struct.pack(">HHHHHHH", 4, 40, 0, 6, 4, 1, 2)
    seg += struct.pack(">HHH", 0x5A, 0x7A, 0xFFFF) + b"\0\0"
    seg += struct.pack(">HHH", 0x41, 0x61, 0xFFFF)
    seg += struct.pack(">hhh", -64, -96 + 1, 1) + struct.pack(">HHH", 0, 0, 0)
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + seg


def name():
    strings = "Seed".encode("utf-16-be")
    return struct.pack(">HHH", 0, 1, 18) + struct.pack(">HHHHHH", 3, 1, 0x409, 1, len(strings), 0) + strings


def square():
    # One contour of four on-curve points with 16-bit deltas, and two instruction bytes.
    return struct.pack(">hhhhhH", 1, 10, 0, 110, 100, 3) + struct.pack(">H", 2) + b"\xb0\x01" + \
        bytes([0x01] * 4) + struct.pack(">hhhh", 10, 100, 0, -100) + struct.pack(">hhhh", 0, 0, 100, 0)


def composite():
    return struct.pack(">hhhhh", -1, 0, 0, 200, 100) + \
        struct.pack(">HHbb", 0x0023, 1, 0, 0) + struct.pack(">HHbbH", 0x0109, 1, 100, 0, 0x4000) + \
        struct.pack(">H", 1) + b"\xb0"


def truetype(glyphs, data_format=0):
    glyf, loca = b"", []
    for g in glyphs:
        loca.append(len(glyf))
        glyf += g + b"\0" * (len(g) % 2)
    loca.append(len(glyf))
    hmtx = b"".join(struct.pack(">Hh", 500 + 10 * i, i) for i in range(len(glyphs)))
    return [("head", head(1, data_format)), ("hhea", hhea(len(glyphs))), ("maxp", maxp(len(glyphs))),
            ("loca", b"".join(struct.pack(">I", o) for o in loca)), ("glyf", glyf), ("hmtx", hmtx),
            ("cmap", cmap4()), ("name", name()), ("post", b"\0" * 8 + struct.pack(">hhI", -100, 50, 0))]


def compressed_glyph():
    # Two contours of 3 and 4 points with short, long and escaped point records.
    return struct.pack(">h", 2) + bytes([2, 3]) + bytes([0x00, 0x08, 0x40, 0x64, 0x89, 0x10, 0x40, 0x00, 0x01,
                                                         0x00, 0xFF, 0x00, 0x31, 0x3C, 0x05, 0x39, 0x3D, 0x00,
                                                         0x10, 0xC0, 0x04])


def bitmap_font():
    # One 12 ppem strike of 2-bit glyphs 1..3: format 1 image, format 2 image, format 8 composite.
    images = [bytes([2, 4, 0, 2, 4, 0x1B, 0xE4]), bytes([2, 4, 0, 2, 4, 0x1B, 0xE4]),
              struct.pack(">BBbbBBH", 2, 8, 0, 2, 8, 0, 2) + struct.pack(">Hbb", 1, 0, 0) + struct.pack(">Hbb", 2, 4, 0)]
    formats = [1, 2, 8]
    data = struct.pack(">I", 0x00020000)
    array_offset = 8 + 48
    metrics = bytes([10, 0xFD, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0])
    loc = struct.pack(">II", 0x00020000, 1)
    loc += struct.pack(">IIII", array_offset, 0, 3, 0) + metrics + metrics + struct.pack(">HHBBBB", 1, 3, 12, 12, 2, 1)
    subtables = b""
    array = b""
    for g in range(1, 4):
        array += struct.pack(">HHI", g, g, 24 + len(subtables))
        subtables += struct.pack(">HHIII", 1, formats[g - 1], len(data), 0, len(images[g - 1]))
        data += images[g - 1]
    loc += array + subtables
    scaling = struct.pack(">II", 0x00020000, 1) + bytes(24) + bytes([11, 11, 12, 12])
    return [("head", head()), ("hhea", hhea(1)), ("maxp", maxp(4)), ("hmtx", struct.pack(">Hhhhh", 500, 0, 0, 0, 0)),
            ("EBLC", loc), ("EBDT", data), ("EBSC", scaling), ("cmap", cmap4())]


def collection(faces):
    header = 12 + 4 * len(faces)
    out = b"ttcf" + struct.pack(">II", 0x00010000, len(faces))
    blobs, offset = [], header
    for tables in faces:
        blob = sfnt(tables, offset)
        blobs.append(blob)
        out += struct.pack(">I", offset)
        offset += len(blob)
    return out + b"".join(blobs)


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    seeds = {
        "simple-and-composite.ttf": sfnt(truetype([b"", square(), composite()])),
        "collection.ttc": collection([truetype([b"", square()]), truetype([b"", composite(), square()])]),
        "compressed.ttf": sfnt(truetype([b"", compressed_glyph(), struct.pack(">h", -1) + struct.pack(">HHH", 0x0000, 1, 0x0010)], 2000)),
        "bitmaps.ttf": sfnt(bitmap_font()),
        "type1-start.pfa": b"%!PS-AdobeFont-1.0: Seed\n",
        "bare.cff": bytes([1, 0, 4, 1, 0, 1, 1, 5]) + b"Seed\0" + bytes(160),
    }
    for name_, data in seeds.items():
        (folder / name_).write_bytes(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/FontScalerFuzz")
