#!/usr/bin/env python3
"""Runs the program without a display in a generated world whose user-data folder holds the
sample content, and checks its loading: the loading screen centred at (-4, -17) with a bar
of 400 pixels, the main-menu state two ticks after the last of the n content files, and one
printed item line per item (kind, status, name, checksum) as the content's manifest says.

    loading_items.py --program PROGRAM --packtool PACKTOOL

Exit status: 0 when everything matched.
"""
import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402

# Ticks enough for the sample content and the switch, then the program quits on its own.
SPARE_TICKS = 8
RUN_LIMIT = 300


def expected_items(manifest):
    """(kind, status, name, checksum) of every file the program lists as an item."""
    items = []
    for entry in manifest["files"]:
        if entry.get("read"):
            status = "enabled" if entry["enabled_label"] == [32, 2] else "disabled"
            items.append((entry["kind"], status, entry["names"]["English"], entry["checksum"]))
        elif entry.get("item"):
            items.append((entry["item"]["kind"], "damaged", entry["item"]["name"], ""))
    return items


def unescape(text):
    return re.sub(r"\\(x[0-9a-f]{2}|n|r|\\)", lambda m: {"n": "\n", "r": "\r", "\\": "\\"}.get(
        m.group(1), chr(int(m.group(1)[1:], 16)) if m.group(1).startswith("x") else m.group(1)), text)


def printed_items(output):
    items = []
    for line in output.splitlines():
        if line.startswith("item\t"):
            _, kind, status, name, checksum = line.split("\t")
            items.append((int(kind), status, unescape(name), checksum))
    return items


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--packtool", required=True)
    args = ap.parse_args()
    root = tempfile.mkdtemp(prefix="kp_loading_")
    problems = []
    try:
        env = headless.world(root)
        headless.make_prefix(env, os.path.abspath(args.packtool))
        with open(os.path.join(env["WINEPREFIX"], "content-manifest.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        env["SDL_VIDEODRIVER"] = "dummy"
        ticks = len(manifest["files"]) + 2 + SPARE_TICKS
        run = subprocess.run([os.path.abspath(args.program), "-ticks:%d" % ticks], env=env, cwd=env["HOME"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=RUN_LIMIT)
        output = run.stdout.decode("utf-8", "replace")
        if run.returncode != 0:
            problems.append("exit status %d" % run.returncode)
        if "loading screen at (-4, -17), bar of 400 pixels\n" not in output:
            problems.append("the loading screen is not at (-4, -17) with a bar of 400 pixels")
        files = re.search(r"^content files: (\d+)$", output, re.M)
        switched = re.search(r"^main menu state after (\d+) ticks$", output, re.M)
        if not files or int(files.group(1)) != len(manifest["files"]):
            problems.append("content files: %s, the manifest lists %d" % (files and files.group(1),
                                                                          len(manifest["files"])))
        elif not switched or int(switched.group(1)) != int(files.group(1)) + 2:
            problems.append("main menu state after %s ticks, not %d" % (switched and switched.group(1),
                                                                         int(files.group(1)) + 2))
        want = collections.Counter(expected_items(manifest))
        got = collections.Counter(printed_items(output))
        for item in sorted(want - got, key=str):
            problems.append("not printed: %r" % (item,))
        for item in sorted(got - want, key=str):
            problems.append("printed, not in the manifest: %r" % (item,))
        if problems:
            sys.stdout.write("---- program output\n" + output + "----\n")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for problem in problems:
        print(problem)
    print("loading: %d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
