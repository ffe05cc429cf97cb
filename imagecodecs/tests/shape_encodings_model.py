#!/usr/bin/env python3
"""An independent model of the shape format's pixel and palette encodings.

Reads cases, one a line, from the file named by the first argument:
  image CODE FLAGS WIDTH HEIGHT d:HEXDATA
  palette TYPE FLAGS COUNT d:HEXDATA
and prints one line per case: the decoded pixels (one index byte a pixel for 8 bits or
fewer, else blue, green, red, alpha) or the palette's entries followed by a space and its
reported bits (alpha, red, green, blue), in hex; "refused" when the data is too short.
Written from the format's description, not from the C++ code.
"""
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def widen(v, n):
    top = (1 << n) - 1
    return (v * 255 + (top + 1) // 2) // top


def bgra(r, g, b, a):
    return [b, g, r, a]


def le16(d, i):
    return d[i] | d[i + 1] << 8


def be16(d, i):
    return d[i] << 8 | d[i + 1]


def c1555(v):
    return bgra(widen(v >> 10 & 31, 5), widen(v >> 5 & 31, 5), widen(v & 31, 5), 255 if v & 0x8000 else 0)


def cbgr1555(v):
    return bgra(widen(v & 31, 5), widen(v >> 5 & 31, 5), widen(v >> 10 & 31, 5), 255 if v & 0x8000 else 0)


def c565(v):
    return bgra(widen(v >> 11, 5), widen(v >> 5 & 63, 6), widen(v & 31, 5), 255)


def c655(v):
    return bgra(widen(v >> 10, 6), widen(v >> 5 & 31, 5), widen(v & 31, 5), 255)


def c4444(v):
    return bgra(widen(v >> 8 & 15, 4), widen(v >> 4 & 15, 4), widen(v & 15, 4), widen(v >> 12, 4))


def cia88(v):
    return bgra(v & 255, v & 255, v & 255, v >> 8)


def cstp555(v):
    if v == 0:
        return [0, 0, 0, 0]
    return bgra(widen(v & 31, 5), widen(v >> 5 & 31, 5), widen(v >> 10 & 31, 5), 128 if v & 0x8000 else 255)


def crgb5a3(v):
    if v & 0x8000:
        return bgra(widen(v >> 10 & 31, 5), widen(v >> 5 & 31, 5), widen(v & 31, 5), 255)
    return bgra(widen(v >> 8 & 15, 4), widen(v >> 4 & 15, 4), widen(v & 15, 4), widen(v >> 12 & 7, 3))


# code: (bpp, pixel reader taking (data, row start, x) and answering a list of bytes)
def nib_low(d, r, x):
    b = d[r + x // 2]
    return [b & 15 if x % 2 == 0 else b >> 4]


def nib_high(d, r, x):
    b = d[r + x // 2]
    return [b >> 4 if x % 2 == 0 else b & 15]


def bit1(d, r, x):
    return [d[r + x // 8] >> (7 - x % 8) & 1]


def idx8(d, r, x):
    return [d[r + x]]


def px(n, fn):
    return lambda d, r, x: fn(d, r + x * n)


RGB24 = px(3, lambda d, i: bgra(d[i], d[i + 1], d[i + 2], 255))
ARGB = px(4, lambda d, i: bgra(d[i + 1], d[i + 2], d[i + 3], d[i]))
CODES = {
    1: (4, nib_low), 2: (8, idx8), 3: (15, px(2, lambda d, i: cbgr1555(le16(d, i)))),
    4: (24, RGB24), 5: (32, px(4, lambda d, i: bgra(d[i], d[i + 1], d[i + 2], d[i + 3]))),
    16: (4, nib_high), 17: (8, idx8), 18: (8, idx8), 19: (16, px(2, lambda d, i: cia88(be16(d, i)))),
    20: (16, px(2, lambda d, i: c565(be16(d, i)))), 21: (15, px(2, lambda d, i: crgb5a3(be16(d, i)))),
    22: (32, ARGB), 24: (4, nib_high), 25: (8, idx8), 26: (16, None),
    64: (4, nib_low), 65: (8, idx8), 66: (16, px(2, lambda d, i: cstp555(le16(d, i)))), 67: (24, RGB24),
    68: (1, bit1), 88: (4, nib_high), 89: (8, idx8), 90: (15, px(2, lambda d, i: c1555(be16(d, i)))),
    91: (16, px(2, lambda d, i: c565(be16(d, i)))), 92: (16, px(2, lambda d, i: c4444(be16(d, i)))),
    93: (24, RGB24), 94: (32, ARGB), 100: (8, idx8),
    101: (16, px(2, lambda d, i: bgra(d[i], d[i], d[i], d[i + 1]))),
    102: (24, px(3, lambda d, i: (lambda v: bgra(widen(v >> 12 & 63, 6), widen(v >> 6 & 63, 6), widen(v & 63, 6),
                                                  widen(v >> 18 & 63, 6)))(d[i] | d[i + 1] << 8 | d[i + 2] << 16))),
    103: (16, px(2, lambda d, i: c655(le16(d, i)))),
    106: (32, px(4, lambda d, i: (lambda v: bgra(widen(v >> 20 & 1023, 10), widen(v >> 10 & 1023, 10),
                                                  widen(v & 1023, 10), widen(v >> 30, 2)))(
        d[i] | d[i + 1] << 8 | d[i + 2] << 16 | d[i + 3] << 24))),
    109: (16, px(2, lambda d, i: c4444(le16(d, i)))), 120: (16, px(2, lambda d, i: c565(le16(d, i)))),
    121: (4, nib_low), 122: (4, nib_high), 123: (8, idx8),
    125: (32, px(4, lambda d, i: [d[i], d[i + 1], d[i + 2], d[i + 3]])),
    126: (15, px(2, lambda d, i: c1555(le16(d, i)))),
    127: (24, px(3, lambda d, i: [d[i], d[i + 1], d[i + 2], 255])),
}


def clamp(v):
    return max(0, min(255, v))


def yuv422(d, w, h):
    row = (w + 1) // 2 * 4
    if row * h > len(d):
        return None
    out = []
    for y in range(h):
        for x in range(w):
            p = y * row + x // 2 * 4
            yy = f32(1.164383 * (d[p + (x % 2) * 2] - 16))
            u, v = d[p + 1] - 128, d[p + 3] - 128
            r = f32(yy + f32(1.596027 * v))
            g = f32(f32(yy - f32(0.391762 * u)) - f32(0.812968 * v))
            b = f32(yy + f32(2.017232 * u))
            out += bgra(*[clamp(int(f32(c + 0.5))) for c in (r, g, b)], 255)
    return out


def yuv420(d, w, h):
    cw, ch = w // 2, h // 2
    if w * h + 2 * cw * ch > len(d):
        return None
    out = []
    for y in range(h):
        for x in range(w):
            u = v = 128
            if cw and ch:
                at = min(y // 2, ch - 1) * cw + min(x // 2, cw - 1)
                u, v = d[w * h + at], d[w * h + cw * ch + at]
            n = 255 * d[y * w + x] - 3971
            luma = abs(n) // 219 * (1 if n >= 0 else -1)
            r = f32(luma + f32(1.402 * (v - 128)))
            g = f32(f32(luma - f32(0.3441 * (u - 128))) - f32(0.7141 * (v - 128)))
            b = f32(luma + f32(1.772 * (u - 128)))
            out += bgra(*[int(min(255.0, max(0.0, c))) for c in (r, g, b)], 255)
    return out


def image(code, w, h, d):
    code &= 127
    if code in (99, 104):
        return yuv422(d, w, h)
    if code in (28, 108):
        return yuv420(d, w, h)
    bpp, fn = CODES[code]
    row = (w * (16 if bpp == 15 else bpp) + 7) // 8
    if row * h > len(d):
        return None
    if fn is None:
        return []
    out = []
    for y in range(h):
        for x in range(w):
            out += fn(d, y * row, x)
    return out


PALETTES = {
    32: (2, lambda d, i: cbgr1555(le16(d, i)), (1, 5, 5, 5)),
    33: (4, lambda d, i: bgra(d[i], d[i + 1], d[i + 2], d[i + 3]), (8, 8, 8, 8)),
    34: (3, lambda d, i: bgra(widen(d[i] & 63, 6), widen(d[i + 1] & 63, 6), widen(d[i + 2] & 63, 6), 255), (0, 6, 6, 6)),
    35: (2, lambda d, i: cstp555(le16(d, i)), (1, 5, 5, 5)),
    36: (3, lambda d, i: bgra(d[i], d[i + 1], d[i + 2], 255), (0, 8, 8, 8)),
    39: (0, None, (1, 8, 8, 8)), 40: (0, None, (1, 8, 8, 8)),
    41: (2, lambda d, i: c565(le16(d, i)), (0, 5, 6, 5)),
    42: (4, lambda d, i: [d[i], d[i + 1], d[i + 2], d[i + 3]], (8, 8, 8, 8)),
    44: (4, lambda d, i: c565(le16(d, i))[:3] + [d[i + 3]], (8, 5, 6, 5)),
    45: (2, lambda d, i: c1555(le16(d, i)), (1, 5, 5, 5)),
    46: (4, lambda d, i: c1555(le16(d, i))[:3] + [d[i + 3]], (8, 5, 5, 5)),
    48: (2, lambda d, i: cia88(le16(d, i)), (8, 8, 0, 0)),
    49: (2, lambda d, i: c565(le16(d, i)), (0, 5, 6, 5)),
    50: (2, lambda d, i: crgb5a3(le16(d, i)), (3, 5, 5, 5)),
    51: (None, None, (8, 8, 8, 8)),
    56: (4, lambda d, i: bgra(d[i + 1], d[i + 2], d[i + 3], d[i]), (8, 8, 8, 8)),
    57: (2, lambda d, i: c1555(le16(d, i)), (1, 5, 5, 5)),
}


def palette(kind, flags, count, d):
    size, fn, bits = PALETTES[kind & 127]
    entries = [[0, 0, 0, 0] for _ in range(count)]
    if kind & 127 == 51:
        half = (2 * count + 31) // 32 * 32
        for i in range(count):
            if half + 2 * i + 2 > len(d):
                break
            entries[i] = bgra(d[2 * i + 1], d[half + 2 * i], d[half + 2 * i + 1], d[2 * i])
    elif size:
        for i in range(count):
            if (i + 1) * size > len(d):
                break
            where = i
            if kind & 127 in (32, 33) and flags & 0x4000 and 8 <= i % 32 <= 23:
                where = i ^ 24
            entries[where] = fn(d, i * size)
    if kind & 127 in (34, 36) and count == 256 and len(d) >= 768 and d[765:768] == b'\0\0\0':
        entries[255][3] = 0
        bits = (1,) + bits[1:]
    return [c for e in entries for c in e], bits


def main():
    for line in open(sys.argv[1]):
        f = line.split()
        if not f:
            continue
        data = bytes.fromhex(f[-1][2:])
        if f[0] == 'image':
            out = image(int(f[1]), int(f[3]), int(f[4]), data)
            print('refused' if out is None else bytes(out).hex())
        else:
            out, bits = palette(int(f[1]), int(f[2]), int(f[3]), data)
            print(bytes(out).hex() + ' ' + ''.join('%02x' % b for b in bits))


if __name__ == '__main__':
    main()
