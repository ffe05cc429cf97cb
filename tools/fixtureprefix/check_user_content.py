#!/usr/bin/env python3
"""The sample user-data folder checked against what packtool reads of it: generated twice
(byte for byte the same), every file of the folder in the manifest and every manifest
entry in the folder, each package's records, content checksum, string tables and object
records as the manifest gives them, and each damaged file refused with its reason.

    check_user_content.py PACKTOOL
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import user_content  # noqa: E402

# No packtool run may hang the test (a pipe named like a package must not block it).
RUN_LIMIT = 60
# packtool runs at the same time.
CHECK_RUNS = 4
KEY_LINE = re.compile(r"^  ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) ")


def run(packtool, *args):
    return subprocess.run([packtool] + list(args), capture_output=True, timeout=RUN_LIMIT)


def folder_entries(folder):
    """Paths below the folder, relative, '/'-separated; a folder named like a package
    counts as one entry."""
    found = set()
    for top, folders, files in os.walk(folder):
        relative = os.path.relpath(top, folder).replace(os.sep, "/")
        if relative.endswith(".package"):
            found.add(relative)
            folders[:] = []
            continue
        for name in files:
            found.add((relative + "/" + name) if relative != "." else name)
    return found


def file_bytes(folder):
    out = {}
    for relative in folder_entries(folder):
        path = os.path.join(folder, relative)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[relative] = f.read()
    return out


def check_package(packtool, path, entry, problems):
    name = entry["path"]
    listing = run(packtool, "list", path)
    keys = sorted("-".join(m.groups()) for m in map(KEY_LINE.match, listing.stdout.decode().splitlines()) if m)
    if listing.returncode != 0 or keys != entry["records"]:
        problems.append("%s: packtool list gave %s (exit %d), the manifest %s" % (name, keys, listing.returncode,
                                                                               entry["records"]))
    for key, expected in entry.get("strings", {}).items():
        shown = run(packtool, "strings", path, key)
        if shown.returncode != 0 or shown.stdout.decode("utf-8") != expected:
            problems.append("%s: strings of %s:\n%s\nexpected:\n%s" % (name, key, shown.stdout.decode("utf-8", "replace"),
                                                                       expected))
    if "describe" not in entry:
        return
    described = run(packtool, "describe", path)
    lines = described.stdout.decode("utf-8").splitlines()
    if described.returncode != 0 or any(line not in lines for line in entry["describe"]):
        problems.append("%s: packtool describe (exit %d) showed %s, the manifest %s" % (
            name, described.returncode, lines, entry.get("describe", [])))


def check_damaged(packtool, path, entry, problems):
    result = run(packtool, "list", path)
    if result.returncode != 2 or entry["error"] not in result.stderr.decode("utf-8", "replace"):
        problems.append("%s: packtool list exit %d, %r; expected the reason %r" % (
            entry["path"], result.returncode, result.stderr, entry["error"]))


def check_checksums(packtool, folder, entries, problems):
    """One packtool run over every package, damaged ones among them: a line per package it
    can read, its reason on the error stream for each one it cannot."""
    paths = {os.path.join(folder, *e["path"].split("/")): e for e in entries if "checksum" in e or "error" in e}
    result = run(packtool, "checksum", *sorted(paths))
    shown = {}
    for line in result.stdout.decode("utf-8").splitlines():
        words = line.split("  ", 2)
        if len(words) == 3:
            shown[words[2]] = words[0]
    reasons = result.stderr.decode("utf-8", "replace")
    for path, entry in paths.items():
        if "checksum" in entry and shown.get(path) != entry["checksum"]:
            problems.append("%s: packtool checksum %r, the manifest %s" % (entry["path"], shown.get(path),
                                                                         entry["checksum"]))
        if "error" in entry and ("%s: " % path not in reasons or path in shown or entry["error"] not in reasons):
            problems.append("%s: packtool checksum did not refuse it with %r" % (entry["path"], entry["error"]))
    if result.returncode != 2:
        problems.append("packtool checksum over damaged packages: exit %d" % result.returncode)


def check_manifest(manifest, problems):
    """What the manifest promises of every file it lists."""
    for entry in manifest["files"]:
        name = entry["path"]
        if entry["read"]:
            if entry["kind"] not in range(6) or not entry["name"]:
                problems.append("%s: kind %r, name %r" % (name, entry["kind"], entry["name"]))
            enabled = name.endswith(".package")
            if not enabled and not name.endswith(".packagedisabled"):
                problems.append("%s: read, but its extension is neither .package nor .packagedisabled" % name)
            if entry["enabled_label"] != list(user_content.ENABLED if enabled else user_content.DISABLED):
                problems.append("%s: enabled label %r" % (name, entry["enabled_label"]))
        elif entry["reason"] == "damaged" and "error" not in entry:
            problems.append("%s: damaged without the expected reason" % name)


def main(packtool):
    problems = []
    with tempfile.TemporaryDirectory(prefix="user_content_check_") as work:
        first = os.path.join(work, "first", "The Zums 2")
        second = os.path.join(work, "second", "The Zums 2")
        manifest = user_content.make_user_content(first, packtool)
        again = user_content.make_user_content(second, packtool)
        if json.dumps(manifest, sort_keys=True) != json.dumps(again, sort_keys=True):
            problems.append("two runs made different manifests")
        if file_bytes(first) != file_bytes(second):
            problems.append("two runs made different files")

        listed = {entry["path"] for entry in manifest["files"]}
        present = folder_entries(first)
        for missing in sorted(listed - present):
            problems.append("%s: in the manifest, not in the folder" % missing)
        for extra in sorted(present - listed):
            problems.append("%s: in the folder, not in the manifest" % extra)
        check_manifest(manifest, problems)

        kinds = {entry["kind"] for entry in manifest["files"] if entry["read"]}
        if kinds != set(range(6)):
            problems.append("kinds present: %s" % sorted(kinds))
        check_checksums(packtool, first, manifest["files"], problems)

        def check(entry):
            found = []
            path = os.path.join(first, *entry["path"].split("/"))
            if "checksum" in entry:
                check_package(packtool, path, entry, found)
            elif entry.get("reason") == "damaged":
                check_damaged(packtool, path, entry, found)
            return found
        with concurrent.futures.ThreadPoolExecutor(max_workers=CHECK_RUNS) as pool:
            for found in pool.map(check, manifest["files"]):
                problems += found
    for problem in problems:
        print(problem)
    print("user content: %d files, %d problems" % (len(manifest["files"]), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
