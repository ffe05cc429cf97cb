#!/usr/bin/env python3
"""Takes a picture of the loading screen part way, on a virtual X display in a world of its
own (the world, prefix and display of headless.py): the user-data folder gets many more
content files (links to one sample package), each of which takes a set time to open (the
preloaded library of --slow-open), so that loading lasts far longer than taking a picture,
whatever the build's speed and however many files a frame reads. Pictures are taken until one
shows the loading screen's fixed parts as their reviewed references (the title, the right
end of the bar's track) and a bar that is partly filled (filled at its left end, empty at
its right); the window is then closed, which ends a program still loading at once, with
status 0. Every wait has a limit.

    loading_screen.py --program PROGRAM --packtool PACKTOOL --slow-open LIBRARY --png OUT.png
                      [--keep FOLDER] [--limit SECONDS]

Exit status: 0 when a picture showed the bar part way and the program ended with status 0.
"""
import glob
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCES = os.path.join(HERE, "loading")
# Files that each take SLOW_OPEN_MS to open: loading lasts at least a minute.
EXTRA_FILES = 3000
EXTRA_FOLDER = "Many"
SLOW_OPEN_MS = 20
# The fixed parts (window coordinates) and their references.
FIXED_PARTS = [("title.png", (192, 196, 592, 236)), ("track-end.png", (560, 248, 600, 278))]
# A row through the bar: just inside its left end (filled once a few files are read) and
# just inside the track's right end (empty until the last file).
BAR_FILLED, BAR_EMPTY = (194, 262), (589, 262)
BACKGROUND = (0x1A, 0x20, 0x6B)
MAIN_MENU_ROW, ROW_COLOUR = (300, 100), (0xDA, 0xDD, 0xFF)
DIALOG_ANSWER = (316, 355)


def add_content_files(count):
    """Links to one readable sample package, in a folder of their own among the downloads."""
    prefix = os.environ["WINEPREFIX"]
    with open(os.path.join(prefix, "content-manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    source = next(entry["path"] for entry in manifest["files"] if entry.get("read"))
    users = glob.glob(os.path.join(prefix, "drive_c", "users", headless.PREFIX_USER, "Documents", "*", "The Zums 2"))
    if len(users) != 1:
        raise RuntimeError("the user-data folder is not in the prefix: %s" % users)
    folder = os.path.join(users[0], "Downloads", EXTRA_FOLDER)
    os.makedirs(folder)
    for n in range(count):
        os.link(os.path.join(users[0], *source.split("/")), os.path.join(folder, "many%05d.package" % n))


def verdict(picture):
    """"part way", "done" (the main menu shows), or what is not yet as wanted."""
    from PIL import Image  # only the region checks need Pillow
    if headless.LAYOUTVIEW not in sys.path:
        sys.path.insert(0, headless.LAYOUTVIEW)
    import compare_png
    if picture.getpixel(MAIN_MENU_ROW) == ROW_COLOUR:
        return "done"
    for name, box in FIXED_PARTS:
        with Image.open(os.path.join(REFERENCES, name)) as reference:
            differing, first = compare_png.differing_pixels(picture.crop(box), reference.convert("RGB"),
                                                            headless.MATCH_TOLERANCE)
        if differing:
            return "%s: %d pixels differ, the first at %d,%d" % (name, differing, first[0], first[1])
    if picture.getpixel(BAR_FILLED) == BACKGROUND:
        return "the bar is empty"
    if picture.getpixel(BAR_EMPTY) != BACKGROUND:
        return "the bar is full"
    return "part way"


def picture_part_way(window, work, png, limit):
    """Saves the window until a picture shows the bar part way; False when loading ended or
    the limit passed first."""
    from PIL import Image
    deadline = time.monotonic() + limit
    while True:
        headless.save_window(window, png, work)
        with Image.open(png) as saved:
            seen = verdict(saved.convert("RGB"))
        if seen == "part way":
            print("the loading screen shows the bar part way")
            return True
        if seen == "done" or time.monotonic() > deadline:
            print("no picture showed the bar part way: %s" % seen)
            return False
        time.sleep(0.2)


def inner(args):
    root = args.work
    add_content_files(EXTRA_FILES)
    slow = {
        "LD_PRELOAD": args.slow_open,
        "KR_SLOW_OPEN_MATCH": "/%s/many" % EXTRA_FOLDER,
        "KR_SLOW_OPEN_MS": str(SLOW_OPEN_MS),
        # The start opens every package too; only reading them after the window shows is slowed.
        "KR_SLOW_OPEN_AFTER": "FontStyle.ini",
        # The sanitizer's runtime then no longer comes first among the libraries.
        "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"])),
    }
    with headless.started_program([args.program], os.path.join(root, "program.log"), args.limit,
                                  extra_env=slow) as (process, window):
        if window is None:
            return 1
        ok = picture_part_way(window, root, args.png, args.limit)
        headless.X11().request_close(window)
        # Still loading it quits at once; had it finished, Yes answers its question.
        answers = [] if ok else ["mousemove --window WINDOW %d %d click 1" % DIALOG_ANSWER]
        status = headless.answer_until_ended(process, window, answers, args.limit)
    return headless.walk_status(ok, status)


if __name__ == "__main__":
    sys.exit(headless.walk_main(__doc__, __file__, inner, extra_files=["slow-open"]))
