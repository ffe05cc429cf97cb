#!/usr/bin/env python3
"""Checks that the libraries and test programs still compile in the batches of the unity
build that scripts/test uses, without building anything else: each batch is only parsed and
checked (no code generated, no sanitizers), so a file-local name that two files of one
target both define shows up in minutes, not at the end of the whole check build. Run it
after adding or renaming files; a clash is mended by renaming one of the two names, or by
listing the file in cmake/KRUnityAlone.cmake.

    scripts/check_unity.py [-j JOBS] [FOLDER...]   (FOLDER: only the targets of those folders)

Exit status: 0 when every batch compiles, 1 otherwise (the compiler's errors are printed).
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "check-unity")
CONFIGURE = ["-DCMAKE_BUILD_TYPE=Check", "-DKR_TEST_UNITY=ON", "-DKR_LIB_UNITY=ON", "-DKR_TEST_PCH=OFF",
             "-DKR_TEST_PER_CASE=OFF", "-DKR_BUILD_BENCH=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"]
# Files the build writes for the tests to include (tables computed by reference scripts).
GENERATED = re.compile(r"^(\S+/generated/\S+): ")


def batches():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja"] + CONFIGURE,
                   check=True, stdout=subprocess.DEVNULL)
    targets = subprocess.run(["ninja", "-C", BUILD, "-t", "targets", "all"], check=True,
                             capture_output=True, text=True).stdout
    generated = [m.group(1) for m in map(GENERATED.match, targets.splitlines()) if m]
    with open(os.path.join(BUILD, "compile_commands.json")) as f:
        commands = [c for c in json.load(f) if "/Unity/" in c["file"]]
    return generated, commands


def is_test_batch(command):
    return "_tests.dir" in command["file"]


def syntax_only(command):
    words = shlex.split(command["command"])
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT"):
            skip = True
            continue
        if word == "-MD" or word.startswith("-fsanitize") or word.startswith("-O"):
            continue
        kept.append("-fsyntax-only" if word == "-c" else word)
    done = subprocess.run(kept, cwd=command["directory"], capture_output=True, text=True)
    errors = done.stderr if done.returncode != 0 else ""
    return command["file"], errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-j", type=int, default=os.cpu_count())
    parser.add_argument("folders", nargs="*", help="only the test programs below these folders")
    args = parser.parse_args()
    wanted = [os.path.join(BUILD, f.strip("/")) + "/" for f in args.folders]
    failed = 0
    generated, commands = batches()
    chosen = [b for b in commands if not wanted or any(b["file"].startswith(w) for w in wanted)]
    # Library batches first: the tables the tests include are written by tools that link the
    # libraries, so they can be made only once the libraries' batches compile.
    libraries = [b for b in chosen if not is_test_batch(b)]
    tests = [b for b in chosen if is_test_batch(b)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.j) as pool:
        for group in (libraries, tests):
            if group is tests and tests and generated:
                if failed:
                    print("the test batches are not checked: the tables they include need the libraries")
                    break
                subprocess.run(["ninja", "-C", BUILD] + generated, check=True, stdout=subprocess.DEVNULL)
            for batch, errors in pool.map(syntax_only, group):
                if errors:
                    failed += 1
                    print("%s:\n%s" % (os.path.relpath(batch, BUILD), errors))
    print("unity batches: %s" % ("all compile" if not failed else "%d fail" % failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
