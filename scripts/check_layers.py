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
    """Maps each library folder to the folders it may include (itself and every dependency)."""
    direct = {}
    for cmake in ROOT.glob("*/CMakeLists.txt"):
        m = KR_LIBRARY.search(cmake.read_text())
        if m:
            direct[m.group(1)] = set((m.group(2) or "").split())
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
    return closed


def library_sources(folder):
    for path in (ROOT / folder).rglob("*"):
        if path.suffix in SOURCE_SUFFIXES and not (NOT_LIBRARY_CODE & set(path.relative_to(ROOT).parts)):
            yield path


def main():
    libraries = read_libraries()
    folders = {p.name for p in ROOT.iterdir() if p.is_dir()}
    problems = []
    for lib, allowed in sorted(libraries.items()):
        for path in library_sources(lib):
            text = path.read_text(errors="replace")
            rel = path.relative_to(ROOT)
            for inc in LOCAL_INCLUDE.findall(text):
                top = inc.split("/", 1)[0]
                if "/" in inc and top in folders and top in libraries and top not in allowed:
                    problems.append(f"{rel}: includes \"{inc}\" from {top}/, which {lib} does not build on")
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
