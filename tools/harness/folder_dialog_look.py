#!/usr/bin/env python3
"""Looks at the folder dialog as a player sees it, on a virtual X display in a world of its
own (the world, prefix and display of headless.py): the main menu's folder button opens the
dialog on the user-data folder. No solid black block of BLOCK x BLOCK pixels may show
anywhere in the dialog (a scroll bar without its picture paints its arrows and thumb as black
blocks; the list's own scroll bar is checked by the file browser's control tests); Cancel
then closes it. Every wait has a limit.

    folder_dialog_look.py --program PROGRAM --packtool PACKTOOL --png OUT.png [--keep FOLDER] [--limit SECONDS]

Exit status: 0 when the dialog showed no black block and the program ended with status 0.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import folder_choice  # noqa: E402
import headless  # noqa: E402

BLOCK = 8
DIALOG_BOX = (folder_choice.DIALOG_LEFT, folder_choice.DIALOG_TOP, 520, 400)  # left, top, width, height
BLACK = "000000"


def region_colours(png, box):
    """The region's pixels as rows of RRGGBB texts."""
    left, top, width, height = box
    text = subprocess.run([headless.CONVERT, "png:" + png, "-crop", "%dx%d+%d+%d" % (width, height, left, top),
                           "+repage", "-depth", "8", "txt:-"], capture_output=True, text=True, check=True,
                          timeout=60).stdout
    rows = [[""] * width for _ in range(height)]
    for line in text.splitlines()[1:]:
        place, _, rest = line.partition(":")
        x, y = (int(n) for n in place.split(","))
        colour = rest.split("#", 1)[1][:6].upper()
        rows[y][x] = colour
    return rows


def black_block(rows, size):
    """The top-left corner (x, y) of a size x size square of black pixels, or None."""
    height, width = len(rows), len(rows[0]) if rows else 0
    below = [0] * width  # black pixels from this row downward, per column
    for y in range(height - 1, -1, -1):
        run = 0
        for x in range(width):
            below[x] = below[x] + 1 if rows[y][x] == BLACK else 0
            run = run + 1 if below[x] >= size else 0
            if run >= size:
                return x - size + 1, y
    return None


def inner(args):
    log = os.path.join(args.work, "program.log")
    ok = False
    with headless.started_program([args.program], log, args.limit) as (process, window):
        if window is None:
            return 1
        w = folder_choice.Walk(args, window, args.work, log)
        try:
            w.until("the main menu", lambda: w.pixel_is((300, 100), folder_choice.ROW_COLOUR))
            w.open_dialog()
            headless.save_window(window, args.png, args.work)
            found = black_block(region_colours(args.png, DIALOG_BOX), BLOCK)
            if found:
                print("a black block of %d x %d pixels at %d,%d of the window" %
                      (BLOCK, BLOCK, DIALOG_BOX[0] + found[0], DIALOG_BOX[1] + found[1]))
            else:
                print("the folder dialog shows no black block")
            w.close_dialog(folder_choice.DIALOG_CANCEL)
            ok = not found
        except (RuntimeError, ValueError) as error:
            print("walk stopped: %s" % error)
        headless.X11().request_close(window)
        status = headless.answer_until_ended(process, window, ["mousemove --window WINDOW %d %d click 1" %
                                                               folder_choice.DIALOG_ANSWER], args.limit)
    return headless.walk_status(ok, status)


if __name__ == "__main__":
    sys.exit(headless.walk_main(__doc__, __file__, inner))
