#!/usr/bin/env python3
"""Checks the shape of the tree: every include in a library points down its dependency
chain, and only platform/ includes the system headers that platform/ wraps.

A library's dependencies are read from its folder's `kr_library(<name> DEPENDS ...)` line,
followed transitively. Tests, benchmarks, fuzz targets and tools may include anything they
link, so only library sources are checked. Prints every violation; exits 1 when any."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# System headers whose services platform/ provides; code elsewhere goes through platform/.
WRAPPED_SYSTEM_HEADERS = {
    "unistd.h", "fcntl.h", "dirent.h", "dlfcn.h", "pthread.h", "signal.h", "poll.h",
    "netdb.h", "ifaddrs.h", "termios.h", "pwd.h", "grp.h", "spawn.h", "execinfo.h",
    "sys/stat.h", "sys/types.h", "sys/socket.h", "sys/mman.h", "sys/wait.h",
    "sys/time.h", "sys/resource.h", "sys/sysinfo.h", "sys/inotify.h", "sys/file.h",
    "sys/utsname.h", "sys/ioctl.h", "sys/select.h", "sys/uio.h", "sys/statvfs.h",
    "netinet/in.h", "netinet/tcp.h", "arpa/inet.h", "endian.h", "byteswap.h",
    "SDL.h", "SDL2/SDL.h", "unicode/coll.h", "unicode/ucol.h", "filesystem",
}

KR_LIBRARY = re.compile(r"kr_library\(\s*(\w+)(?:\s+DEPENDS\s+([^)]*))?\)")
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".inl"}
NOT_LIBRARY_CODE = {"tests", "bench", "fuzz", "tools"}


def read_libraries():
    """Maps each library to its folder (relative to the root) and to the libraries it may
    include from (itself and every dependency)."""
    direct, folders = {}, {}
    for cmake in list(ROOT.glob("*/CMakeLists.txt")) + list(ROOT.glob("*/*/CMakeLists.txt")):
        m = KR_LIBRARY.search(cmake.read_text())
        if m:
            direct[m.group(1)] = set((m.group(2) or "").split())
            folders[m.group(1)] = cmake.parent.relative_to(ROOT).as_posix()
    closed = {}

    def close(lib, seen=()):
        if lib in closed:
            return closed[lib]
        if lib in seen:
            raise SystemExit(f"dependency cycle through {lib}")
        result = {lib}
        for dep in direct.get(lib, ()):
            if dep in direct:
                result |= close(dep, seen + (lib,))
        closed[lib] = result
        return result

    for lib in direct:
        close(lib)
    return closed, folders


def owner_of(path, folders):
    """The library whose folder holds the path (the deepest one), or None."""
    best = None
    for lib, folder in folders.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(folders[best]):
                best = lib
    return best


def library_sources(folder, folders):
    """The library's own sources: not its tests, nor the folders of libraries inside it."""
    inner = [f for f in folders.values() if f != folder and f.startswith(folder + "/")]
    for path in (ROOT / folder).rglob("*"):
        rel = path.relative_to(ROOT).as_posix()
        if path.suffix not in SOURCE_SUFFIXES or NOT_LIBRARY_CODE & set(path.relative_to(ROOT).parts):
            continue
        if any(rel.startswith(f + "/") for f in inner):
            continue
        yield path


def main():
    libraries, folders = read_libraries()
    problems = []
    for lib, allowed in sorted(libraries.items()):
        for path in library_sources(folders[lib], folders):
            text = path.read_text(errors="replace")
            rel = path.relative_to(ROOT)
            for inc in LOCAL_INCLUDE.findall(text):
                owner = owner_of(inc, folders) if "/" in inc else None
                if owner and owner not in allowed:
                    problems.append(f"{rel}: includes \"{inc}\" from {folders[owner]}/, which {lib} does not build on")
            if lib != "platform":
                for inc in SYSTEM_INCLUDE.findall(text):
                    if inc in WRAPPED_SYSTEM_HEADERS:
                        problems.append(f"{rel}: includes <{inc}>, which only platform/ may use")
    for p in problems:
        print(p)
    print(f"{len(problems)} layer violation(s)" if problems else "layers are clean")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
