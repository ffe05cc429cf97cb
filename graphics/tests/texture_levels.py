#!/usr/bin/python3
"""Fixture textures for the level-conversion test, written with numpy.

    texture_levels.py <folder>

Writes dxt1.dds, dxt3.dds, dxt5.dds and r5g6b5.dds: 8 x 8 textures with four mip levels
(8, 4, 2, 1) of seeded random content, and r5g6b5.ref: the float reference of every
R5G6B5 level as red, green, blue, alpha bytes, each channel scaled exactly
(round(v x 255 / max)) rather than by bit replication.
"""
import struct
import sys

import numpy as np

SIDE, LEVELS = 8, 4


def header(width, height, levels, pixel_format):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000
    caps = 0x1000 | 0x8 | 0x400000
    return (b'DDS ' + struct.pack('<7I', 124, flags, height, width, 0, 0, levels) + b'\0' * 44 +
            pixel_format + struct.pack('<4I', caps, 0, 0, 0) + b'\0' * 4)


def fourcc_format(code):
    return struct.pack('<2I', 32, 0x4) + code + b'\0' * 20


def sizes():
    return [(max(SIDE >> i, 1), max(SIDE >> i, 1)) for i in range(LEVELS)]


def write_dxt(path, code, block_bytes, rng):
    data = b''
    for w, h in sizes():
        blocks = ((w + 3) // 4) * ((h + 3) // 4)
        data += rng.integers(0, 256, blocks * block_bytes, dtype=np.uint8).tobytes()
    with open(path, 'wb') as f:
        f.write(header(SIDE, SIDE, LEVELS, fourcc_format(code)) + data)


def write_r5g6b5(path, ref_path, rng):
    pixel_format = struct.pack('<8I', 32, 0x40, 0, 16, 0xF800, 0x07E0, 0x001F, 0)
    data, ref = b'', b''
    for w, h in sizes():
        v = rng.integers(0, 1 << 16, w * h, dtype=np.uint16)
        data += v.astype('<u2').tobytes()
        r, g, b = (v >> 11) & 31, (v >> 5) & 63, v & 31
        rgba = np.stack([np.rint(r * 255.0 / 31), np.rint(g * 255.0 / 63), np.rint(b * 255.0 / 31),
                         np.full(v.shape, 255.0)], axis=1)
        ref += rgba.astype(np.uint8).tobytes()
    with open(path, 'wb') as f:
        f.write(header(SIDE, SIDE, LEVELS, pixel_format) + data)
    with open(ref_path, 'wb') as f:
        f.write(ref)


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(57)
    write_dxt(folder + '/dxt1.dds', b'DXT1', 8, rng)
    write_dxt(folder + '/dxt3.dds', b'DXT3', 16, rng)
    write_dxt(folder + '/dxt5.dds', b'DXT5', 16, rng)
    write_r5g6b5(folder + '/r5g6b5.dds', folder + '/r5g6b5.ref', rng)


if __name__ == '__main__':
    main()
