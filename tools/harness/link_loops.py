#!/usr/bin/env python3
"""Starts the program on a virtual X display in a world of its own (the world, prefix and
display of headless.py) whose Downloads folder holds two folder loops, as a user's download
folder may: "dirloop/up" links to its parent and "selfdir" to the Downloads folder itself.
The program must reach the main menu (its list row and description in place) within the
limit, list the real items as the content's manifest says (one printed item line each, the
count of content files unchanged) and say of each loop once that it was not followed; the
window is then closed as a user closes it, answering Yes. Every wait has a limit.

    link_loops.py --program PROGRAM --packtool PACKTOOL --png OUT.png [--keep FOLDER] [--limit SECONDS]

Exit status: 0 when all of that held and the program ended with status 0.
"""
import collections
import glob
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402
import loading_items  # noqa: E402

MAIN_MENU_SHOWN = "pixels 300,100=DADDFF 500,400=FFFFFF"
CONFIRM_QUIT = "mousemove --window WINDOW 316 355 click 1"
# The loops, relative to Downloads: the link and where it leads.
LOOPS = [("dirloop/up", ".."), ("selfdir", None)]


def downloads_folder():
    prefix = os.environ["WINEPREFIX"]
    users = glob.glob(os.path.join(prefix, "drive_c", "users", headless.PREFIX_USER, "Documents", "*", "The Zums 2"))
    if len(users) != 1:
        raise RuntimeError("the user-data folder is not in the prefix: %s" % users)
    return os.path.join(users[0], "Downloads")


def add_loops(downloads):
    for link, target in LOOPS:
        path = os.path.join(downloads, *link.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(target or downloads, path)


def loop_problems(output):
    """Each loop said once by the content scan, and nothing listed through a loop."""
    problems = []
    for link, _ in LOOPS:
        said = re.findall(r"^content folder skipped: .*/Downloads/%s/: a link loop back to .*$" % re.escape(link),
                          output, re.M | re.I)
        if len(said) != 1:
            problems.append("the loop Downloads/%s is said %d times, not once" % (link, len(said)))
    for link, _ in LOOPS:
        if re.search(r"Downloads/%s/[^:\n]" % re.escape(link), output, re.I):
            problems.append("a path through the loop Downloads/%s is printed" % link)
    return problems


def item_problems(output, manifest):
    problems = []
    files = re.search(r"^content files: (\d+)$", output, re.M)
    if not files or int(files.group(1)) != len(manifest["files"]):
        problems.append("content files: %s, the manifest lists %d" % (files and files.group(1),
                                                                      len(manifest["files"])))
    want = collections.Counter(loading_items.expected_items(manifest))
    got = collections.Counter(loading_items.printed_items(output))
    for item in sorted(want - got, key=str):
        problems.append("not listed: %r" % (item,))
    for item in sorted(got - want, key=str):
        problems.append("listed, not in the manifest: %r" % (item,))
    return problems


def inner(args):
    root = args.work
    with open(os.path.join(os.environ["WINEPREFIX"], "content-manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    add_loops(downloads_folder())
    log_path = os.path.join(root, "program.log")
    ok = False
    with headless.started_program([args.program], log_path, args.limit) as (process, window):
        if window is None:
            headless.end(process, 1)
            return 1
        ok = headless.run_inputs(window, [MAIN_MENU_SHOWN], args.limit, root)
        if not ok:
            print("the main menu did not show within %d s" % args.limit)
        headless.save_window(window, args.png, root)
        headless.X11().request_close(window)
        status = headless.answer_until_ended(process, window, [CONFIRM_QUIT], args.limit)
    with open(log_path, encoding="utf-8", errors="replace") as f:
        output = f.read()
    problems = item_problems(output, manifest) + loop_problems(output) if ok else []
    for problem in problems:
        print(problem)
    print("link loops: %d problems" % len(problems))
    return headless.walk_status(ok and not problems, status)


if __name__ == "__main__":
    sys.exit(headless.walk_main(__doc__, __file__, inner))
