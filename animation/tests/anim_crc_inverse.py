"""Names for name ids that have no known text: for each id argument (hex), a prefix
("bone0", "bone1", ...) with four bytes appended so that crcmod's CRC-32/MPEG-2 of the
ASCII lower-cased name is the id; prefixes are tried until none of the four bytes is NUL
or A-Z (lower-casing must leave them as they are). One "hex-of-name" line per id."""
import sys

import crcmod.predefined

POLY = 0x04C11DB7
crc = crcmod.predefined.mkCrcFun('crc-32-mpeg')


def unshift(register, steps):
    # Undoes steps shifts of the MSB-first register (the polynomial's low bit is set).
    for _ in range(steps):
        if register & 1:
            register = ((register ^ POLY) >> 1) | 0x80000000
        else:
            register >>= 1
    return register


def name_for(target):
    for n in range(100000):
        prefix = b'bone%d' % n
        register = crc(prefix)
        # Four appended bytes are xored into the register, then shifted 32 times.
        word = unshift(target, 32) ^ register
        tail = word.to_bytes(4, 'big')
        if any(b == 0 or 0x41 <= b <= 0x5a for b in tail):
            continue
        name = prefix + tail
        assert crc(name) == target
        return name
    raise SystemExit('no name for %08x' % target)


for argument in sys.argv[1:]:
    print(name_for(int(argument, 16)).hex())
