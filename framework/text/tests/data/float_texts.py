#!/usr/bin/env python3
"""Writes float_texts.txt: float bit patterns and the text the property files hold for
them, computed with Python's exact decimal arithmetic, independently of the program.

The text: the float's exact value rounded (half to even) to 64 digits after the point;
"-" for a negative value; "0" below 1, else the integer digits; then, when a digit after
the point is not zero, "." and those digits, at most 10, cut after the last non-zero one.
"""
import random
import struct
from decimal import Decimal, ROUND_HALF_EVEN, getcontext

getcontext().prec = 4000


def text(bits):
    value = struct.unpack("<f", struct.pack("<I", bits))[0]
    exact = Decimal(value).copy_abs().quantize(Decimal(1).scaleb(-64), rounding=ROUND_HALF_EVEN)
    whole, fraction = format(exact, "f").split(".")
    out = "-" if value < 0 else ""
    out += "0" if abs(value) < 1 else (whole.lstrip("0") or "0")
    fraction = fraction.rstrip("0")
    if fraction:
        out += "." + fraction[:10]
    return out


def bits_of(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def main():
    chosen = [2.0, 0.25, -0.5, 0.0, 0.1, 1234.5678, 3.0, 2.0 / 3.0, 1.0, -1.0, 1e-10, 123456789.0,
              3.4028234663852886e38, 1.401298464324817e-45, 1.1754943508222875e-38, 0.999999940395355,
              16777217.0, -0.0001, 1e-5, 65536.125]
    patterns = [bits_of(v) for v in chosen]
    generator = random.Random(20261214)
    while len(patterns) < 400:
        bits = generator.getrandbits(32)
        if (bits >> 23) & 0xFF != 0xFF:  # finite only
            patterns.append(bits)
    with open("float_texts.txt", "w") as out:
        for bits in patterns:
            out.write("%08x %s\n" % (bits, text(bits)))


if __name__ == "__main__":
    main()
