#!/usr/bin/env python3
"""Takes a picture of the loading screen part way, on a virtual X display in a world of its
own (the world, prefix and display of headless.py): the user-data folder gets many more
content files (links to one sample package), each of which takes a set time to open (the
preloaded library of --slow-open), so that loading lasts far longer than taking a picture,
whatever the build's speed and however many files a frame reads. Pictures are taken until one
shows the loading screen's fixed parts as their reviewed references (the title, the right
end of the bar's track) and a bar that is partly filled (filled at its left end, empty at
its right). That picture must be the layout's alone over the whole client area: no pixel
shows the device's clear colour, every pixel but the title's and the bar's has the layout's
fill, and the bar's track has equal margins left and right and above and below. The window
is then closed, which ends a program still loading at once, with status 0. Every wait has a
limit.

    loading_screen.py --program PROGRAM --packtool PACKTOOL --slow-open LIBRARY --png OUT.png
                      [--keep FOLDER] [--limit SECONDS]

Exit status: 0 when a picture showed the bar part way, painted and centred as above, and the
program ended with status 0.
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
TITLE = (196, 216, 596, 256)
FIXED_PARTS = [("title.png", TITLE), ("track-end.png", (564, 268, 604, 298))]
# A row through the bar: just inside its left end (filled once a few files are read) and
# just inside the track's right end (empty until the last file).
BAR_FILLED, BAR_EMPTY = (198, 282), (593, 282)
BACKGROUND = (0x1A, 0x20, 0x6B)
# The window's client area, and the colour the device clears it to before the layout draws.
CLIENT_SIZE = (792, 566)
CLEAR_COLOUR = (0x40, 0x40, 0x80)
# The bar's track as the layout sizes it.
TRACK_SIZE = (400, 20)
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


def layout_problem(picture):
    """What keeps the picture from being the layout's alone, centred on the client area, or
    None: every pixel is painted by the layout (none shows the clear colour, and every one
    outside the title is the fill but the bar's track's, which alone has the track's size),
    and the track's margins match."""
    width, height = picture.size
    if (width, height) != CLIENT_SIZE:
        return "the picture is %dx%d, not the client area's %dx%d" % (width, height, *CLIENT_SIZE)
    pixels = picture.load()
    track = None  # left, top, right, bottom (inclusive) of what differs from the fill
    for y in range(height):
        for x in range(width):
            colour = pixels[x, y]
            if colour == BACKGROUND:
                continue
            if colour == CLEAR_COLOUR:
                return "pixel %d,%d shows the device's clear colour: the layout left it undrawn" % (x, y)
            if TITLE[0] <= x < TITLE[2] and TITLE[1] <= y < TITLE[3]:
                continue
            track = (x, y, x, y) if track is None else (min(track[0], x), min(track[1], y), max(track[2], x),
                                                        max(track[3], y))
    if track is None:
        return "no bar's track differs from the fill"
    size = (track[2] + 1 - track[0], track[3] + 1 - track[1])
    if size != TRACK_SIZE:
        return "what differs from the fill outside the title spans %r, %dx%d, not the track's %dx%d" % (
            track, *size, *TRACK_SIZE)
    margins = (track[0], width - 1 - track[2], track[1], height - 1 - track[3])
    if margins[0] != margins[1] or margins[2] != margins[3]:
        return "the bar's track %r is not centred: margins left %d, right %d, above %d, below %d" % (track, *margins)
    return None


def picture_part_way(window, work, png, limit):
    """Saves the window until a picture shows the bar part way; False when loading ended or
    the limit passed first, or when that picture has a layout problem."""
    from PIL import Image
    deadline = time.monotonic() + limit
    while True:
        headless.save_window(window, png, work)
        with Image.open(png) as saved:
            seen = verdict(saved.convert("RGB"))
        if seen == "part way":
            print("the loading screen shows the bar part way")
            with Image.open(png) as saved:
                problem = layout_problem(saved.convert("RGB"))
            if problem:
                print("the loading screen is not the layout's alone, centred: %s" % problem)
                return False
            print("the layout paints the whole client area and its bar is centred")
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
