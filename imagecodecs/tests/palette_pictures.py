#!/usr/bin/env python3
"""packtool's picture export keeps the alpha of a palette: a paletted PNG record whose
transparency chunk gives its entries alphas 0 and 128 (the rest opaque) comes out as the
RGBA pixels Pillow reads from the same PNG, channel for channel.

    palette_pictures.py <packtool>
"""
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image

IMAGE_TYPE = 0x856DDBAC
WIDTH, HEIGHT = 6, 4
# Entry: (red, green, blue), alpha. The see-through entry's colour must survive too.
PALETTE = [((200, 30, 40), 0), ((10, 220, 90), 128), ((30, 60, 250), 255), ((255, 255, 255), 255)]


def paletted_png():
    picture = Image.new("P", (WIDTH, HEIGHT))
    picture.putpalette([channel for colour, _ in PALETTE for channel in colour])
    picture.putdata([(x + 2 * y) % len(PALETTE) for y in range(HEIGHT) for x in range(WIDTH)])
    out = io.BytesIO()
    picture.save(out, "PNG", transparency=bytes(alpha for _, alpha in PALETTE))
    data = out.getvalue()
    if b"tRNS" not in data or b"PLTE" not in data:
        raise RuntimeError("Pillow wrote no paletted PNG with a transparency chunk")
    return data


def main(packtool):
    data = paletted_png()
    with Image.open(io.BytesIO(data)) as picture:
        expected = list(picture.convert("RGBA").getdata())
    if {p[3] for p in expected} != {0, 128, 255}:
        raise RuntimeError("the reference has alphas %s" % sorted({p[3] for p in expected}))
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "in")
        os.mkdir(folder)
        name = "%08x-499db772-00000001" % IMAGE_TYPE
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(data)
        package, out = os.path.join(work, "p.package"), os.path.join(work, "out")
        subprocess.run([packtool, "create", package, folder], check=True, stdout=subprocess.DEVNULL, timeout=120)
        subprocess.run([packtool, "pictures", package, out], check=True, stdout=subprocess.DEVNULL, timeout=120)
        with Image.open(os.path.join(out, name + ".png")) as written:
            mode = written.mode
            got = list(written.convert("RGBA").getdata())
    wrong = [(i % WIDTH, i // WIDTH, g, e) for i, (g, e) in enumerate(zip(got, expected)) if g != e]
    if len(got) != len(expected) or wrong:
        print("packtool's PNG (mode %s) differs from Pillow's reading at %d pixels, such as (x, y, ours, "
              "Pillow's) %s" % (mode, len(wrong), wrong[:3]))
        return 1
    print("palette alpha kept: %d pixels as Pillow reads them (alphas 0, 128, 255)" % len(got))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
