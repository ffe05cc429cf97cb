#!/usr/bin/env python3
"""References for the scene graph's texture tests, independent of the code under test.

normals W H AMPLITUDE HEX
    The normal map (bytes blue, green, red per pixel) of a Luminance8 height map: heights
    byte / 255, slopes by central differences with wrapped edges times amplitude / 2, the
    unit normal (-dx, -dy, 1) / length stored as 128 + 127.5 x component, rounded.

generated DIR
    Compares every PNG that DIR/manifest.txt lists with the picture its generator should
    make (hues from colorsys, the fall-off cube in single precision as numpy computes it)
    and prints "ok", or each difference found.
"""
import colorsys
import os
import sys

import numpy as np
from PIL import Image

f32 = np.float32


def colour_byte(value):
    """A colour channel (float32) as a byte: round(value x 256) within 0..255."""
    scaled = f32(value) * f32(256)
    if not scaled > 0:
        return 0
    if scaled >= 255:
        return 255
    return int(np.rint(scaled))


def normals(w, h, amplitude, data):
    heights = np.frombuffer(bytes.fromhex(data), dtype=np.uint8).reshape(h, w).astype(np.float64) / 255.0
    dx = (np.roll(heights, -1, axis=1) - np.roll(heights, 1, axis=1)) * 0.5 * amplitude
    dy = (np.roll(heights, -1, axis=0) - np.roll(heights, 1, axis=0)) * 0.5 * amplitude
    length = np.sqrt(dx * dx + dy * dy + 1.0)

    def byte(unit):
        return np.clip(np.round(128.0 + 127.5 * unit), 0, 255).astype(np.uint8)

    out = np.stack([byte(1.0 / length), byte(-dy / length), byte(-dx / length)], axis=-1)
    return out.tobytes().hex()


def chain_sides(w, h):
    sides = [(w, h)]
    while (w & (w - 1)) == 0 and (h & (h - 1)) == 0 and (w > 1 or h > 1):
        w, h = max(w >> 1, 1), max(h >> 1, 1)
        sides.append((w, h))
    return sides


def hue_colour(hue):
    r, g, b = colorsys.hsv_to_rgb((hue % 360.0) / 360.0, 1.0, 1.0)
    return [colour_byte(r), colour_byte(g), colour_byte(b)]


def ramp_colour(a, b, index, length):
    t = index / (length - 1) if length > 1 else 0.0
    out = []
    for c in range(3):
        v = (1.0 - t) * a[c] + t * b[c]
        out.append(0 if not v > 0 else 255 if v >= 255 else int(round(v)))
    return out


def falloff_face(size, low, high, direction, exponent, face):
    half, last = size // 2, size - 1
    out = np.zeros((size, size), dtype=np.uint8)
    d0, d1, d2 = (f32(v) for v in direction)
    for i in range(size):
        for j in range(size):
            e = (f32(i) - f32(half)) / f32(half)
            g = (f32(j) - f32(half)) / f32(half)
            one = f32(1)
            vec, col, row = {
                0: ((one, g, e), last - i, last - j),
                1: ((-one, g, e), last - i, last - j),
                2: ((e, one, g), i, last - j),
                3: ((e, -one, g), i, last - j),
                4: ((e, g, one), i, last - j),
                5: ((e, g, -one), last - i, j),
            }[face]
            length = np.sqrt(vec[0] * vec[0] + vec[1] * vec[1] + vec[2] * vec[2])
            d = (vec[0] * d0 + vec[1] * d1 + vec[2] * d2) / length
            n, p, base = abs(exponent), f32(1), d
            while n:
                if n & 1:
                    p = p * base
                base = base * base
                n >>= 1
            p = abs(f32(1) / p if exponent < 0 else p)
            value = p * (f32(high) - f32(low)) + f32(low)
            out[row, col] = 0 if not value > 0 else 255 if value >= 255 else int(value)
    return out


def expected(kind, args, folder):
    """(channels compared, H x W x 4 RGBA array)."""
    if kind in ("rampH", "rampV"):
        w, h = int(args[0]), int(args[1])
        a, b = [float(v) for v in args[2:5]], [float(v) for v in args[5:8]]
        out = np.zeros((h, w, 4), dtype=np.uint8)
        for y in range(h):
            for x in range(w):
                out[y, x, :3] = ramp_colour(a, b, x, w) if kind == "rampH" else ramp_colour(a, b, y, h)
        return "rgb", out
    if kind in ("mipTest", "hueStep"):
        w, h = int(args[0]), int(args[1])
        sides = chain_sides(w, h)
        level = int(args[-1])
        if kind == "mipTest":
            hue = level * 360 // len(sides)
        else:
            hue = float(f32(args[2])) + level * float(f32(args[3]))
        lw, lh = sides[level]
        out = np.zeros((lh, lw, 4), dtype=np.uint8)
        out[:, :, :3] = hue_colour(hue)
        return "rgb", out
    if kind == "colourCube":
        size, face = int(args[0]), int(args[1])
        colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]
        out = np.zeros((size, size, 4), dtype=np.uint8)
        out[:, :, :3] = colours[face]
        out[:, :, 3] = 255
        return "rgba", out
    if kind == "falloff":
        size, low, high = int(args[0]), float(args[1]), float(args[2])
        direction = [float(v) for v in args[3:6]]
        exponent, face = int(args[6]), int(args[7])
        out = np.zeros((size, size, 4), dtype=np.uint8)
        out[:, :, 3] = falloff_face(size, low, high, direction, exponent, face)
        return "a", out
    if kind == "noise":
        w, h = int(args[0]), int(args[1])
        with open(os.path.join(folder, args[2])) as samples:
            values = [f32(v) for v in samples.read().split()]
        out = np.zeros((h, w, 4), dtype=np.uint8)
        for y in range(h):
            for x in range(w):
                out[h - 1 - y, x, 3] = colour_byte(values[y * w + x] * f32(0.5) + f32(0.5))
        return "a", out
    raise ValueError("unknown kind " + kind)


def generated(folder):
    problems = []
    channels = {"rgb": slice(0, 3), "rgba": slice(0, 4), "a": slice(3, 4)}
    with open(os.path.join(folder, "manifest.txt")) as manifest:
        lines = [line.split() for line in manifest if line.strip()]
    for fields in lines:
        name, kind, args = fields[0], fields[1], fields[2:]
        compared, want = expected(kind, args, folder)
        got = np.asarray(Image.open(os.path.join(folder, name)).convert("RGBA"))
        if got.shape != want.shape:
            problems.append("%s: %s, expected %s" % (name, got.shape, want.shape))
            continue
        part = channels[compared]
        diff = np.argwhere(got[:, :, part] != want[:, :, part])
        if len(diff):
            y, x = diff[0][0], diff[0][1]
            problems.append("%s: %d pixels differ, first (%d, %d) %s, expected %s" %
                            (name, len(diff), x, y, list(got[y, x]), list(want[y, x])))
    print("\n".join(problems) if problems else "ok (%d pictures)" % len(lines))


def main():
    if sys.argv[1] == "normals":
        print(normals(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]))
    elif sys.argv[1] == "generated":
        generated(sys.argv[2])
    else:
        sys.exit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
