#!/usr/bin/env python3
"""Writes many content files as a player's folders collect them, for measuring how long the
program takes to load them: every kind the sample content has (objects with pictures and
string sets, patterns, characters and their parts, areas, a lone mesh, odd, disabled and
damaged files), each file distinct (a record of its own), spread over nested folders of
"Downloads/", "SavedZums/" and "Teleport/", and one package of about 20 MB. The kinds come
from the sample content's own generator (user_content.py); packtool packs them, so their
records are compressed as the game's packages are. Generation is deterministic.

    content_mix.py FOLDER --packtool PACKTOOL --count N

FOLDER gets the files below its "Downloads/", "SavedZums/" and "Teleport/"; paths_in_order
answers them in the order they were made, so that the first n of a larger set are a mix too.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

import user_content as uc

# Record type of each file's own record: no reader knows it, so it changes no item.
OWN_RECORD = 0x0D15C0DE
# Weight of each template package and of each file that is not a package (damaged or odd).
PACKAGE_WEIGHT, RAW_WEIGHT = 6, 1
# Every this many packages one is disabled.
DISABLED_EVERY = 10
# Share of the files (in percent) in each content folder.
FOLDER_SHARES = (("Downloads", 70), ("SavedZums", 20), ("Teleport", 10))
# Folders below each content folder, and every third file one folder deeper.
SUBFOLDERS = 20
# The large package: pictures of this size, enough of them for about 20 MB.
LARGE_SIDE, LARGE_PICTURES = 2048, 4
LARGE_PATH = "Downloads/Mix/Large/Castle Set.package"


class Templates:
    """Collects what the sample content's generator makes, instead of writing it."""

    def __init__(self, scratch):
        self.folder = os.path.join(scratch, "folder")
        self.work = os.path.join(scratch, "work")
        os.makedirs(self.work)
        self.files = []
        self.packages = []  # (relative path, records)
        self.raws = []  # (relative path, bytes)

    def package(self, relative, records, expect, strings=None, describe=None):
        self.packages.append((relative, records))

    def raw(self, relative, data, expect):
        self.raws.append((relative, data))


def templates(scratch):
    t = Templates(scratch)
    for make in (uc.objects, uc.patterns, uc.areas, uc.characters, uc.odd_files, uc.damaged_files):
        make(t)
    return t


def large_package(rng):
    """An object with a catalog text and DXT5 pictures of random (incompressible) bytes."""
    texts = [(uc.ENGLISH, b"Castle Set", b""), (uc.ENGLISH, b"Every stone of a castle.", b"")]
    ctss, _ = uc.catalog_table("Castle catalog", texts)
    records = {(uc.OBJD, uc.LOCAL_GROUP, 0xB000, 0): uc.object_definition("Castle Set", 1, 0xB1),
               (uc.CTSS, uc.LOCAL_GROUP, 0xB1, 0): ctss}
    for n in range(LARGE_PICTURES):
        name = "castle_%d_txtr" % n
        levels, side = [], LARGE_SIDE
        while side >= 1:
            levels.append(rng.randbytes(max(side // 4, 1) ** 2 * 16))
            side //= 2
        records[uc.texture_key(name)] = uc.texture_of_levels(name, uc.DXT5, LARGE_SIDE, LARGE_SIDE, levels)
    return records


def place(n, relative):
    """The path of file n: its template's name in a folder of the mix."""
    name = relative.rsplit("/", 1)[-1]
    stem, dot, extension = name.partition(".")
    share = n % 100
    for top, percent in FOLDER_SHARES:
        if share < percent:
            break
        share -= percent
    folder = "%s/Mix/%02d" % (top, n % SUBFOLDERS)
    if n % 3 == 0:
        folder += "/deeper %d" % (n % 7)
    return "%s/%s %05d%s%s" % (folder, stem, n, dot, extension)


def plan(count, t):
    """[(relative path, records or None, bytes or None)] of count files, the large one first."""
    rng = random.Random(183)
    weighted = [("package", p) for p in t.packages for _ in range(PACKAGE_WEIGHT)]
    weighted += [("raw", r) for r in t.raws for _ in range(RAW_WEIGHT)]
    files = [(LARGE_PATH, large_package(rng), None)] if count else []
    packages = 0
    for n in range(1, count):
        kind, (relative, body) = weighted[rng.randrange(len(weighted))]
        path = place(n, relative)
        if kind == "raw":
            files.append((path, None, body))
            continue
        records = dict(body)
        if records:
            # A record of the file's own: no two files have the same bytes.
            records[(OWN_RECORD, uc.LOCAL_GROUP, n, 0)] = rng.randbytes(64) + bytes(64 + n % 512)
        packages += 1
        if packages % DISABLED_EVERY == 0 and path.endswith(".package"):
            path += "disabled"
        files.append((path, records, None))
    return files


def write(folder, packtool, count):
    """Writes the files below folder; answers their relative paths in order."""
    with tempfile.TemporaryDirectory(prefix="content_mix_") as scratch:
        files = plan(count, templates(scratch))
        jobs = []
        for index, (relative, records, data) in enumerate(files):
            target = os.path.join(folder, *relative.split("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if records is None:
                with open(target, "wb") as out:
                    out.write(data)
                continue
            source = os.path.join(scratch, "records%d" % index)
            uc.packedfile.write_records(source, records)
            jobs.append([packtool, "create", target, source, "--replace"])

        def create(command):
            return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        with concurrent.futures.ThreadPoolExecutor(max_workers=uc.PACKING_RUNS) as pool:
            for command, result in zip(jobs, pool.map(create, jobs)):
                if result.returncode != 0:
                    raise RuntimeError("%s failed: %s" % (" ".join(command), result.stderr.decode(errors="replace")))
                shutil.rmtree(command[3])
    return [relative for relative, _, _ in files]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("folder")
    ap.add_argument("--packtool", required=True)
    ap.add_argument("--count", type=int, required=True)
    args = ap.parse_args()
    paths = write(os.path.abspath(args.folder), os.path.abspath(args.packtool), args.count)
    print("%d files" % len(paths))
    return 0


if __name__ == "__main__":
    sys.exit(main())
