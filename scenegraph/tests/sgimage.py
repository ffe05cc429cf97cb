"""An independent encoder of image-data ("_txtr") and mip-level ("_lifo") records, written
from the record layout, and a DXT reference through Pillow.

  sgimage.py txtr key=value...   an image record; prints its hex, then one line
                                 "<face> <level> <hex>" per level (level 0 the largest)
  sgimage.py lifo name w h format seed
                                 a mip-level record; prints its hex
  sgimage.py dxt format w h seed random DXT blocks (any bytes are valid blocks), then
                                 Pillow's RGBA decoding of them from a DDS wrapper

txtr keys: version (9), name, w, h, format (1), levels (stored count N), faces (1),
imagename, colour (0xFFFFFFFF), amplitude (10.0), external=<level>:<name> (repeatable;
level 0 is the largest), stored=<level>:<n> (write n as the byte count of an embedded
level, padding or cutting its bytes), claim=<level>:<n> (write n as the count, the bytes
as they are), width, height and face count written as given (wfield, hfield, facesfield), entries=<n> (version 9: only the n smallest levels).
"""
import io
import random
import struct
import sys

from sgrecord import graph_record, header, string

TXTR, LIFO = 0x1C4A276C, 0xED534136


def level_size(w, h, fmt):
    if w == 0 or h == 0:
        return 0
    bw, bh = (w + 3) // 4, (h + 3) // 4
    return {1: 4 * w * h, 2: 3 * w * h, 3: w * h, 4: 8 * bw * bh, 5: 16 * bw * bh, 6: w * h,
            7: 2 * w * h, 8: 16 * bw * bh, 9: 3 * w * h}.get(fmt, 0)


def pitch(w, fmt):
    bw = (w + 3) // 4
    return {1: 4 * w, 2: 3 * w, 3: w, 4: 8 * bw, 5: 16 * bw, 6: w, 7: 2 * w, 8: 16 * bw, 9: 3 * w}.get(fmt, 0)


def chain(w, h, n):
    """Sides of the first n levels by the mip chain rule."""
    sides = [(w, h)]
    while len(sides) < n and (w & (w - 1)) == 0 and (h & (h - 1)) == 0 and not (w <= 1 and h <= 1):
        w, h = max(w // 2, 1), max(h // 2, 1)
        sides.append((w, h))
    return sides


def pixels(size, seed):
    rng = random.Random(seed)
    return bytes(rng.getrandbits(8) for _ in range(size))


def encode_txtr(args):
    """The record and the bytes of every level by (face, level)."""
    opts = {"version": "9", "name": "abc_txtr", "w": "4", "h": "4", "format": "1", "faces": "1",
            "imagename": "", "colour": "0xFFFFFFFF", "amplitude": "10.0"}
    external, stored, claims = {}, {}, {}
    for arg in args:
        key, value = arg.split("=", 1)
        if key == "external":
            level, name = value.split(":", 1)
            external[int(level)] = name
        elif key == "stored":
            level, n = value.split(":", 1)
            stored[int(level)] = int(n)
        elif key == "claim":
            level, n = value.split(":", 1)
            claims[int(level)] = int(n)
        else:
            opts[key] = value
    version, w, h, fmt = int(opts["version"]), int(opts["w"]), int(opts["h"]), int(opts["format"])
    sides = chain(w, h, int(opts.get("levels", "32")))
    count = int(opts.get("levels", len(sides)))
    faces = int(opts["faces"])
    block = header("cImageData", TXTR, version) + header("cSGResource", 0, 2) + string(opts["name"])
    block += struct.pack("<IIII", int(opts.get("wfield", w)), int(opts.get("hfield", h)), fmt, count)
    block += struct.pack("<fII", 1.0, int(opts.get("facesfield", faces)), 0)
    if version >= 7:
        block += string(opts["imagename"])
    levels = {}
    for face in range(faces):
        data = [pixels(level_size(lw, lh, fmt), face * 100 + i) for i, (lw, lh) in enumerate(sides)]
        levels.update({(face, i): d for i, d in enumerate(data)})
        if version >= 9:
            entries = int(opts.get("entries", len(sides)))
            block += struct.pack("<I", entries)
            for i in reversed(range(len(sides) - entries, len(sides))):
                if i in external:
                    block += b"\x01" + string(external[i])
                else:
                    n = stored.get(i, len(data[i]))
                    body = (data[i] + bytes(max(0, n - len(data[i]))))[:n]
                    block += b"\x00" + struct.pack("<I", claims.get(i, n)) + body
        else:
            block += struct.pack("<I", 0) + b"".join(data)
        if version >= 6:
            block += struct.pack("<I", int(opts["colour"], 0))
        if version >= 8:
            block += struct.pack("<f", float(opts["amplitude"]))
    return graph_record(TXTR, block), levels


def txtr(args):
    record, levels = encode_txtr(args)
    print(record.hex())
    for (face, level), data in sorted(levels.items()):
        print("%d %d %s" % (face, level, data.hex()))


def encode_lifo(name, w, h, fmt, seed):
    data = pixels(level_size(w, h, fmt), seed)
    block = header("cLevelInfo", LIFO, 9) + header("cSGResource", 0, 2) + string(name)
    block += struct.pack("<IIII", w, h, pitch(w, fmt), len(data)) + data
    return graph_record(LIFO, block)


def lifo(name, w, h, fmt, seed):
    print(encode_lifo(name, w, h, fmt, seed).hex())


def pillow_dxt(fmt, w, h, data):
    """Pillow's RGBA decoding of DXT blocks, from a DDS wrapper."""
    from PIL import Image
    fourcc = {4: b"DXT1", 5: b"DXT3", 8: b"DXT5"}[fmt]
    dds = bytearray(b"DDS ")
    dds += struct.pack("<7I", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, h, w, len(data), 0, 0)
    dds += bytes(44)
    dds += struct.pack("<2I4s5I", 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    dds += struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    return Image.open(io.BytesIO(bytes(dds) + data)).convert("RGBA").tobytes()


def dxt(fmt, w, h, seed):
    data = pixels(level_size(w, h, fmt), seed)
    print(data.hex())
    print(pillow_dxt(fmt, w, h, data).hex())


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "txtr":
        txtr(sys.argv[2:])
    elif command == "lifo":
        lifo(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
    elif command == "dxt":
        dxt(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    else:
        sys.exit("unknown command " + command)
