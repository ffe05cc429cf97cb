#!/usr/bin/env python3
"""Walks an item whose file name is not valid UTF-8, on a virtual X display in a world of its
own (the world, prefix and display of headless.py): a copy of a sample package named
"Bad\\xff\\xfeName.package" lies in the Downloads folder, as a download from another system
may. The program must list it whole, each invalid byte shown as the replacement character
(the row's name cell against its reviewed picture, and the printed item line); selected, its
description names the file the same way. Disable must rename that very file (the same bytes
with "disabled" after the extension, its contents unchanged), and the description must then
show the new name (against its reviewed picture). The program then quits through the
window's close and Yes. Every wait has a limit.

    odd_name.py --program PROGRAM --packtool PACKTOOL --png OUT.png [--keep FOLDER] [--limit SECONDS]

Exit status: 0 when every step was seen and the program ended with status 0.
"""
import glob
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import headless  # noqa: E402
import see_through_picture  # noqa: E402
import walkthrough  # noqa: E402

# The file name's own bytes, and the name the list must show for them.
ODD_FILE = b"Bad\xff\xfeName.package"
SHOWN_NAME = "Bad\ufffd\ufffdName"
# A sample package whose list name is its file name (no catalog name inside).
SOURCE = "Unknown Records.package"
DESCRIPTION_ID = 0x111
REFERENCES = os.path.join(HERE, "oddname")


def downloads_folder():
    users = glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", headless.PREFIX_USER,
                                   "Documents", "*", "The Zums 2"))
    if len(users) != 1:
        raise RuntimeError("the user-data folder is not in the prefix: %s" % users)
    return os.path.join(users[0], "Downloads")


def cell_words(reference, box):
    x0, y0, x1, y1 = box
    return [os.path.join(REFERENCES, reference), "%d,%d,%dx%d" % (x0, y0, x1 - x0, y1 - y0)]


def showing(w, reference, box, what):
    end = w.deadline()
    if not headless.wait_for_match(w.window, cell_words(reference, box), w.work, end, os.path.dirname(w.args.png)):
        raise RuntimeError("%s does not match %s" % (what, reference))


def name_cell(shown_row):
    top = walkthrough.ROW_TOP + walkthrough.ROW_HEIGHT * shown_row
    return (walkthrough.NAME_CELL[0], top, walkthrough.NAME_CELL[1], top + walkthrough.ROW_HEIGHT)


def walk(w, log, odd_path):
    w.until("the main menu", lambda: w.pixel_is((300, 100), walkthrough.ROW_COLOUR) and
            w.pixel_is((500, 400), "FFFFFF"))
    names = [item[3] for item in walkthrough.printed_items(log)]
    if names.count(SHOWN_NAME) != 1:
        raise RuntimeError("the printed items name %r %d times, not once (names: %s)"
                           % (SHOWN_NAME, names.count(SHOWN_NAME), [n for n in names if n.startswith("Bad")]))
    row = names.index(SHOWN_NAME)
    shown_row = row - (len(names) - walkthrough.VISIBLE_ROWS) if row >= walkthrough.VISIBLE_ROWS else row
    see_through_picture.select(w, row, len(names))
    showing(w, "row.png", name_cell(shown_row), "the name cell of row %d" % row)
    description = walkthrough.layout_area(DESCRIPTION_ID)
    showing(w, "description.png", description, "the description")
    print("row %d shows %r, its description the file's name" % (row, SHOWN_NAME))

    with open(odd_path, "rb") as f:
        before = f.read()
    disabled = odd_path + b"disabled"
    w.click(walkthrough.BUTTONS["disable"])
    w.until("the odd file disabled", lambda: os.path.exists(disabled) and not os.path.exists(odd_path))
    with open(disabled, "rb") as f:
        if f.read() != before:
            raise RuntimeError("the disabled file's bytes changed")
    showing(w, "description-disabled.png", description, "the description after Disable")
    print("disabled: the file renamed with its own bytes, the description shows the new name")


def inner(args):
    root = args.work
    downloads = downloads_folder()
    odd_path = os.path.join(os.fsencode(downloads), ODD_FILE)
    shutil.copyfile(os.path.join(downloads, SOURCE), odd_path)
    with open(os.path.join(root, "prefix", "content-manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)["files"]
    log = os.path.join(root, "program.log")
    ok = False
    with headless.started_program([args.program], log, args.limit) as (process, window):
        if window is None:
            return 1
        w = walkthrough.Walk(args, window, root, manifest, set())
        try:
            walk(w, log, odd_path)
            ok = True
        except RuntimeError as error:
            print("walk stopped: %s" % error)
        headless.save_window(window, args.png, root)
        headless.X11().request_close(window)
        status = headless.answer_until_ended(process, window, ["mousemove --window WINDOW %d %d click 1" %
                                                               walkthrough.DIALOG_ANSWER], args.limit)
    return headless.walk_status(ok, status)


if __name__ == "__main__":
    sys.exit(headless.walk_main(__doc__, __file__, inner))
