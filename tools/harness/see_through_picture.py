#!/usr/bin/env python3
"""Walks the picture preview with a see-through picture, on a virtual X display in a world of
its own (the world, prefix and display of headless.py): the sample item whose texture has a
fully transparent border and an alpha ramp is selected first (nothing shown before it), then
an item with an opaque picture, then the see-through item again. Each time the picture window
must show the texture as Pillow resizes it (bicubic, on RGBA) laid over the window's own fill
colour by alpha, within the walkthrough's bounds: nothing of the menu's background, of the
picture before, nor of the transparent pixels' own colour. The program then quits through
the window's close and Yes. Every wait has a limit.

    see_through_picture.py --program PROGRAM --packtool PACKTOOL --png OUT.png [--keep FOLDER] [--limit SECONDS]

Exit status: 0 when every picture was seen and the program ended with status 0.
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import headless  # noqa: E402
import texture_pictures  # noqa: E402
import walkthrough  # noqa: E402

SEE_THROUGH = "see-through"
# Mouse buttons of the wheel, and turns enough to reach either end of the list.
WHEEL_UP, WHEEL_DOWN, WHEEL_TURNS = 4, 5, 20


def window_fill(window_id):
    """The fill colour (red, green, blue) of the main menu's child with the id."""
    with open(walkthrough.MAIN_MENU_LAYOUT, encoding="utf-8") as f:
        match = re.search(r"id=0x%08X [^>]*fillcolor=\((\d+),(\d+),(\d+)\)" % window_id, f.read())
    if not match:
        raise RuntimeError("the main menu's layout gives window 0x%X no fill colour" % window_id)
    return tuple(int(n) for n in match.groups())


def is_opaque(picture):
    """Whether the sample picture has no see-through pixel: the plain pattern is opaque for
    even seeds, and its block-compressed form without alpha always."""
    if "pattern" in picture:
        return False
    return picture["format"] == texture_pictures.user_content.DXT1 or picture["seed"] % 2 == 0


def has_transparent(picture, size, fill):
    return walkthrough.TRANSPARENT in texture_pictures.preview_over(picture, size, fill).getdata()


def select(w, row, count):
    """Selects a list row as a player does: a click on it, the list first scrolled with the
    wheel to its top, or to its end when the row shows only there."""
    below = row >= walkthrough.VISIBLE_ROWS
    w.xdo("mousemove --window WINDOW 300 200 click --repeat %d %d" % (WHEEL_TURNS, WHEEL_DOWN if below else WHEEL_UP))
    w.click(w.row_centre(row - (count - walkthrough.VISIBLE_ROWS) if below else row))


def walk(w, log):
    w.until("the main menu", lambda: w.pixel_is((300, 100), walkthrough.ROW_COLOUR) and w.pixel_is((500, 400), "FFFFFF"))
    names = [item[3] for item in walkthrough.printed_items(log)]
    by_name = {f["names"]["English"]: f for f in w.manifest if f.get("names")}
    rows = [(i, by_name.get(name)) for i, name in enumerate(names) if names.count(name) == 1]
    pictured = [(i, f) for i, f in rows if f and f.get("pictures")]
    clear_row, clear = next((i, f) for i, f in pictured if f["pictures"][0].get("pattern") == SEE_THROUGH)

    area = walkthrough.layout_area(walkthrough.PICTURE_ID)
    size = (area[2] - area[0], area[3] - area[1])
    fill = window_fill(walkthrough.PICTURE_ID)
    seen_through = texture_pictures.preview_over(clear["pictures"][0], size, fill)
    # The pictures must hold no pixel of the windows' transparent colour, through which the
    # window below would show, and be told apart.
    if walkthrough.TRANSPARENT in seen_through.getdata():
        raise RuntimeError("the see-through picture holds the transparent colour")
    opaque_row, solid = next((i, texture_pictures.preview_over(f["pictures"][0], size, fill)) for i, f in pictured
                             if i < walkthrough.VISIBLE_ROWS and is_opaque(f["pictures"][0]) and
                             not has_transparent(f["pictures"][0], size, fill))
    if walkthrough.picture_difference(seen_through, solid)[1] <= walkthrough.PICTURE_MEAN:
        raise RuntimeError("the pictures of %s and %s cannot be told apart" % (names[clear_row], names[opaque_row]))
    print("fill of the picture window: %s; see-through row %d (%s), opaque row %d (%s)"
          % (fill, clear_row, names[clear_row], opaque_row, names[opaque_row]))

    stem = os.path.splitext(w.args.png)[0]
    steps = ((clear_row, seen_through, "the see-through picture, selected first"),
             (opaque_row, solid, "the opaque picture"),
             (clear_row, seen_through, "the see-through picture after the opaque one"))
    for number, (row, expected, what) in enumerate(steps, 1):
        select(w, row, len(names))
        w.showing_picture(expected, area, what)
        print("%s (row %d): shown over the fill" % (what, row))
        headless.save_window(w.window, "%s-%d.png" % (stem, number), w.work)


def inner(args):
    root = args.work
    with open(os.path.join(root, "prefix", "content-manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)["files"]
    log = os.path.join(root, "program.log")
    ok = False
    with headless.started_program([args.program], log, args.limit) as (process, window):
        if window is None:
            return 1
        w = walkthrough.Walk(args, window, root, manifest, set())
        try:
            walk(w, log)
            ok = True
        except (RuntimeError, StopIteration) as error:
            print("walk stopped: %s" % (error or "no row fits the step"))
        headless.save_window(window, args.png, root)
        headless.X11().request_close(window)
        status = headless.answer_until_ended(process, window, ["mousemove --window WINDOW %d %d click 1" %
                                                               walkthrough.DIALOG_ANSWER], args.limit)
    return headless.walk_status(ok, status)


if __name__ == "__main__":
    # This walk's world alone holds the item with the see-through picture.
    os.environ[texture_pictures.user_content.SEE_THROUGH_ITEM] = "1"
    sys.exit(headless.walk_main(__doc__, __file__, inner))
