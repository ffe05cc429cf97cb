#!/usr/bin/env python3
"""Decodes a block-DCT "GM" stream through ffmpeg's MPEG-1 decoder: the macroblock data
goes into an MPEG-1 sequence of one intra picture 16 pixels wide, the stream's macroblock
columns stacked top to bottom in one slice, the first macroblock given its address
increment. ffmpeg's planes are turned into pixels by the coder's own colour formula and
put back in columns; prints the padded picture as hex blue, green, red, alpha bytes.

usage: gm_mpeg1.py FILE
"""
import os
import subprocess
import sys
import tempfile


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]

    def put_bytes(self, data):
        for b in data:
            self.put(b, 8)

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def data(self):
        self.align()
        return bytes(int(''.join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))


def mpeg1_stream(gm):
    across, down = gm[2], gm[3]
    word = int.from_bytes(gm[4:8], 'little')
    scale = (word >> 22) & 31
    end = gm.index(b'\x00\x00\x01', 8)  # the end marker; the codes never emulate it
    macroblocks = gm[8:end]
    b = Bits()
    b.put_bytes(b'\x00\x00\x01\xb3')        # sequence header
    b.put(16, 12)
    b.put(16 * across * down, 12)
    b.put(1, 4)                            # square pixels
    b.put(3, 4)                            # 25 pictures a second
    b.put(0x3FFFF, 18)                     # variable bit rate
    b.put(1, 1)
    b.put(1023, 10)                        # buffer size
    b.put(0, 3)                            # not constrained, default matrices
    b.put_bytes(b'\x00\x00\x01\xb8')        # group of pictures
    b.put(0, 12)
    b.put(1, 1)                            # marker inside the time code
    b.put(0, 12)
    b.put(1, 1)                            # closed
    b.put(0, 6)
    b.put_bytes(b'\x00\x00\x01\x00')        # picture: reference 0, intra, no delay
    b.put(0, 10)
    b.put(1, 3)
    b.put(0xFFFF, 16)
    b.put(0, 1)
    b.align()
    b.put_bytes(b'\x00\x00\x01\x01')        # the one slice, from the first row
    b.put(scale, 5)
    b.put(0, 1)
    b.put(1, 1)                            # address increment of the first macroblock
    for byte in macroblocks:
        b.put(byte, 8)
    b.align()
    b.put_bytes(b'\x00\x00\x01\xb7')        # sequence end
    return b.data(), across, down


def clamp(v):
    return max(0, min(255, v + 128))


def main():
    gm = open(sys.argv[1], 'rb').read()
    stream, across, down = mpeg1_stream(gm)
    with tempfile.TemporaryDirectory() as tmp:
        source, target = os.path.join(tmp, 'p.m1v'), os.path.join(tmp, 'p.yuv')
        open(source, 'wb').write(stream)
        subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-f', 'mpegvideo', '-i', source, '-f', 'rawvideo',
                        '-pix_fmt', 'yuv420p', '-y', target], check=True, timeout=60)
        planes = open(target, 'rb').read()
    height = 16 * across * down
    lum, chroma = 16 * height, 8 * (height // 2)
    assert len(planes) >= lum + 2 * chroma, len(planes)
    Y, U, V = planes[:lum], planes[lum:lum + chroma], planes[lum + chroma:lum + 2 * chroma]
    width, rows = 16 * across, 16 * down
    out = bytearray(width * rows * 4)
    for k in range(across * down):
        column, row = k // down, k % down
        for y in range(16):
            for x in range(16):
                sy = 16 * k + y
                yy = Y[sy * 16 + x] - 128
                cb = U[(sy // 2) * 8 + x // 2] - 128
                cr = V[(sy // 2) * 8 + x // 2] - 128
                t = 76284 * yy - 16
                at = ((16 * row + y) * width + 16 * column + x) * 4
                out[at:at + 4] = bytes([clamp((t + 132252 * cb + 32768) >> 16),
                                        clamp((t - 25625 * cb - 53281 * cr + 32768) >> 16),
                                        clamp((t + 104595 * cr + 32768) >> 16), 255])
    print(out.hex())


main()
