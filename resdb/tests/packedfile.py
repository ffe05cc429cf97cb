#!/usr/bin/env python3
"""An independent reader and writer of packed resource files, kept apart from the C++
code on purpose: it is written from the file layout alone, so the two implementations
check each other.

  packedfile.py golden <folder>        writes the golden files and their manifest
  packedfile.py read <package>         lists a package with this reader
  packedfile.py crosscheck <packtool>  packtool packs what this script writes and this
                                       script reads it back; packtool extracts what this
                                       script packs
  packedfile.py discover <packtool>    packtool discover lists the packages and folders of
                                       files this script lays out, with their record counts,
                                       through link loops that it leaves alone
  packedfile.py allornothing <packtool>
                                       packtool runs cut short by a file-size limit (an
                                       error, or a kill) leave the old package intact
"""

import os
import random
import re
import resource
import signal
import struct
import subprocess
import sys
import tempfile

MAGIC = b"DBPF"
DIRECTORY_KEY = (0xE86B1EEF, 0xE86B1EEF, 0x286B1F03, 0)
DAMAGED_DIRECTORY_KEY = (0xE86B1EEF, 0xE86B1EEF, 0x286B1F03, 0xFF00)
MAX_DECOMPRESSED = 0x1000000


# ---- record contents both sides can compute ----

def content(seed, size):
    """The bytes of a test record: compressible, different per seed."""
    return bytes(((seed * 31 + ((i // 8) % 7) * 13 + i % 4) & 0xFF) for i in range(size))


# ---- LZ block ----

def lz_decompress(record):
    """Decodes a compressed record (u32 LE total size, then the LZ block)."""
    if len(record) < 9:
        raise ValueError("compressed record too short")
    total = struct.unpack_from("<I", record, 0)[0]
    if total != len(record):
        raise ValueError("stored size %d is not the record size %d" % (total, len(record)))
    data = record[4:]
    tag = (data[0] << 8) | data[1]
    if tag == 0x10FB:
        pos = 2
    elif tag == 0x11FB:
        pos = 5
    else:
        raise ValueError("bad LZ tag %04x" % tag)
    size = (data[pos] << 16) | (data[pos + 1] << 8) | data[pos + 2]
    pos += 3
    out = bytearray()

    def literals(count):
        nonlocal pos
        if pos + count > len(data):
            raise ValueError("literals past the end")
        out.extend(data[pos:pos + count])
        pos += count

    def match(offset, length):
        if offset > len(out):
            raise ValueError("match before the start")
        for _ in range(length):
            out.append(out[-offset])

    while True:
        if pos >= len(data):
            raise ValueError("no end command")
        b0 = data[pos]
        if b0 < 0x80:
            b1 = data[pos + 1]
            pos += 2
            literals(b0 & 3)
            match(((b0 & 0x60) << 3) + b1 + 1, ((b0 >> 2) & 7) + 3)
        elif b0 < 0xC0:
            b1, b2 = data[pos + 1], data[pos + 2]
            pos += 3
            literals(b1 >> 6)
            match(((b1 & 0x3F) << 8) + b2 + 1, (b0 & 0x3F) + 4)
        elif b0 < 0xE0:
            b1, b2, b3 = data[pos + 1], data[pos + 2], data[pos + 3]
            pos += 4
            literals(b0 & 3)
            match(((b0 & 0x10) << 12) + (b1 << 8) + b2 + 1, ((b0 & 0x0C) << 6) + b3 + 5)
        elif b0 < 0xFC:
            pos += 1
            literals(((b0 & 0x1F) << 2) + 4)
        else:
            pos += 1
            literals(b0 & 3)
            break
        if len(out) > size:
            raise ValueError("output past the stated size")
    if len(out) != size:
        raise ValueError("decoded %d bytes, header says %d" % (len(out), size))
    return bytes(out)


def lz_compress(data, long_tag=False):
    """A small greedy encoder of our own (2- and 3-byte match commands, literal runs)."""
    out = bytearray()
    pending = bytearray()
    table = {}
    i = 0

    def flush_literals(keep):
        # Runs of multiples of four until fewer than four (plus `keep`) remain for the
        # next command, which carries up to three literals itself.
        nonlocal pending
        while len(pending) - keep >= 4:
            run = min(112, (len(pending) - keep) // 4 * 4)
            out.append(0xE0 | ((run - 4) >> 2))
            out.extend(pending[:run])
            pending = pending[run:]

    while i < len(data):
        best_len, best_off = 0, 0
        if i + 3 <= len(data):
            candidate = table.get(data[i:i + 3])
            if candidate is not None and i - candidate <= 16384:
                length = 0
                while i + length < len(data) and length < 67 and data[candidate + length] == data[i + length]:
                    length += 1
                best_len, best_off = length, i - candidate
            table[data[i:i + 3]] = i
        if best_len >= 4 or (best_len == 3 and best_off <= 1024):
            flush_literals(0)
            lit = len(pending)
            if best_len <= 10 and best_off <= 1024:
                off = best_off - 1
                out.append(((off >> 3) & 0x60) | ((best_len - 3) << 2) | lit)
                out.append(off & 0xFF)
            else:
                off = best_off - 1
                out.append(0x80 | (best_len - 4))
                out.append((lit << 6) | (off >> 8))
                out.append(off & 0xFF)
            out.extend(pending)
            pending = bytearray()
            i += best_len
        else:
            pending.append(data[i])
            i += 1
    flush_literals(0)
    out.append(0xFC | len(pending))
    out.extend(pending)
    size = len(data)
    head = (b"\x11\xfb\x00\x00\x00" if long_tag else b"\x10\xfb") + bytes([size >> 16, (size >> 8) & 0xFF, size & 0xFF])
    block = head + bytes(out)
    return struct.pack("<I", len(block) + 4) + block


# ---- writer ----

def write_package(path, records, index_minor=None, holes=(), header=None, layout="records-first",
                  directory_override=None, gap=0, directory_key=DIRECTORY_KEY):
    """records: list of (key4, stored bytes, decompressed size or None).
    layout: "records-first" puts records, then directory, index, holes; "index-first"
    puts the index and hole table right after the header. gap: unused bytes before the
    first record. directory_key: the key the directory is stored under (another one
    makes a damaged directory)."""
    if index_minor is None:
        index_minor = 2 if any(k[3] for k, _, _ in records) else 1
    compressed = [(k, d) for k, _, d in records if d is not None]
    entries = list(records)
    if compressed or directory_override is not None:
        if directory_override is not None:
            directory = directory_override
        else:
            directory = b"".join(
                struct.pack("<4I" if index_minor == 2 else "<3I", *(k if index_minor == 2 else k[:3])) +
                struct.pack("<I", d) for k, d in compressed)
        entries.append((directory_key, directory, None))
    entry_size = 24 if index_minor == 2 else 20
    index_size = entry_size * len(entries)
    hole_size = 8 * len(holes)

    body = bytearray(gap)
    base = 96
    if layout == "index-first":
        base += index_size + hole_size
    offsets = []
    for _, stored, _ in entries:
        if stored:
            offsets.append(base + len(body))
            body.extend(stored)
        else:
            offsets.append(0)
    if layout == "index-first":
        index_offset = 96
        hole_offset = 96 + index_size
    else:
        index_offset = base + len(body)
        hole_offset = index_offset + index_size
    index = bytearray()
    for (key, stored, _), offset in zip(entries, offsets):
        words = key if index_minor == 2 else key[:3]
        index.extend(struct.pack("<%dI" % len(words), *words))
        index.extend(struct.pack("<II", offset, len(stored)))
    hole_bytes = b"".join(struct.pack("<II", o, s) for o, s in holes)
    fields = {
        "magic": MAGIC, "major": 1, "minor": 1, "user1": 0, "user2": 0,
        "index_major": 7, "index_count": len(entries), "index_offset": index_offset if entries else 0,
        "index_size": index_size, "hole_count": len(holes), "hole_offset": hole_offset if holes else 0,
        "hole_size": hole_size, "index_minor": index_minor,
    }
    fields.update(header or {})
    head = (fields["magic"] + struct.pack("<7I", fields["major"], fields["minor"], fields["user1"], fields["user2"],
                                          0, 0, 0) +
            struct.pack("<8I", fields["index_major"], fields["index_count"], fields["index_offset"],
                        fields["index_size"], fields["hole_count"], fields["hole_offset"], fields["hole_size"],
                        fields["index_minor"]) + bytes(32))
    assert len(head) == 96
    with open(path, "wb") as f:
        if layout == "index-first":
            f.write(head + index + hole_bytes + body)
        else:
            f.write(head + body + index + hole_bytes)


# ---- reader ----

class PackageError(Exception):
    pass


def read_package(path):
    """Returns (header dict, {key4: bytes}, holes). Raises PackageError on damage."""
    with open(path, "rb") as f:
        data = f.read()
    length = len(data)
    if length < 96:
        raise PackageError("shorter than a header")
    if data[:4] != MAGIC:
        raise PackageError("bad magic %r" % data[:4])
    (major, minor, user1, user2, _, _, _) = struct.unpack_from("<7I", data, 4)
    (index_major, count, index_offset, index_size, hole_count, hole_offset, hole_size,
     index_minor) = struct.unpack_from("<8I", data, 32)
    if major >= 2:
        raise PackageError("major version %d" % major)
    if major == 0 or (major == 1 and minor == 0):
        index_minor = 1
    if index_minor not in (1, 2):
        raise PackageError("index minor version %d" % index_minor)
    entry_size = 24 if index_minor == 2 else 20
    if count * entry_size != index_size:
        raise PackageError("index size %d is not %d x %d" % (index_size, count, entry_size))
    if index_offset >= length and (index_offset or index_size):
        raise PackageError("index offset past the end")
    if index_offset + index_size > length:
        raise PackageError("index past the end")
    if hole_count * 8 != hole_size:
        raise PackageError("hole table size %d is not %d x 8" % (hole_size, hole_count))
    if hole_offset + hole_size > length:
        raise PackageError("hole table past the end")
    entries = {}
    for i in range(count):
        at = index_offset + i * entry_size
        if index_minor == 2:
            t, g, inst, hi, off, size = struct.unpack_from("<6I", data, at)
        else:
            t, g, inst, off, size = struct.unpack_from("<5I", data, at)
            hi = 0
        if size and (off < 96 or off + size > length):
            raise PackageError("record past the end")
        entries[(t, g, inst, hi)] = (off, size)
    decompressed = {}
    if DIRECTORY_KEY in entries:
        off, size = entries[DIRECTORY_KEY]
        width = 20 if index_minor == 2 else 16
        for at in range(off, off + size - width + 1, width):
            words = struct.unpack_from("<5I" if index_minor == 2 else "<4I", data, at)
            key = tuple(words[:-1]) if index_minor == 2 else tuple(words[:3]) + (0,)
            if words[-1] > MAX_DECOMPRESSED:
                raise PackageError("decompressed size above 16 MiB")
            decompressed[key] = words[-1]
    records = {}
    for key, (off, size) in entries.items():
        if key[0] == DIRECTORY_KEY[0]:
            continue
        stored = data[off:off + size]
        if decompressed.get(key, 0) > size:
            try:
                records[key] = lz_decompress(stored)
            except (ValueError, IndexError) as error:
                raise PackageError("record %r: %s" % (key, error))
            if len(records[key]) != decompressed[key]:
                raise PackageError("record %r decompresses to the wrong size" % (key,))
        else:
            records[key] = stored
    holes = [struct.unpack_from("<II", data, hole_offset + 8 * i) for i in range(hole_count)]
    # Live blocks never overlap each other or the index, hole table and header.
    blocks = sorted([(o, o + s) for o, s in entries.values() if s] +
                    ([(index_offset, index_offset + index_size)] if index_size else []) +
                    ([(hole_offset, hole_offset + hole_size)] if hole_size else []))
    for (a0, a1), (b0, _) in zip(blocks, blocks[1:]):
        if b0 < a1:
            raise PackageError("blocks overlap at %d" % b0)
    header = {"major": major, "minor": minor, "user1": user1, "user2": user2, "index_major": index_major,
              "index_minor": index_minor, "count": count, "holes": hole_count}
    return header, records, holes


# ---- golden files ----

def golden(folder):
    os.makedirs(folder, exist_ok=True)
    manifest = []

    def make(name, specs, expect=None, **options):
        """specs: list of (key4, size, seed, how) with how in plain / lz / lz11 / same."""
        records = []
        lines = []
        for key, size, seed, how in specs:
            data = content(seed, size)
            if how in ("lz", "lz11"):
                packed = lz_compress(data, long_tag=how == "lz11")
                assert len(packed) < size, "golden record %r does not compress" % (key,)
                records.append((key, packed, size))
            elif how == "same":  # listed in the directory with its own stored size
                records.append((key, data, size))
            else:
                records.append((key, data, None))
            compressed = 1 if how in ("lz", "lz11") else 0
            lines.append("  %08x %08x %08x %08x %d %d %d" % (key + (size, seed, compressed)))
        write_package(os.path.join(folder, name), records, **options)
        if expect:
            manifest.append("%s refuse %s" % (name, expect))
        else:
            manifest.append("%s ok %d" % (name, len(specs)))
            manifest.extend(lines)

    make("empty.package", [])
    make("v1-basic.package", [((0x53545223, 1, 1, 0), 500, 1, "lz"), ((0x53545223, 1, 2, 0), 49, 2, "plain"),
                              ((0x0000000A, 0, 0, 0), 0, 3, "plain"), ((0x7FFFFFFF, 2, 9, 0), 5000, 4, "plain"),
                              ((0x80000000, 2, 9, 0), 700, 5, "lz11")])
    make("v2-high.package", [((0x53545223, 1, 1, 0), 100, 6, "plain"), ((0x53545223, 1, 1, 5), 2000, 7, "lz"),
                             ((0x53545223, 1, 2, 0xFFFFFFFF), 600, 8, "plain")])
    make("major0.package", [((1, 2, 3, 0), 64, 9, "plain")], header={"major": 0, "minor": 0, "index_minor": 0})
    make("index-first.package", [((5, 5, i, 0), 100 + i * 37, 10 + i, "plain" if i % 2 else "lz")
                                 for i in range(6)], layout="index-first")
    make("dir-equal.package", [((9, 9, 9, 0), 300, 11, "same")])
    make("grouped.package", [((0x100 + i % 4, i % 3, i, 0), (70000 if i == 17 else 40 + i * 13), 20 + i,
                              "lz" if i % 5 == 0 and i > 0 else "plain") for i in range(100)])
    # The hole table lists the bytes between two records.
    specs = [((3, 3, 1, 0), 100, 30, "plain"), ((3, 3, 2, 0), 100, 31, "plain")]
    records = [(k, content(seed, size), None) for k, size, seed, _ in specs]
    records.insert(1, ((0xFFFF, 0, 0, 0), b"\0" * 50, None))
    write_package(os.path.join(folder, "holes.package"), records)
    with open(os.path.join(folder, "holes.package"), "r+b") as f:
        data = bytearray(f.read())
        count, index_offset = struct.unpack_from("<II", data, 36)
        # Remove the filler entry from the index (it is the second of three) and list its
        # bytes as a hole in a table appended at the end.
        del data[index_offset + 20:index_offset + 40]
        struct.pack_into("<II", data, 36, count - 1, index_offset)
        struct.pack_into("<I", data, 44, (count - 1) * 20)
        hole_offset = len(data)
        data += struct.pack("<II", 196, 50)
        struct.pack_into("<III", data, 48, 1, hole_offset, 8)
        f.seek(0)
        f.truncate()
        f.write(data)
    manifest.append("holes.package ok 2")
    manifest.extend("  %08x %08x %08x %08x %d %d 0" % (k + (size, seed)) for k, size, seed, _ in specs)

    one = [((1, 1, 1, 0), 64, 40, "plain")]
    make("major2.package", one, expect="major version 2", header={"major": 2})
    make("indexminor0.package", one, expect="index minor 0 with minor 1", header={"index_minor": 0})
    make("index-size.package", one, expect="index size mismatch", header={"index_size": 21})
    make("index-offset.package", one, expect="index offset at the end", header={"index_offset": 96 + 64 + 20})
    make("hole-size.package", one, expect="hole table size mismatch",
         header={"hole_count": 1, "hole_offset": 96, "hole_size": 7})
    make("dir-huge.package", one, expect="directory size above 16 MiB",
         directory_override=struct.pack("<4I", 1, 1, 1, 0x1000001))
    # A byte of the directory's key changed: the directory is lost and its compressed record
    # would read as its compressed bytes.
    make("dir-key.package", [((7, 7, 1, 0), 20000, 41, "lz"), ((7, 7, 2, 0), 300, 42, "plain")],
         expect="directory key damaged", index_minor=2, directory_key=DAMAGED_DIRECTORY_KEY)

    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


# ---- cross-check with the project's tool ----

def key_name(key):
    if key[3]:
        return "%08x-%08x-%08x-%08x.bin" % key
    return "%08x-%08x-%08x.bin" % key[:3]


def crosscheck(packtool):
    rng = random.Random(7)
    with tempfile.TemporaryDirectory(prefix="packed_crosscheck_") as tmp:
        records_dir = os.path.join(tmp, "records")
        os.makedirs(records_dir)
        expected = {}
        sizes = [0, 1, 49, 50, 51, 512, 513, 4095, 4096, 4097, 70000, 300000]
        for i, size in enumerate(sizes * 2):
            key = (0x1000 + i % 5, i % 3, i, 7 if i % 7 == 3 else 0)
            data = content(i, size) if i % 2 == 0 else bytes(rng.getrandbits(8) for _ in range(size))
            expected[key] = data
            with open(os.path.join(records_dir, key_name(key)), "wb") as f:
                f.write(data)
        failures = 0
        for mode in ([], ["--no-compress"]):
            package = os.path.join(tmp, "project.package")
            subprocess.run([packtool, "create", package, records_dir, "--replace"] + mode, check=True)
            header, records, holes = read_package(package)
            if records != expected:
                for key in sorted(set(records) | set(expected)):
                    if records.get(key) != expected.get(key):
                        print("mismatch in %r (%s)" % (key, mode or "compressed"))
                        failures += 1
            if header["index_minor"] != 2:
                print("expected the wide index for high instances")
                failures += 1
        # The project reads what this script writes.
        golden_dir = os.path.join(tmp, "golden")
        golden(golden_dir)
        for name in ("v1-basic.package", "v2-high.package", "index-first.package", "grouped.package"):
            out = os.path.join(tmp, "extract-" + name)
            subprocess.run([packtool, "extract", os.path.join(golden_dir, name), out], check=True)
            _, records, _ = read_package(os.path.join(golden_dir, name))
            for key, data in records.items():
                with open(os.path.join(out, key_name(key)), "rb") as f:
                    if f.read() != data:
                        print("packtool extract differs for %r in %s" % (key, name))
                        failures += 1
        failures += check_damaged_directory(packtool, os.path.join(golden_dir, "dir-key.package"),
                                            os.path.join(tmp, "extract-dir-key"))
        # And refuses what this script refuses.
        for name in ("major2.package", "index-size.package", "dir-huge.package", "dir-key.package"):
            result = subprocess.run([packtool, "list", os.path.join(golden_dir, name)], capture_output=True)
            if result.returncode == 0:
                print("packtool accepted the damaged %s" % name)
                failures += 1
        print("crosscheck: %d failures" % failures)
        return 1 if failures else 0


def check_damaged_directory(packtool, path, out):
    """packtool shows every index entry of a package whose directory key is damaged, names
    the damage and exits 2; it extracts nothing from it."""
    failures = 0
    damaged = "%08x-%08x-%08x-%08x" % DAMAGED_DIRECTORY_KEY
    listing = subprocess.run([packtool, "list", path], capture_output=True, text=True)
    rows = [line for line in listing.stdout.splitlines()
            if re.match(r"^  (directory )?[0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} ", line)]
    shown = [line for line in rows if line.startswith("  directory ") and line.endswith(" damaged key")]
    count = struct.unpack_from("<I", open(path, "rb").read(), 36)[0]
    if listing.returncode != 2 or damaged not in listing.stderr:
        print("packtool list of a damaged directory key: exit %d, %r" % (listing.returncode, listing.stderr))
        failures += 1
    if len(rows) != count or len(shown) != 1 or damaged.replace("-", " ") not in shown[0]:
        print("packtool list showed %d of %d index entries, the directory's as %r" % (len(rows), count, shown))
        failures += 1
    extract = subprocess.run([packtool, "extract", path, out], capture_output=True, text=True)
    if extract.returncode != 2 or damaged not in extract.stderr or (os.path.isdir(out) and os.listdir(out)):
        print("packtool extract of a damaged directory key: exit %d, %r" % (extract.returncode, extract.stderr))
        failures += 1
    return failures


def write_records(folder, records):
    os.makedirs(folder, exist_ok=True)
    for key, data in records.items():
        with open(os.path.join(folder, key_name(key)), "wb") as f:
            f.write(data)


def run_limited(command, limit, killed):
    """Runs command with files limited to limit bytes: past it a write fails, or the
    process is killed (SIGXFSZ) when killed is set."""
    def limit_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if not killed:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    return subprocess.run(command, preexec_fn=limit_files, capture_output=True)


def cut_runs(packtool, tmp, old, new, before, replace, killed):
    """Runs packtool create over the package under a range of file-size limits; returns
    the failures seen and the outcomes (refused, done)."""
    failures = 0
    outcomes = set()
    work = os.path.join(tmp, "%s-%s" % ("replace" if replace else "update", "killed" if killed else "error"))
    os.makedirs(work)
    package = os.path.join(work, "p.package")
    mode = ["--replace"] if replace else []
    # Cut while copying the old package, while storing records, while flushing the new
    # one, and not at all.
    limits = [0, 200, len(before) // 2, len(before) + 100] + \
             [len(before) + step for step in (6000, 15000, 30000, 45000, 60000)] + [1 << 30]
    for limit in limits:
        with open(package, "wb") as f:
            f.write(before)
        result = run_limited([packtool, "create", package, os.path.join(tmp, "new")] + mode, limit, killed)
        with open(package, "rb") as f:
            after = f.read()
        case = "limit %d%s%s" % (limit, " --replace" if replace else "", " killed" if killed else "")
        leftovers = sorted(set(os.listdir(work)) - {"p.package"})
        for name in leftovers:
            os.remove(os.path.join(work, name))
        if result.returncode != 0:
            outcomes.add("refused")
            if after != before:
                print("%s: failed (%d) but changed the package" % (case, result.returncode))
                failures += 1
            if leftovers and not killed:
                print("%s: left %s behind" % (case, leftovers))
                failures += 1
            if not killed and b".cpp (" in result.stderr:
                print("%s: debug lines reach the user: %r" % (case, result.stderr))
                failures += 1
            continue
        outcomes.add("done")
        _, records, _ = read_package(package)
        if records != (dict(new) if replace else {**old, **new}):
            print("%s: succeeded with the wrong records" % case)
            failures += 1
    if outcomes != {"refused", "done"}:
        print("replace=%s killed=%s: only %s" % (replace, killed, outcomes))
        failures += 1
    return failures


def all_or_nothing(packtool):
    rng = random.Random(11)
    with tempfile.TemporaryDirectory(prefix="packed_allornothing_") as tmp:
        old = {(0x2000, 0, i, 0): bytes(rng.getrandbits(8) for _ in range(3000 + 500 * i)) for i in range(4)}
        new = {(0x2001, 1, i, 0): (content(i, 20000) if i % 2 else bytes(rng.getrandbits(8) for _ in range(9000)))
               for i in range(6)}
        write_records(os.path.join(tmp, "old"), old)
        write_records(os.path.join(tmp, "new"), new)
        package = os.path.join(tmp, "p.package")
        subprocess.run([packtool, "create", package, os.path.join(tmp, "old")], check=True)
        with open(package, "rb") as f:
            before = f.read()
        failures = sum(cut_runs(packtool, tmp, old, new, before, replace, killed)
                       for replace in (False, True) for killed in (False, True))
    print("allornothing: %d failures" % failures)
    return 1 if failures else 0


# Seconds a discovery of a handful of files may take, however its folders are linked.
DISCOVER_LIMIT = 60


def discover(packtool):
    with tempfile.TemporaryDirectory(prefix="packed_discover_") as tmp:
        def package(relative, count):
            path = os.path.join(tmp, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            write_package(path, [((0x4F424A44, 0xFFFFFFFF, i + 1, 0), content(i, 40), None) for i in range(count)])
        package("a.package", 3)
        package("Deep/er/B.PACKAGE", 5)
        package("Deep/empty.package", 0)
        package("Deep/not-a-package.dat", 2)
        os.makedirs(os.path.join(tmp, "Talk.files"))
        for name in ("00000081.STR_", "00000082.STR_"):
            with open(os.path.join(tmp, "Talk.files", name), "wb") as f:
                f.write(b"text")
        # Two link loops, as a user's download folder may hold them: neither is followed, so
        # the listing is the same as without them.
        os.symlink("..", os.path.join(tmp, "Deep", "up"))
        os.symlink(tmp, os.path.join(tmp, "selfdir"))
        try:
            result = subprocess.run([packtool, "discover", tmp], capture_output=True, text=True,
                                    timeout=DISCOVER_LIMIT)
        except subprocess.TimeoutExpired:
            print("packtool discover did not end within %d s" % DISCOVER_LIMIT)
            return 1
        expected = ("       0  Deep/empty.package\n       5  Deep/er/B.PACKAGE\n       2  Talk.files/\n"
                    "       3  a.package\n4 found, 10 records\n")
        missing = subprocess.run([packtool, "discover", os.path.join(tmp, "missing")], capture_output=True, text=True)
        failures = 0
        if result.returncode != 0 or result.stdout != expected:
            print("packtool discover printed:\n%s%s\nexpected:\n%s" % (result.stdout, result.stderr, expected))
            failures += 1
        if missing.returncode == 0 or "not a folder" not in missing.stderr:
            print("packtool discover accepted a missing folder")
            failures += 1
        print("discover: %d failures" % failures)
        return 1 if failures else 0


RECOVERY_MARKER = b"\x8bKRDB\r\n\x1a\nRECOV\x00\xe7"


def maintenance(packtool):
    """packtool compact drops the free space and keeps every record; packtool recover
    copies the records of a package found behind other bytes into a new package."""
    rng = random.Random(5)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="packed_maintenance_") as tmp:
        package = os.path.join(tmp, "p.package")
        final = {(0x3000, 0, i, 0): (content(i, 4000) if i % 2 else bytes(rng.getrandbits(8) for _ in range(3000 + i)))
                 for i in range(8)}
        stored = [(k, lz_compress(d), len(d)) if k[2] == 1 else (k, d, None) for k, d in final.items()]
        write_package(package, stored, holes=[(96, 5000)], gap=5000)
        before = os.path.getsize(package)
        subprocess.run([packtool, "compact", package], check=True, capture_output=True)
        _, records, holes_after = read_package(package)
        if records != final or holes_after or os.path.getsize(package) >= before - 5000:
            print("compact: records equal %s, holes %r, %d -> %d bytes" %
                  (records == final, holes_after, before, os.path.getsize(package)))
            failures += 1
        with open(package, "rb") as f:
            data = f.read()
        behind = os.path.join(tmp, "behind.package")
        with open(behind, "wb") as f:
            f.write(bytes(rng.getrandbits(8) for _ in range(300)) + RECOVERY_MARKER + data)
        recovered = os.path.join(tmp, "recovered.package")
        subprocess.run([packtool, "recover", behind, recovered], check=True, capture_output=True)
        if read_package(recovered)[1] != final:
            print("recover: the records differ")
            failures += 1
        if subprocess.run([packtool, "compact", behind], capture_output=True).returncode == 0:
            print("compact accepted a package whose header is behind other bytes")
            failures += 1
    print("maintenance: %d failures" % failures)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "golden":
        golden(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "read":
        header, records, holes = read_package(argv[2])
        print(header)
        for key in sorted(records):
            print("%08x %08x %08x %08x %d" % (key + (len(records[key]),)))
        for hole in holes:
            print("hole %d %d" % hole)
        return 0
    if len(argv) == 3 and argv[1] == "crosscheck":
        return crosscheck(argv[2])
    if len(argv) == 3 and argv[1] == "discover":
        return discover(argv[2])
    if len(argv) == 3 and argv[1] == "allornothing":
        return all_or_nothing(argv[2])
    if len(argv) == 3 and argv[1] == "maintenance":
        return maintenance(argv[2])
    print(__doc__)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
