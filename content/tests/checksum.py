#!/usr/bin/env python3
"""An independent model of the 128-bit content checksum, written from its definition with
Python's big integers and a bit-at-a-time register, kept apart from the C++ code.

  checksum.py text <string>          checksum of the string's bytes, from the initial value
  checksum.py crosscheck <packtool>  random packages, written by packedfile.py in random
                                     record order and compression, checked against
                                     "packtool checksum"
  checksum.py damaged <packtool>     damaged packages: no checksum (exit 2, the record
                                     named), and no extraction of compressed bytes
  checksum.py seeds <folder>         fuzz seeds: packages with properties and object
                                     definitions
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resdb", "tests"))
import packedfile  # noqa: E402

WIDTH = 128
MASK = (1 << WIDTH) - 1
# The program's constants: generator x^128 + x^7 + x^2 + x + 1, initial value all ones.
GENERATOR = (1 << 7) | (1 << 2) | (1 << 1) | 1
INITIAL = MASK


def feed(register, data):
    """Most-significant-bit first, no reflection, no final XOR."""
    for byte in data:
        for bit in range(7, -1, -1):
            top = (register >> (WIDTH - 1)) & 1
            register = (register << 1) & MASK
            if top ^ ((byte >> bit) & 1):
                register ^= GENERATOR
    return register


def package_checksum(records):
    """records: {key4: bytes}; sorted by type, group, instance (then high), fed whole."""
    register = INITIAL
    for key in sorted(records, key=lambda k: (k[0], k[1], k[2], k[3])):
        register = feed(register, records[key])
    return "%032x" % register


def crosscheck(packtool):
    rng = random.Random(20261213)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="checksum_crosscheck_") as tmp:
        for n in range(12):
            records = {}
            for i in range(rng.randint(0, 9)):
                key = (rng.choice([0x4F424A44, 0x80000000, 0x7FFFFFFF, 0x1C4A276C]), rng.randint(0, 3),
                       rng.randint(0, 5), rng.choice([0, 0, 1]))
                size = rng.choice([0, 1, 15, 16, 17, 100, 3000])
                records[key] = bytes(rng.getrandbits(8) for _ in range(size)) if rng.random() < 0.5 \
                    else packedfile.content(i, size)
            entries = []
            for key, data in records.items():
                # As writers do, a record is stored compressed only when that saves bytes.
                packed = packedfile.lz_compress(data) if len(data) >= 50 and rng.random() < 0.5 else None
                if packed is not None and len(packed) < len(data):
                    entries.append((key, packed, len(data)))
                else:
                    entries.append((key, data, None))
            rng.shuffle(entries)
            path = os.path.join(tmp, "random%d.package" % n)
            packedfile.write_package(path, entries, index_minor=2)
            expected = package_checksum(records)
            result = subprocess.run([packtool, "checksum", path], capture_output=True, text=True)
            got = result.stdout.split()[0] if result.returncode == 0 and result.stdout else "(%s)" % result.stderr
            if got != expected:
                print("package %d: packtool %s, model %s" % (n, got, expected))
                failures += 1
    print("checksum crosscheck: %d failures" % failures)
    return 1 if failures else 0


def damaged(packtool):
    import struct
    obj = (0x4F424A44, 1, 0x80, 0)
    data = packedfile.content(7, 5000)
    packed = packedfile.lz_compress(data)
    assert len(packed) < len(data)
    plain = ((0x1C4A276C, 1, 1, 0), packedfile.content(8, 300), None)
    cases = {
        # The stored block ends halfway: the record cannot be read.
        "truncated": ([(obj, packed[:len(packed) // 2], len(data)), plain], {}, "type = 4f424a44u"),
        # The directory names instance 0x81 instead of 0x80: the record would read compressed.
        "stray": ([(obj, packed, None), plain],
                  {"directory_override": struct.pack("<4I", obj[0], obj[1], 0x81, len(data))}, "instance ID = 81u"),
    }
    failures = 0
    with tempfile.TemporaryDirectory(prefix="checksum_damaged_") as tmp:
        good = os.path.join(tmp, "good.package")
        packedfile.write_package(good, [(obj, packed, len(data)), plain])
        result = subprocess.run([packtool, "checksum", good], capture_output=True, text=True)
        if result.returncode != 0 or not result.stdout.startswith(package_checksum({obj: data, plain[0]: plain[1]})):
            print("good package: exit %d, %r %r" % (result.returncode, result.stdout, result.stderr))
            failures += 1
        for name, (records, options, named) in cases.items():
            path = os.path.join(tmp, name + ".package")
            packedfile.write_package(path, records, **options)
            result = subprocess.run([packtool, "checksum", good, path], capture_output=True, text=True)
            lines = result.stdout.splitlines()
            if result.returncode != 2 or len(lines) != 1 or named not in result.stderr:
                print("%s: checksum exit %d, %r, %r" % (name, result.returncode, lines, result.stderr))
                failures += 1
            folder = os.path.join(tmp, name + "-records")
            result = subprocess.run([packtool, "extract", path, folder], capture_output=True, text=True)
            written = {f: open(os.path.join(folder, f), "rb").read() for f in os.listdir(folder)} \
                if os.path.isdir(folder) else {}
            if result.returncode != 2 or any(b == packed for b in written.values()):
                print("%s: extract exit %d, wrote %s" % (name, result.returncode, sorted(written)))
                failures += 1
    print("damaged packages: %d failures" % failures)
    return 1 if failures else 0


def seeds(folder):
    import struct
    os.makedirs(folder, exist_ok=True)

    def strings(*texts):
        return b"".join(struct.pack("<I", len(t)) + t for t in texts)

    def objd(name, version, fields):
        return name.ljust(64, b"\0")[:64] + struct.pack("<i", version) + struct.pack("<%dh" % len(fields), *fields)

    properties = (0xCDB467B8, 3, 1, 0)
    packedfile.write_package(os.path.join(folder, "properties.package"), [
        (properties, struct.pack("<I", 2) + strings(b"version", b"4", b"crc", b"0123456789abcdef0123456789ABCDEF"),
         None),
        ((0x4F424A44, 0x7F000001, 0x80, 0), objd(b"Chair", 140, list(range(106))), None)])
    packedfile.write_package(os.path.join(folder, "objd-formats.package"), [
        ((0x4F424A44, 1, 1, 0), objd(b"Old", 136, [7] * 78), None),
        ((0x4F424A44, 1, 2, 0), objd(b"N" * 64, 141, []), None),
        ((0x4F424A44, 1, 3, 0), objd(b"Short", 139, [1, 2, 3]), None),
        (properties, struct.pack("<I", 0x7FFFFFFF) + strings(b"version"), None)])


def main(argv):
    if len(argv) == 3 and argv[1] == "seeds":
        seeds(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "text":
        print("%032x" % feed(INITIAL, argv[2].encode()))
        return 0
    if len(argv) == 3 and argv[1] == "crosscheck":
        return crosscheck(argv[2])
    if len(argv) == 3 and argv[1] == "damaged":
        return damaged(argv[2])
    print(__doc__)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
