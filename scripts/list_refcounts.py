#!/usr/bin/env python3
"""Lists the reference counts written by hand, folder by folder; exits 1 when there is any.

Every counted object counts through framework/com: cKRUnknownOf / cKRUnknownOfMT,
cKRUnknownBase / cKRUnknownBaseMT, cKRRefCounted, the connectable base, or, for an object
whose count is its owner's, cKRUnknownOwned. Any other AddRef or Release body outside
framework/com (in a header or a source, inline or out of line, whatever its return type)
must forward: its answer comes from another AddRef or Release (a base's, the owner's, the
outer object's, a handle's count keeper's) and it changes no counter itself. Listed are the bodies that count by
themselves: their own ++/--, a count type's Add/Drop, an atomic's fetch or
compare-exchange, a count handed to a shared-reference helper, or a constant answer.
Sources below tests/ folders and the top-level tests, fuzz, bench and tools are left out.

A body that must count by hand says so in the comment block right above its definition,
in one line that starts with the marker and gives the reason:

    // Counted by hand: the platform sits below the framework and its shared counts.
    uint32_t cFoo::Release() {

Marked bodies are listed apart (always, with their reason) and left out of the count per
folder. Prints one line per unmarked body (file:line and the body) with --list.
"""
import argparse
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".inl"}
SKIPPED_TOP = ("tests", "fuzz", "bench", "tools")
EXEMPT_FOLDER = "framework/com"
MARKER = "// Counted by hand:"

# A definition of AddRef or Release: the name, qualified or not (a template's class with its
# arguments), an empty parameter list, the specifiers that may follow (a trailing return
# type among them) and the opening brace. What stands before the name is checked apart.
DEFINITION = re.compile(
    r"(?<![\w.>:])((?:[A-Za-z_]\w*(?:\s*<[^<>;{}()]*(?:<[^<>;{}()]*>[^<>;{}()]*)*>)?\s*::\s*)*)"
    r"(AddRef|Release)\s*\(\s*(?:void\s*)?\)\s*"
    r"(?:(?:const|noexcept|override|final|volatile)\b\s*|->\s*[\w:]+\s*)*\{")
# Words that may stand before a called name but never before a defined one.
STATEMENT_WORDS = {"return", "else", "do", "case", "throw", "co_return", "new", "delete", "goto"}
# A call of another AddRef or Release: a base's (Base::), another object's (->, .), or the
# count keeper's own of a handle (a registry's ReleaseIndex, a manager's ReleaseTexture).
FORWARD = re.compile(r"(?:::|->|\.)\s*(?:AddRef|Release)\w*\s*\(")
# The body changes a counter itself.
OWN_COUNTING = re.compile(r"\+\+|--|\+=|-=|fetch_add|fetch_sub|compare_exchange|exchange_add"
                          r"|\.\s*(?:Add|Drop)\s*\(|->\s*(?:Add|Drop)\s*\(|Shareable\w*Reference\s*\(")


def blank_comments_and_strings(text):
    """The text with every comment and string or character literal replaced by spaces (line
    breaks kept), so offsets and line numbers stay those of the original."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif c in "\"'":
            end = i + 1
            while end < n and text[end] != c and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, n)
        else:
            i += 1
            continue
        for k in range(i, end):
            if out[k] != "\n":
                out[k] = " "
        i = end
    return "".join(out)


def defines(code, start):
    """Whether the name at start is being defined: a type or a specifier stands before it."""
    before = code[:start].rstrip()
    if not before:
        return False
    last = before[-1]
    if last in ">*&)":
        return True
    word = re.search(r"[A-Za-z_]\w*$", before)
    return bool(word) and word.group(0) not in STATEMENT_WORDS


def body_at(code, brace):
    depth = 0
    for i in range(brace, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return code[brace + 1:i]
    return code[brace + 1:]


def counts_by_itself(body):
    """Whether a body counts by itself: it changes a counter, or its answer comes from no
    other AddRef or Release (a constant, a field)."""
    return bool(OWN_COUNTING.search(body)) or not FORWARD.search(body)


def marked_reason(text, start):
    """The reason of the marker in the comment block right above the line at start, or None."""
    lines = text[:start].split("\n")[:-1]  # the lines before the one the definition starts on
    reason = None
    while lines and lines[-1].strip().startswith("//"):
        line = lines.pop().strip()
        if line.startswith(MARKER):
            reason = line[len(MARKER):].strip()
    return reason or None


def definition_line_start(text, position):
    """The start of the line a definition begins on: a template's header and the return type
    may stand on the lines above its name."""
    start = text.rfind("\n", 0, position) + 1
    while start > 0:
        above = text.rfind("\n", 0, start - 1) + 1
        line = text[above:start].strip()
        if line.startswith("template") or (line and not line.endswith((";", "{", "}", ":")) and not line.startswith(("//", "#"))
                                          and re.fullmatch(r"[\w:<>,*& ]+", line)):
            start = above
        else:
            break
    return start


def sources(root):
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root)
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        if rel.parts[0].startswith((".", "build")) or rel.parts[0] in SKIPPED_TOP or "tests" in rel.parts[:-1]:
            continue
        name = rel.as_posix()
        if name.startswith(EXEMPT_FOLDER + "/"):
            continue
        yield name, path


def folder_of(name):
    parts = name.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def find(root):
    """(unmarked, marked): unmarked as (folder, place, body), marked as (place, reason)."""
    unmarked, marked = [], []
    for name, path in sources(root):
        text = path.read_text(encoding="utf-8", errors="replace")
        if "AddRef" not in text and "Release" not in text:
            continue
        code = blank_comments_and_strings(text)
        for match in DEFINITION.finditer(code):
            if not defines(code, match.start()):
                continue
            body = " ".join(body_at(code, match.end() - 1).split())
            if not counts_by_itself(body):
                continue
            place = f"{name}:{code.count(chr(10), 0, match.start(2)) + 1}"
            reason = marked_reason(text, definition_line_start(text, match.start()))
            if reason:
                marked.append((place, reason))
            else:
                unmarked.append((folder_of(name), place, body))
    return unmarked, marked


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print every hand-written body")
    parser.add_argument("--root", type=pathlib.Path, default=ROOT, help="the tree to read (default: this one)")
    args = parser.parse_args()
    unmarked, marked = find(args.root.resolve())
    per_folder = collections.Counter(folder for folder, _, _ in unmarked)
    if args.list:
        for _, place, body in unmarked:
            print(f"{place}: {body[:120]}")
    for folder, count in sorted(per_folder.items()):
        print(f"{count:4d}  {folder}")
    print(f"{len(unmarked):4d}  in all")
    print(f"{len(marked):4d}  counted by hand on purpose:")
    for place, reason in marked:
        print(f"      {place}: {reason}")
    if unmarked:
        print(f"{len(unmarked)} AddRef or Release bodies count by hand without saying why: forward them to a "
              f"framework/com base, or mark them with '{MARKER} <reason>' right above")
        return 1
    print("reference counts are clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
