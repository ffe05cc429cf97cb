#!/usr/bin/env python3
"""The sample user-data folder read as the content list reads it: "packtool item" over every
file of the folder, in each item language, matched with the manifest: the files read and
those passed over, each item's kind, sub-kind, kind label, display name, checksum, enabled
status, web-checkable flag and description (labels as {table,index}); damaged files are
items of kind 5 that carry their reason, and the files after them are still read.

    check_user_items.py PACKTOOL
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import user_content  # noqa: E402

# No packtool run may hang the test (a pipe named like a package must not block it).
RUN_LIMIT = 120


def unescape(text):
    """Undoes packtool's escapes of control characters and backslashes."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            following = text[i + 1]
            if following == "x":
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"n": "\n", "r": "\r", "\\": "\\"}[following])
            i += 2
            continue
        out.append(text[i])
        i += 1
    return "".join(out)


def labels(pairs):
    return "".join(user_content.label(tuple(p)) for p in pairs)


def check_language(packtool, folder, manifest, language, code, problems):
    entries = {e["path"]: e for e in manifest["files"]}
    paths = [os.path.join(folder, *p.split("/")) for p in sorted(entries)]
    result = subprocess.run([packtool, "item", "--language", str(code)] + paths, capture_output=True,
                            timeout=RUN_LIMIT)
    if result.returncode != 0:
        problems.append("%s: packtool item exit %d: %s" % (language, result.returncode, result.stderr))
    shown = {}
    for line in result.stdout.decode("utf-8").splitlines():
        fields = line.split("\t")
        if len(fields) != 9:
            problems.append("%s: not an item line: %r" % (language, line))
            continue
        shown[os.path.relpath(fields[0], folder).replace(os.sep, "/")] = fields
    errors = result.stderr.decode("utf-8", "replace")
    for relative, entry in sorted(entries.items()):
        path = os.path.join(folder, *relative.split("/"))
        fields = shown.get(relative)
        expected = entry if entry["read"] else entry.get("item")
        where = "%s (%s)" % (relative, language)
        if not expected:
            if fields or "%s: not read" % path not in errors:
                problems.append("%s: read, or passed over without a reason" % where)
            continue
        if not fields:
            problems.append("%s: not read" % where)
            continue
        _, kind, sub_kind, kind_label, name, checksum, enabled, web_checkable, description = fields
        description = unescape(description)
        want_name = entry["names"][language] if entry["read"] else expected["name"]
        got = (int(kind), int(sub_kind), unescape(kind_label), unescape(name))
        want = (expected["kind"], expected["sub_kind"], labels(expected["kind_label"]), want_name)
        if got != want:
            problems.append("%s: kind, sub-kind, label, name %r; the manifest %r" % (where, got, want))
        # The file line: the path in the program's form (drive Z: is the host's root).
        file_line = "%s Z:%s" % (user_content.label((18, 35)), os.path.abspath(path).replace("/", "\\"))
        if not description.endswith(file_line):
            problems.append("%s: the description does not end with the file line: %r" % (where, description))
        if entry["read"]:
            if checksum != entry["checksum"] or unescape(enabled) != labels([entry["enabled_label"]]):
                problems.append("%s: checksum %s, enabled %s" % (where, checksum, enabled))
            if int(web_checkable) != int(entry["web_checkable"]):
                problems.append("%s: web-checkable %s" % (where, web_checkable))
            want_description = entry["descriptions"][language]
            got_description = description[:len(description) - len(file_line)]
            if got_description != want_description:
                problems.append("%s: description\n%r\nthe manifest\n%r" % (where, got_description, want_description))
        elif checksum != "-" or entry["error"] not in description or web_checkable != "0":
            problems.append("%s: damaged item: checksum %s, description %r" % (where, checksum, description))


def main(packtool):
    problems = []
    with tempfile.TemporaryDirectory(prefix="user_items_check_") as work:
        folder = os.path.join(work, "The Zums 2")
        manifest = user_content.make_user_content(folder, packtool)
        for language, code in user_content.ITEM_LANGUAGES.items():
            check_language(packtool, folder, manifest, language, code, problems)
    for problem in problems:
        print(problem)
    print("user items: %d files, %d languages, %d problems" % (len(manifest["files"]),
                                                                len(user_content.ITEM_LANGUAGES), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
