#!/usr/bin/python3
"""Writes string_hash_fixture.txt: random names with their CRC-32/MPEG-2 and CRC-24
values computed by crcmod, an implementation independent of ours (Debian python3-crcmod).
Each line: hex bytes, crc32, crc32 of the ASCII-lower-cased bytes, crc24, crc24 lower."""
import random
import crcmod.predefined

crc32 = crcmod.predefined.mkCrcFun('crc-32-mpeg')
crc24 = crcmod.predefined.mkCrcFun('crc-24')


def lower(data):
    return bytes(b + 32 if 0x41 <= b <= 0x5A else b for b in data)


rng = random.Random(20261213)
with open('string_hash_fixture.txt', 'w') as out:
    for i in range(1000):
        length = rng.choice([0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 64, 100, rng.randint(1, 300)])
        data = bytes(rng.randint(1, 255) for _ in range(length))
        out.write('%s %08x %08x %06x %06x\n' % (data.hex() or '-', crc32(data), crc32(lower(data)),
                                                  crc24(data), crc24(lower(data))))
