"""Random bone names and their name ids from crcmod's CRC-32/MPEG-2 of the ASCII
lower-cased bytes (bytes from 0x80 unchanged), one "hex-of-name id" pair a line."""
import random
import sys

import crcmod.predefined

crc = crcmod.predefined.mkCrcFun('crc-32-mpeg')
rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
alphabet = bytes(range(0x21, 0x7f)) + bytes(range(0x80, 0x100))
for _ in range(1000):
    name = bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 40)))
    folded = bytes(b + 32 if 0x41 <= b <= 0x5a else b for b in name)
    print(name.hex(), '%08x' % crc(folded))
