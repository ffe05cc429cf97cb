#!/usr/bin/env python3
"""A model of the shape format's wrapped S3TC decoding, kept apart from the C++ decoder:
reads a wrapper and its blocks and prints the picture as hex blue, green, red, alpha bytes.

usage: s3tc_model.py FILE WIDTH HEIGHT
"""
import sys


def widen(v, bits):
    top = (1 << bits) - 1
    return (v * 255 + (top + 1) // 2) // top


def endpoint(v, b1555):
    if b1555:
        return [widen(v & 31, 5), widen((v >> 5) & 31, 5), widen((v >> 10) & 31, 5), 255]
    return [widen(v & 31, 5), widen((v >> 5) & 63, 6), widen(v >> 11, 5), 255]


def colours(c0, c1, b1555):
    p0, p1 = endpoint(c0, b1555), endpoint(c1, b1555)
    if c0 > c1:
        p2 = [(5 * a + 3 * b) >> 3 for a, b in zip(p0[:3], p1[:3])] + [255]
        p3 = [(3 * a + 5 * b) >> 3 for a, b in zip(p0[:3], p1[:3])] + [255]
    else:
        p2 = [(a + b) >> 1 for a, b in zip(p0[:3], p1[:3])] + [255]
        p3 = [0, 0, 0, 0]
    return [p0, p1, p2, p3]


def colour_block(b, big, reverse, b1555):
    c0 = (b[0] << 8 | b[1]) if big else (b[1] << 8 | b[0])
    c1 = (b[2] << 8 | b[3]) if big else (b[3] << 8 | b[2])
    pal = colours(c0, c1, b1555)
    out = []
    for row in range(4):
        for col in range(4):
            slot = 3 - col if reverse else col
            out.append(list(pal[(b[4 + row] >> (2 * slot)) & 3]))
    return out


def alpha5(b):
    a0, a1 = b[0], b[1]
    if a1 >= a0:
        vals = [a0, a1] + [((5 - i) * a0 + i * a1 + 2) // 5 for i in range(1, 5)] + [0, 255]
    else:
        vals = [a0, a1] + [((7 - i) * a0 + i * a1 + 3) // 7 for i in range(1, 7)]
    bits = int.from_bytes(b[2:5], 'little') | int.from_bytes(b[5:8], 'little') << 24
    return [vals[(bits >> (3 * p)) & 7] for p in range(16)]


def main():
    data = open(sys.argv[1], 'rb').read()
    width, height = int(sys.argv[2]), int(sys.argv[3])
    kind = data[0]
    assert data[1] == 0xFB
    flags = data[6] if kind & 0x80 else data[5]
    kind &= 0x7F
    size = {0x18: 8, 0x1A: 16, 0x1C: 16, 0x28: 8}[kind]
    tiled = kind == 0x28
    side = 8 if tiled else 4
    across = (width + side - 1) // side * side // 4
    blocks = data[8:]
    out = bytearray(width * height * 4)
    for by in range((height + 3) // 4):
        for bx in range((width + 3) // 4):
            if tiled:
                pos = ((by // 2) * (across // 2) + bx // 2) * 4 + (by % 2) * 2 + bx % 2
            else:
                pos = by * across + bx
            b = blocks[pos * size:(pos + 1) * size]
            assert len(b) == size
            pix = colour_block(b[size - 8:], tiled, tiled, flags & 4)
            if kind == 0x1A:
                for p in range(16):
                    pix[p][3] = 17 * ((b[p // 2] >> (4 * (p % 2))) & 15)
            elif kind == 0x1C:
                for p, a in enumerate(alpha5(b[:8])):
                    pix[p][3] = a
            if flags & 8:
                for px in pix:
                    if px[3]:
                        px[:3] = [min(255, (c * 255 + 128) // px[3]) for c in px[:3]]
            for p in range(16):
                x, y = bx * 4 + p % 4, by * 4 + p // 4
                if x < width and y < height:
                    out[(y * width + x) * 4:(y * width + x) * 4 + 4] = bytes(pix[p])
    print(out.hex())


main()
