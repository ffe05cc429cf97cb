#!/usr/bin/env python3
"""The program's data as the build installs it: every file of each data/ folder at its place
in KPData/, byte for byte, and NQ2Keepall.ini naming KPData/ as the data folder.

    installed_data.py DATA KPDATA INI FROM|TO...
"""
import configparser
import os
import sys


def main(data, installed, ini, places):
    problems = []
    for place in places:
        source, target = place.split("|")
        root = os.path.join(data, source)
        for top, _, files in os.walk(root):
            for name in files:
                relative = os.path.relpath(os.path.join(top, name), root)
                copy = os.path.join(installed, target, relative)
                with open(os.path.join(top, name), "rb") as f:
                    wanted = f.read()
                if not os.path.isfile(copy):
                    problems.append("%s/%s is not installed as %s" % (source, relative, copy))
                    continue
                with open(copy, "rb") as f:
                    if f.read() != wanted:
                        problems.append("%s differs from %s/%s" % (copy, source, relative))
    settings = configparser.ConfigParser(interpolation=None)
    settings.read(ini, encoding="utf-8")
    folder = settings.get("Directories", "GameDataDir", fallback="")
    expected = "Z:" + os.path.abspath(installed).replace(os.sep, "/") + "/"
    if folder != expected:
        problems.append("GameDataDir is %r, not %r" % (folder, expected))
    if settings.get("WebService", "Host", fallback=None) != "":
        problems.append("[WebService] Host is not present and empty")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
