#!/usr/bin/env python3
"""packtool textures: texture records of every format written by the independent encoder
are packed by packtool and saved as PNG; each PNG must equal the top level as Pillow
and the format table give it: ARGB32, RGB24 and NormalMap24 byte for byte, Luminance8
as grey, the DXT formats as Pillow decodes them (each channel within 1). A texture whose
external level is in the package reads it; one whose level is missing gives the
missing-texture picture (red corners on white). Alpha8 and Luminance16 have no
independent reference here and are left out."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sgimage  # noqa: E402
import sgnames  # noqa: E402

TEXTURE_GROUP = 0x7F000001
DXT_BOUND = 1


def expected_rgba(fmt, w, h, data):
    if fmt == 1:
        return b"".join(bytes((data[i + 2], data[i + 1], data[i], data[i + 3])) for i in range(0, len(data), 4))
    if fmt in (2, 9):
        return b"".join(bytes((data[i + 2], data[i + 1], data[i], 255)) for i in range(0, len(data), 3))
    if fmt == 6:
        return b"".join(bytes((v, v, v, 255)) for v in data)
    if fmt in (4, 5, 8):
        return sgimage.pillow_dxt(fmt, w, h, data)
    return None


def main(packtool):
    cases = []  # (instance, format, w, h, expected rgba or "placeholder")
    records = {}
    dxt = set()
    for instance, (fmt, w, h) in enumerate([(1, 8, 8), (2, 4, 2), (9, 4, 4), (6, 8, 4), (4, 16, 8), (5, 8, 8),
                                            (8, 12, 8)], start=1):
        record, levels = sgimage.encode_txtr(["w=%d" % w, "h=%d" % h, "format=%d" % fmt])
        records[(sgimage.TXTR, TEXTURE_GROUP, instance, 0)] = record
        cases.append((instance, w, h, expected_rgba(fmt, w, h, levels[(0, 0)])))
        if fmt in (4, 5, 8):
            dxt.add(instance)
    # Level 0 stored on its own in the package, and one whose level is nowhere.
    record, _ = sgimage.encode_txtr(["w=8", "h=8", "external=0:abc1_lifo"])
    records[(sgimage.TXTR, TEXTURE_GROUP, 20, 0)] = record
    level = sgimage.encode_lifo("abc1_lifo", 8, 8, 1, 5)
    group, inst, high, kind = sgnames.key(b"abc1_lifo")
    records[(kind, group, inst, high)] = level
    cases.append((20, 8, 8, expected_rgba(1, 8, 8, level[-256:])))
    record, _ = sgimage.encode_txtr(["w=16", "h=8", "external=0:abc_lifo"])
    records[(sgimage.TXTR, TEXTURE_GROUP, 21, 0)] = record
    cases.append((21, 16, 8, "placeholder"))

    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "records")
        os.mkdir(source)
        for (kind, group, inst, high), data in records.items():
            name = "%08x-%08x-%08x%s.bin" % (kind, group, inst, "-%08x" % high if high else "")
            with open(os.path.join(source, name), "wb") as out:
                out.write(data)
        package = os.path.join(folder, "test.package")
        subprocess.run([packtool, "create", package, source], check=True)
        pictures = os.path.join(folder, "pictures")
        run = subprocess.run([packtool, "textures", package, pictures], capture_output=True)
        if run.returncode != 0:
            sys.exit("packtool textures failed: %r" % run.stderr)
        failures = []
        for instance, w, h, expected in cases:
            path = os.path.join(pictures, "%08x-%08x-%08x.png" % (sgimage.TXTR, TEXTURE_GROUP, instance))
            image = Image.open(path).convert("RGBA")
            if image.size != (w, h):
                failures.append("%s: size %r, not %r" % (path, image.size, (w, h)))
                continue
            got = image.tobytes()
            if expected == "placeholder":
                corners = [image.getpixel((0, 0)), image.getpixel((w - 1, 0)), image.getpixel((1, 1))]
                if corners != [(255, 0, 0, 255)] * 3:
                    failures.append("%s: not the missing-texture picture: %r" % (path, corners))
                continue
            worst = max(abs(a - b) for a, b in zip(got, expected))
            if worst > (DXT_BOUND if instance in dxt else 0):
                failures.append("%s: differs by up to %d" % (path, worst))
        if failures:
            sys.exit("\n".join(failures))


if __name__ == "__main__":
    main(sys.argv[1])
