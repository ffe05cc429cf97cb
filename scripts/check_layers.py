#!/usr/bin/env python3
"""Checks the shape of the tree against the README's folder map. Prints every problem;
exits 1 when there is any.

The README's map (the table under "## Layout") is the source of truth:
- every library folder (a folder whose CMakeLists.txt calls kr_library) has a row, and
  every row names a folder that exists;
- a library row's "builds on" names exactly the libraries of its `kr_library(... DEPENDS ...)`
  (by folder), each of them in an earlier row: the rows are in layer order;
- the top CMakeLists.txt's subsystem list names only folders with a CMakeLists.txt, every
  top-level library among them, each after the libraries it depends on.

Every source a library compiles (every file below its folder except tests/ and the folders
of libraries inside it) includes only:
- project files of itself and of the libraries it builds on, directly or not. A quoted
  include is resolved as the compiler does (beside the file first, then from the root), so
  "../controls/X.h" counts as controls/X.h; a path that climbs with ".." is refused anyway,
  since includes are written from the root;
- outside platform/, the C and C++ standard headers, less those whose services platform/
  wraps, and the system libraries its folder declares in DECLARED_LIBRARIES.

Inside a library whose rooms (its first-level folders) are ordered in ROOM_ORDER, a source
of a room includes only files of its own room and of the rooms before it, and every room
has its place in the order."""
import argparse
import os
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Standard headers whose services platform/ provides: code elsewhere goes through platform/.
WRAPPED_STANDARD_HEADERS = {"filesystem", "csignal", "signal.h"}

CXX_STANDARD_HEADERS = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "charconv", "chrono",
    "codecvt", "compare", "complex", "concepts", "condition_variable", "coroutine", "deque",
    "exception", "execution", "expected", "filesystem", "format", "forward_list", "fstream",
    "functional", "future", "initializer_list", "iomanip", "ios", "iosfwd", "iostream",
    "istream", "iterator", "latch", "limits", "list", "locale", "map", "memory",
    "memory_resource", "mutex", "new", "numbers", "numeric", "optional", "ostream", "queue",
    "random", "ranges", "ratio", "regex", "scoped_allocator", "semaphore", "set",
    "shared_mutex", "source_location", "span", "sstream", "stack", "stdexcept", "stop_token",
    "streambuf", "string", "string_view", "syncstream", "system_error", "thread", "tuple",
    "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility",
    "valarray", "variant", "vector", "version",
    "cassert", "cctype", "cerrno", "cfenv", "cfloat", "cinttypes", "climits", "clocale",
    "cmath", "csetjmp", "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib",
    "cstring", "ctime", "cuchar", "cwchar", "cwctype",
}
C_STANDARD_HEADERS = {
    "assert.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "iso646.h",
    "limits.h", "locale.h", "math.h", "setjmp.h", "signal.h", "stdalign.h", "stdarg.h",
    "stdatomic.h", "stdbool.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h",
    "stdnoreturn.h", "string.h", "tgmath.h", "time.h", "uchar.h", "wchar.h", "wctype.h",
}
STANDARD_HEADERS = (CXX_STANDARD_HEADERS | C_STANDARD_HEADERS) - WRAPPED_STANDARD_HEADERS

# The system libraries a folder (a library's, with everything below it) includes directly,
# with the headers each brings. Declared here, beside the rule that reads them, rather than
# in the README: the map tells a reader what a folder does, this table gives the check the
# exact header names, and a new system include changes this table in the same commit.
DECLARED_LIBRARIES = {
    "framework": {"expat (the XML reader's parser)": {"expat.h"}},
    "imagecodecs": {"libpng": {"png.h"}, "libjpeg": {"jpeglib.h", "jerror.h"},
                    "SSE2 and AVX2 intrinsics (16-bit pixel unpacking)": {"emmintrin.h", "xmmintrin.h", "immintrin.h"}},
    "buffers2d": {"SSE2 intrinsics (span fillers)": {"emmintrin.h", "xmmintrin.h"}},
    "math": {"SSE2 intrinsics (matrix products)": {"emmintrin.h", "xmmintrin.h"}},
    "geometry": {"SSE2 and AVX2 intrinsics (index ranges and bounds of device data)": {"emmintrin.h", "xmmintrin.h", "immintrin.h"}},
    "characters": {"SSE2 and AVX2 intrinsics (the skin block tracker's four-colour copy)": {"emmintrin.h", "immintrin.h"}},
    "app/ui": {"SSE2 intrinsics (the picture resampler)": {"emmintrin.h", "xmmintrin.h"}},
    "content": {"PCLMUL and SSSE3 intrinsics (the content checksum's carry-less products)": {"immintrin.h"}},
}

# The rooms of a library from the bottom up: a room builds on the rooms before it only. An
# interface that a lower room calls is declared there and implemented above.
ROOM_ORDER = {
    "animation": ["common", "channels", "time", "ik", "packed", "resources", "paths", "outlets", "nodes",
                  "controllers", "choreo", "system"],
}

KR_LIBRARY = re.compile(r"kr_library\(\s*(\w+)(?:\s+DEPENDS\s+([^)]*))?\)")
SUBSYSTEMS = re.compile(r"set\(\s*KR_SUBSYSTEMS\s+([^)]*)\)")
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>", re.M)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".inl", ".inc"}
EMPTY_CELLS = {"", "-", "—", "nothing"}


class Tree:
    def __init__(self, root):
        self.root = root
        self.problems = []

    def problem(self, text):
        self.problems.append(text)

    # --- what the build says -------------------------------------------------------------
    def read_libraries(self):
        """Each library's folder and its direct dependencies (as written)."""
        self.direct, self.folders = {}, {}
        for cmake in sorted(self.root.rglob("CMakeLists.txt")):
            rel = cmake.parent.relative_to(self.root)
            if rel.parts and (rel.parts[0].startswith((".", "build")) or "tests" in rel.parts):
                continue
            m = KR_LIBRARY.search(cmake.read_text())
            if m:
                self.direct[m.group(1)] = (m.group(2) or "").split()
                self.folders[m.group(1)] = rel.as_posix()
        self.library_at = {folder: lib for lib, folder in self.folders.items()}
        self.closed = {}
        for lib in self.direct:
            self.close(lib, ())

    def close(self, lib, seen):
        if lib in self.closed:
            return self.closed[lib]
        if lib in seen:
            raise SystemExit(f"dependency cycle through {lib}")
        result = {lib}
        for dep in self.direct.get(lib, ()):
            if dep in self.direct:
                result |= self.close(dep, seen + (lib,))
        self.closed[lib] = result
        return result

    # --- the README's map ----------------------------------------------------------------
    def read_map(self):
        """The rows of the folder map: (folder, [builds on...]) in their order."""
        text = (self.root / "README.md").read_text()
        rows, in_table = [], False
        for line in text.splitlines():
            cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else None
            if cells and cells[0] == "folder" and len(cells) >= 3 and cells[2] == "builds on":
                in_table = True
                continue
            if not in_table:
                continue
            if cells is None:
                break
            if set(cells[0]) <= {"-", ":"}:
                continue
            folder = cells[0].strip("`").rstrip("/")
            builds_on = [b.strip().strip("`").rstrip("/") for b in cells[-1].split(",")]
            rows.append((folder, [b for b in builds_on if b not in EMPTY_CELLS]))
        if not rows:
            self.problem("README.md: no folder map (a table with the columns folder, ..., builds on)")
        return rows

    def check_map(self):
        rows = self.read_map()
        seen = set()
        row_folders = [f for f, _ in rows]
        for folder in self.library_at:
            if folder not in row_folders:
                self.problem(f"README.md: the folder map has no row for {folder}/, the library {self.library_at[folder]}")
        for folder, builds_on in rows:
            if not (self.root / folder).is_dir():
                self.problem(f"README.md: the folder map names {folder}/, which does not exist")
            lib = self.library_at.get(folder)
            if lib is not None:
                named = set()
                for b in builds_on:
                    if b not in self.library_at:
                        self.problem(f"README.md: the row of {folder}/ builds on \"{b}\", which is no library folder")
                    else:
                        named.add(self.library_at[b])
                        if b not in seen:
                            self.problem(f"README.md: the row of {folder}/ builds on {b}/, which comes later in the map (rows go in layer order)")
                depends = set(self.direct[lib])
                for dep in sorted(depends - named):
                    self.problem(f"README.md: the row of {folder}/ lacks {self.folders.get(dep, dep)}/, which {lib}'s DEPENDS names")
                for dep in sorted(named - depends):
                    self.problem(f"README.md: the row of {folder}/ names {self.folders[dep]}/, which {lib}'s DEPENDS does not")
            seen.add(folder)

    def check_subsystems(self):
        m = SUBSYSTEMS.search((self.root / "CMakeLists.txt").read_text())
        if not m:
            self.problem("CMakeLists.txt: no KR_SUBSYSTEMS list")
            return
        listed = m.group(1).split()
        before = set()
        for folder in listed:
            if not (self.root / folder / "CMakeLists.txt").is_file():
                self.problem(f"CMakeLists.txt: KR_SUBSYSTEMS names {folder}, which has no CMakeLists.txt")
            lib = self.library_at.get(folder)
            for dep in self.direct.get(lib, ()):
                if dep in self.folders and self.folders[dep] not in before:
                    self.problem(f"CMakeLists.txt: KR_SUBSYSTEMS names {folder} before {self.folders[dep]}, which it depends on")
            before.add(folder)
        for lib, folder in sorted(self.folders.items()):
            parent = self.owner_of(os.path.dirname(folder)) if "/" in folder else None
            if folder not in listed and parent is None:
                self.problem(f"CMakeLists.txt: KR_SUBSYSTEMS lacks {folder}, the library {lib}")

    # --- the sources ---------------------------------------------------------------------
    def owner_of(self, path):
        """The library whose folder holds the path (the deepest one), or None."""
        best = None
        for lib, folder in self.folders.items():
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(self.folders[best]):
                    best = lib
        return best

    def library_sources(self, lib):
        """Every source the library compiles or includes of its own: all files below its
        folder but tests/ and the folders of libraries inside it."""
        folder = self.folders[lib]
        for path in sorted((self.root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            rel = path.relative_to(self.root).as_posix()
            if "tests" in pathlib.PurePosixPath(rel[len(folder) + 1:]).parts:
                continue
            if self.owner_of(rel) == lib:
                yield path, rel

    def resolve(self, rel, inc):
        """A quoted include as the compiler finds it: beside the file, else from the root."""
        beside = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
        if not beside.startswith("..") and (self.root / beside).is_file():
            return beside
        return os.path.normpath(inc)

    def declared_headers(self, rel):
        allowed = set()
        for folder, libraries in DECLARED_LIBRARIES.items():
            if rel.startswith(folder + "/"):
                for headers in libraries.values():
                    allowed |= headers
        return allowed

    def check_sources(self):
        for lib in sorted(self.folders):
            allowed = self.closed[lib]
            for path, rel in self.library_sources(lib):
                text = path.read_text(errors="replace")
                for inc in LOCAL_INCLUDE.findall(text):
                    target = self.resolve(rel, inc)
                    if ".." in pathlib.PurePosixPath(inc).parts:
                        self.problem(f"{rel}: includes \"{inc}\" ({target}) by a relative path that climbs; includes are written from the root")
                    owner = self.owner_of(target)
                    if owner and owner not in allowed:
                        self.problem(f"{rel}: includes \"{inc}\" from {self.folders[owner]}/, which {lib} does not build on")
                if lib == "platform":
                    continue
                declared = self.declared_headers(rel)
                for inc in SYSTEM_INCLUDE.findall(text):
                    if inc in WRAPPED_STANDARD_HEADERS:
                        self.problem(f"{rel}: includes <{inc}>, whose services only platform/ may use")
                    elif inc not in STANDARD_HEADERS and inc not in declared:
                        self.problem(f"{rel}: includes <{inc}>, a system header: only platform/ and the libraries "
                                     f"its folder declares in scripts/check_layers.py may include one")

    def check_rooms(self):
        for folder, order in ROOM_ORDER.items():
            base = self.root / folder
            if not base.is_dir():
                self.problem(f"scripts/check_layers.py: ROOM_ORDER names {folder}/, which does not exist")
                continue
            rooms = {p.name for p in base.iterdir() if p.is_dir() and p.name != "tests"
                     and any(f.suffix in SOURCE_SUFFIXES for f in p.rglob("*"))}
            for room in sorted(rooms):
                if room not in order:
                    self.problem(f"{folder}/{room}/: a room without a place in ROOM_ORDER (scripts/check_layers.py)")
            for path in sorted(base.rglob("*")):
                rel = path.relative_to(self.root).as_posix()
                parts = pathlib.PurePosixPath(rel[len(folder) + 1:]).parts
                if path.suffix not in SOURCE_SUFFIXES or not path.is_file() or len(parts) < 2 or "tests" in parts:
                    continue
                room = parts[0]
                if room not in order:
                    continue
                for inc in LOCAL_INCLUDE.findall(path.read_text(errors="replace")):
                    target = self.resolve(rel, inc)
                    if not target.startswith(folder + "/"):
                        continue
                    target_parts = pathlib.PurePosixPath(target[len(folder) + 1:]).parts
                    other = target_parts[0] if len(target_parts) > 1 else None
                    if other in order and order.index(other) > order.index(room):
                        self.problem(f"{rel}: includes \"{inc}\" from {folder}/{other}/, a room above {folder}/{room}/ "
                                     f"(rooms go {' -> '.join(order)})")

    def run(self):
        self.read_libraries()
        self.check_map()
        self.check_subsystems()
        self.check_sources()
        self.check_rooms()
        return self.problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", type=pathlib.Path, default=ROOT, help="the tree to check (default: this one)")
    problems = Tree(ap.parse_args().root.resolve()).run()
    for p in problems:
        print(p)
    print(f"{len(problems)} layer violation(s)" if problems else "layers are clean")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
