#!/usr/bin/env python3
"""Lists the reference counts still written by hand, folder by folder.

Every component object counts through framework/com (cKRUnknownBase, cKRUnknownBaseMT,
cKRUnknownOf / cKRUnknownOfMT, cKRRefCounted) or, when it ends in its own way, keeps its own
Release over the shared count types (cKRPlainRefCount, cKRAtomicRefCount). This lists the
Release bodies of the other kind: those that change a counter themselves. Prints one line
per body (file:line and the body) with --list, and a count per folder; exits 0.

A body that must count by hand says so in the comment block right above its definition,
in one line that starts with the marker and gives the reason:

    // Counted by hand: the platform sits below the framework and its shared counts.
    uint32_t cFoo::Release() {

Marked bodies are listed apart (always, with their reason) and left out of the count per
folder, which therefore reaches 0 when every other object counts through framework/com.
"""
import argparse
import collections
import pathlib
import re
import subprocess

ROOT = pathlib.Path(__file__).resolve().parent.parent
SKIPPED_TOP = ("tests", "fuzz", "bench", "tools")
DEFINITION = re.compile(r"(?:uint32_t|unsigned|ULONG|void)\s+(?:[\w:<>, ]+::)?Release\s*\(\s*\)\s*(?:const\s*)?(?:override|final)?\s*\{")
OWN_ARITHMETIC = re.compile(r"--\s*\w|\w\s*--|fetch_sub|-=\s*1")
MARKER = "// Counted by hand:"


def body_at(text, brace):
    depth = 0
    for i in range(brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[brace + 1:i]
    return ""


def marked_reason(text, start):
    """The reason of the marker in the comment block right above the definition at start, or None."""
    lines = text[:start].split("\n")[:-1]  # the lines before the one the definition starts on
    reason = None
    while lines and lines[-1].strip().startswith("//"):
        line = lines.pop().strip()
        if line.startswith(MARKER):
            reason = line[len(MARKER):].strip()
    return reason or None


def sources():
    names = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=ROOT, capture_output=True, text=True,
                           check=True).stdout.split()
    return [n for n in names if "/tests/" not in n and n.split("/")[0] not in SKIPPED_TOP]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print every hand-written Release")
    args = parser.parse_args()
    per_folder = collections.Counter()
    marked = []
    for name in sources():
        text = (ROOT / name).read_text(encoding="utf-8", errors="replace")
        for match in DEFINITION.finditer(text):
            body = " ".join(body_at(text, match.end() - 1).split())
            if not OWN_ARITHMETIC.search(body):
                continue
            # A template's definition may start on the line of its template header.
            start = text.rfind("\n", 0, match.start()) + 1
            above = text.rfind("\n", 0, max(start - 1, 0)) + 1
            if start > 0 and text[above:start].lstrip().startswith("template"):
                start = above
            place = f"{name}:{text.count(chr(10), 0, match.start()) + 1}"
            reason = marked_reason(text, start)
            if reason:
                marked.append(f"{place}: {reason}")
                continue
            folder = "/".join(name.split("/")[:2]) if "/" in name.rsplit("/", 1)[0] else name.split("/")[0]
            per_folder[folder] += 1
            if args.list:
                print(f"{place}: {body[:120]}")
    for folder, count in sorted(per_folder.items()):
        print(f"{count:4d}  {folder}")
    print(f"{sum(per_folder.values()):4d}  in all")
    print(f"{len(marked):4d}  counted by hand on purpose:")
    for line in marked:
        print(f"      {line}")


if __name__ == "__main__":
    main()
