#!/usr/bin/env python3
"""Chooses the folder the program shows, as a player does, on a virtual X display in a world
of its own (the world, prefix and display of headless.py): the main menu's folder button
opens the folder dialog in the user-data folder, which looks as reviewed; Cancel changes
nothing; then Downloads is opened with a double click (the dialog then showing its folders as
reviewed), its Patterns folder chosen with one click on its row and OK pressed. The program scans
that folder alone: the items it prints after the scan are exactly the manifest's items of
Downloads/Patterns, and the list shows as many rows. Every wait has a limit.

    folder_choice.py --program PROGRAM --packtool PACKTOOL --png OUT.png [--keep FOLDER] [--limit SECONDS]

Exit status: 0 when every step was seen and the program ended with status 0.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402

USER = os.path.join("drive_c", "users", headless.PREFIX_USER, "Documents", "Zeb Games", "The Zums 2")
CHOSEN = "Downloads/Patterns"
# The main menu: its folder button, its list rows, the quit question's Yes.
FOLDER_BUTTON = (64, 554)
ROW_TOP, ROW_HEIGHT = 58, 18
ROW_X = 300
ROW_COLOUR, LIST_BACKGROUND = "DADDFF", "FFFFFF"
DIALOG_ANSWER = (316, 355)
# The 520 x 400 file dialog centred on the 792 x 566 window: its title bar, the first row of
# its folder list and the middles of its browser's OK and Cancel, side by side at its bottom
# right.
DIALOG_LEFT, DIALOG_TOP = (792 - 520) // 2, (566 - 400) // 2
DIALOG_TITLE = (DIALOG_LEFT + 260, DIALOG_TOP + 8)
TITLE_COLOUR = "7C90FF"
FOLDER_ROW_X = DIALOG_LEFT + 120
FOLDER_ROW_TOP = DIALOG_TOP + 65
FOLDER_ROW_HEIGHT = 20
DIALOG_OK = (DIALOG_LEFT + 383, DIALOG_TOP + 375)
DIALOG_CANCEL = (DIALOG_LEFT + 465, DIALOG_TOP + 375)
# Reviewed pictures of the whole dialog; every pixel within headless.MATCH_TOLERANCE of its
# reference in each channel, none beyond.
REFERENCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "folderdialog")
DIALOG_REGION = "%d,%d,520x400" % (DIALOG_LEFT, DIALOG_TOP)
DIALOG_BOUND = 0


class Walk:
    def __init__(self, args, window, work, log):
        self.args, self.window, self.work, self.log = args, window, work, log
        self.png = os.path.join(work, "walk.png")

    def until(self, what, check):
        """Polls the check until it holds; raises with what was awaited when the limit passes."""
        end = time.monotonic() + self.args.limit
        while not check():
            if time.monotonic() > end:
                headless.save_window(self.window, self.args.png, self.work)
                raise RuntimeError("not seen within %d s: %s" % (self.args.limit, what))
            time.sleep(0.5)

    def pixel_is(self, place, colour):
        headless.save_window(self.window, self.png, self.work)
        return headless.pixel(self.png, *place) == colour

    def click(self, place, repeat=1):
        command = "mousemove --window WINDOW %d %d click --repeat %d --delay 80 1" % (place[0], place[1], repeat)
        if not headless.run_inputs(self.window, [command], self.args.limit, self.work):
            raise RuntimeError("xdotool failed: %s" % command)

    def output(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def open_dialog(self):
        self.click(FOLDER_BUTTON)
        self.until("the folder dialog", lambda: self.pixel_is(DIALOG_TITLE, TITLE_COLOUR))

    def dialog_matches(self, name):
        words = [os.path.join(REFERENCES, name), DIALOG_REGION, str(DIALOG_BOUND)]
        end = time.monotonic() + self.args.limit
        if not headless.wait_for_match(self.window, words, self.work, end, os.path.dirname(self.args.png)):
            raise RuntimeError("the folder dialog does not match %s" % name)

    def close_dialog(self, button):
        self.click(button)
        self.until("the folder dialog closing", lambda: not self.pixel_is(DIALOG_TITLE, TITLE_COLOUR))


def folder_rows(host_folder):
    """The rows the folder list shows for a folder below a drive root: the way back, then its
    sub-folders by name without case."""
    names = [n for n in os.listdir(host_folder) if os.path.isdir(os.path.join(host_folder, n))]
    return [".."] + sorted(names, key=str.casefold)


def printed_items(lines):
    return [line.split("\t") for line in lines if line.startswith("item\t")]


def walk(w, root, manifest):
    w.until("the main menu", lambda: w.pixel_is((300, 100), ROW_COLOUR) and w.pixel_is((500, 400), LIST_BACKGROUND))
    first = printed_items(w.output())
    print("the main menu lists %d items" % len(first))

    # Cancel: nothing is scanned again.
    w.open_dialog()
    w.dialog_matches("opened.png")
    w.close_dialog(DIALOG_CANCEL)

    # OK on Downloads/Patterns, reached from the user-data folder the dialog starts in.
    user = os.path.join(root, "prefix", USER)
    parent, child = CHOSEN.split("/")
    w.open_dialog()
    row = folder_rows(user).index(parent)
    w.click((FOLDER_ROW_X, FOLDER_ROW_TOP + FOLDER_ROW_HEIGHT * row + FOLDER_ROW_HEIGHT // 2), repeat=2)
    w.dialog_matches("downloads.png")
    row = folder_rows(os.path.join(user, parent)).index(child)
    time.sleep(1)  # the next click is no second click of the double click
    w.click((FOLDER_ROW_X, FOLDER_ROW_TOP + FOLDER_ROW_HEIGHT * row + FOLDER_ROW_HEIGHT // 2))
    time.sleep(1)  # and is taken before OK
    w.close_dialog(DIALOG_OK)

    def scans():
        return [line for line in w.output() if line.startswith("content files of ")]

    def after():
        lines = w.output()
        found = scans()
        return printed_items(lines[lines.index(found[0]):]) if found else []

    expected = sorted(f["checksum"] for f in manifest if f["path"].startswith(CHOSEN + "/"))
    w.until("the scan of the chosen folder and its %d items" % len(expected), lambda: len(after()) >= len(expected))
    if len(scans()) != 1 or not scans()[0].rstrip().endswith("\\Patterns\\: %d" % len(expected)):
        raise RuntimeError("scans seen: %r" % scans())
    shown = after()
    if sorted(item[4] for item in shown) != expected:
        raise RuntimeError("after the scan the program lists %r, not the %d items of %s" % (shown, len(expected), CHOSEN))
    print("after choosing %s the program lists its %d items: %s" % (CHOSEN, len(shown),
                                                                    ", ".join(item[3] for item in shown)))

    # The list shows those rows and no more.
    last = ROW_TOP + ROW_HEIGHT * (len(shown) - 1) + ROW_HEIGHT // 2
    w.until("%d rows in the list" % len(shown),
            lambda: w.pixel_is((ROW_X, last), ROW_COLOUR) and not w.pixel_is((ROW_X, last + ROW_HEIGHT), ROW_COLOUR))


def inner(args):
    root = args.work
    with open(os.path.join(root, "prefix", "content-manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)["files"]
    log = os.path.join(root, "program.log")
    ok = False
    with headless.started_program([args.program], log, args.limit) as (process, window):
        if window is None:
            return 1
        w = Walk(args, window, root, log)
        try:
            walk(w, root, manifest)
            ok = True
        except (RuntimeError, ValueError) as error:
            print("walk stopped: %s" % error)
        headless.save_window(window, args.png, root)
        headless.X11().request_close(window)
        status = headless.answer_until_ended(process, window, ["mousemove --window WINDOW %d %d click 1" %
                                                               DIALOG_ANSWER], args.limit)
    return headless.walk_status(ok, status)


if __name__ == "__main__":
    sys.exit(headless.walk_main(__doc__, __file__, inner))
