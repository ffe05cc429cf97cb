#!/usr/bin/env python3
"""packtool's picture export reads shape files by content: a package whose image-buffer
records hold shape files (32-bit LZ data and raw DXT1 blocks, both written by the
independent container model, and a block-DCT entry written by the codec) comes out as PNGs
whose pixels equal the model's decoding (block-DCT within 4, the coder's bound against
the MPEG-1 decoder the model uses).

    shape_pictures.py <packtool>
"""
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGE_TYPE = 0x856DDBAC
MODEL = os.path.join(HERE, 'shape_file_model.py')


def model(*args):
    return subprocess.run([sys.executable, MODEL] + list(args), check=True, capture_output=True, text=True,
                          timeout=120).stdout


def fixtures(work):
    rnd = random.Random(146)
    w, h = 12, 10
    pixels = bytes(c for y in range(h) for x in range(w) for c in ((x * 20) % 256, (y * 25) % 256, (x * y) % 256, 255))
    dxt = bytes(rnd.randrange(256) for _ in range(2 * 2 * 8))
    spec = os.path.join(work, 'spec.txt')
    paths = {}
    for name, line in (('lz', 'entry lz 125 %d %d 1 1 %s' % (w, h, pixels.hex())),
                       ('dxt1', 'entry dxt1 96 8 8 1 0 %s' % dxt.hex())):
        with open(spec, 'w') as f:
            f.write(line + '\n')
        paths[name] = os.path.join(work, name + '.fsh')
        model('write', spec, paths[name])
    paths['gm'] = os.path.join(HERE, 'data', 'block-dct.fsh')
    return paths


def main(packtool):
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, 'in')
        os.mkdir(folder)
        expected = {}
        for i, (kind, path) in enumerate(sorted(fixtures(work).items()), 1):
            fields = model('read', path).split()
            width, height, pixels = int(fields[1]), int(fields[2]), bytes.fromhex(fields[5])
            name = '%08x-499db772-%08x' % (IMAGE_TYPE, i)
            with open(path, 'rb') as src, open(os.path.join(folder, name + '.bin'), 'wb') as dst:
                dst.write(src.read())
            rgba = [(pixels[p + 2], pixels[p + 1], pixels[p], pixels[p + 3]) for p in range(0, len(pixels), 4)]
            expected[name] = (kind, width, height, rgba)
        package, out = os.path.join(work, 'p.package'), os.path.join(work, 'out')
        subprocess.run([packtool, 'create', package, folder], check=True, stdout=subprocess.DEVNULL, timeout=120)
        subprocess.run([packtool, 'pictures', package, out], check=True, stdout=subprocess.DEVNULL, timeout=120)
        failures = 0
        for name, (kind, width, height, rgba) in expected.items():
            with Image.open(os.path.join(out, name + '.png')) as written:
                size = written.size
                got = list(written.convert('RGBA').getdata())
            bound = 4 if kind == 'gm' else 0
            worst = max((abs(a - b) for g, e in zip(got, rgba) for a, b in zip(g, e)), default=0)
            if size != (width, height) or len(got) != len(rgba) or worst > bound:
                print('%s: PNG %s, model %dx%d, largest difference %d (bound %d)' % (kind, size, width, height,
                                                                                    worst, bound))
                failures += 1
            else:
                print('%s: %dx%d as the model decodes it (largest difference %d)' % (kind, width, height, worst))
    return 1 if failures else 0


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
