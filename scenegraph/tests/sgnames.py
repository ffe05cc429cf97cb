"""Keys of resource names, computed independently with crcmod.

Prints one line per name: name, group, instance, high instance, type (hex words).
Names are printed as hex, so the test reads them back as they were hashed.
"""
import sys

import crcmod

crc24 = crcmod.mkCrcFun(0x1864CFB, initCrc=0xB704CE, rev=False, xorOut=0)
crc32 = crcmod.mkCrcFun(0x104C11DB7, initCrc=0xFFFFFFFF, rev=False, xorOut=0)

DEFAULT_GROUP = 0x1C0532FA
SUFFIXES = [("_scen", 0x25232B11), ("_cres", 0xE519C933), ("_shpe", 0xFC6EB1F7), ("_lght", 0),
            ("_view", 0xBCA76DDC), ("_gmnd", 0x7BA3838C), ("_gmdc", 0xAC4F8687), ("_txmt", 0x49596978),
            ("_txtr", 0x1C4A276C), ("_anim", 0xFB00791E), ("_ansc", 0x499743E5), ("_lifo", 0xED534136)]


def lower(text):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in text)


def key(name):
    group, part = DEFAULT_GROUP, name
    if b"!" in name:
        head, part = name.split(b"!", 1)
        if head.startswith(b"#"):
            digits = head.lstrip(b"#")
            group = int(digits[2:], 16) if digits[:2].lower() == b"0x" else int(digits or b"0")
    if not part:
        return group, 0, 0, 0
    folded = lower(part)
    instance = crc24(folded) | 0xFF000000
    high = crc32(folded)
    kind = next((t for s, t in SUFFIXES if part.endswith(s.encode())), 0)
    return group, instance, high, kind


def names(count):
    # A small linear congruential generator, the same one the test uses.
    state = 12345
    alphabet = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_. "
    out = []
    for i in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        length = 1 + state % 40
        text = bytearray()
        for _ in range(length):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            text.append(alphabet[state % len(alphabet)])
        suffix = SUFFIXES[i % len(SUFFIXES)][0].encode() if i % 3 else b""
        group = b"#0x%x!" % (i * 2654435761 & 0xFFFFFFFF) if i % 5 == 0 else (b"#%d!" % i if i % 7 == 0 else b"")
        out.append(group + bytes(text) + suffix)
    return out


if __name__ == "__main__":
    for name in names(int(sys.argv[1])):
        g, inst, high, kind = key(name)
        sys.stdout.write("%s %08x %08x %08x %08x\n" % (name.hex(), g, inst, high, kind))
