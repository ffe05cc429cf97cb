#!/usr/bin/env python3
"""Walks the program as a player would, on a virtual X display in a world of its own (the
world, prefix and display of headless.py): a local web service holds a checksum list with
half of the sample items; the program lists every file, checks them online after its
question is answered OK (one request for the list; unlisted web-checkable items in red,
listed ones not), shows an item's picture, steps through the two pictures of another with
the picture buttons (each picture as Pillow's bicubic resize of the sample texture makes it,
the counter as its reviewed picture; the buttons stop at the first and the last), hands the
detail page of a right-clicked item to the opener (a stub that writes down its address),
disables and enables an item (its file renamed and back, its bytes unchanged), deletes a
damaged item after the question, and quits through the window's close and Yes.
Every wait has a limit.

    walkthrough.py --program PROGRAM --packtool PACKTOOL --png OUT.png [--keep FOLDER] [--limit SECONDS]

Exit status: 0 when every step was seen and the program ended with status 0.
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import headless  # noqa: E402
import texture_pictures  # noqa: E402
from PIL import ImageChops, ImageStat  # noqa: E402

LIST_PATH = "/zums2_swapmoot/velmoid_crcs.txt"
ROW_TOP, ROW_HEIGHT, VISIBLE_ROWS = 58, 18, 14
NAME_CELL = (211, 420)  # x range of the name column
BUTTONS = {"enable": (468, 531), "disable": (552, 531), "delete": (636, 531)}
DIALOG_TITLE = (400, 190)
DIALOG_ANSWER = (316, 355)  # OK of the notice, Yes of the questions
TITLE_COLOUR, ROW_COLOUR, BACKGROUND = "7C90FF", "DADDFF", "1A206B"
TIP, TIP_COLOUR = (600, 480), "FFFFE1"  # inside the disable button's tip
TRANSPARENT = (255, 0, 255)  # the colour key of the windows' own pixel buffers
PREVIEW = (136, 406)
# The counter is white text on the main menu's background, drawn into a buffer keyed with the
# transparent colour: every pixel must be a mix of the two, none tinted by the key (levels of
# the worst channel off the mix).
COUNTER_INK, KEY_TINT_BOUND = (255, 255, 255), 3
MAIN_MENU_LAYOUT = os.path.join(HERE, "..", "..", "data", "UI", "Layouts", "BECA0005-main-menu.layout")
# Child ids in the main menu's layout: the picture, its counter, previous and next.
PICTURE_ID, COUNTER_ID, PREVIOUS_ID, NEXT_ID = 0x1112, 0x112, 0xB, 0xC
COUNTER_REFERENCES = os.path.join(HERE, "preview")
# The preview against Pillow's bicubic resize of its texture. The program takes its weights
# at 16 phases, the phase cut off below, so a tap may sit up to a sixteenth of a source pixel
# from Pillow's: at a full step of 255 between two pixels (the sample pictures' bands), where
# the cubic's edge climbs by 1.25 steps per pixel, that is 20; the two decoders of a
# block-compressed level may round apart by 2, and along the picture's border Pillow leaves
# out the taps beyond it where the program repeats the edge pixel (seen: up to 26 in all).
# Away from sharp edges the two agree, so the mean difference of each channel stays small
# (pictures told apart differ by 80 and more).
PICTURE_MOST, PICTURE_MEAN = 32, 2.0
USER = os.path.join("drive_c", "users", headless.PREFIX_USER, "Documents", "Zeb Games", "The Zums 2")


class Walk:
    def __init__(self, args, window, work, manifest, listed):
        self.args, self.window, self.work = args, window, work
        self.manifest, self.listed = manifest, listed
        self.png = os.path.join(work, "walk.png")

    def deadline(self):
        return time.monotonic() + self.args.limit

    def until(self, what, check):
        """Polls the check until it holds; raises with what was awaited when the limit passes."""
        end = self.deadline()
        while not check():
            if time.monotonic() > end:
                headless.save_window(self.window, self.args.png, self.work)
                raise RuntimeError("not seen within %d s: %s" % (self.args.limit, what))
            time.sleep(0.5)

    def shot(self):
        headless.save_window(self.window, self.png, self.work)
        return self.png

    def pixel_is(self, place, colour):
        return headless.pixel(self.shot(), *place) == colour

    def xdo(self, *commands):
        if not headless.run_inputs(self.window, list(commands), self.args.limit, self.work):
            raise RuntimeError("xdotool failed: %s" % (commands,))

    def click(self, place, button=1):
        self.xdo("mousemove --window WINDOW %d %d click %d" % (place[0], place[1], button))

    def row_centre(self, index):
        return (100, ROW_TOP + ROW_HEIGHT * index + ROW_HEIGHT // 2)

    def red_in_name(self, index):
        """Whether the row's name cell holds red text."""
        y = ROW_TOP + ROW_HEIGHT * index + 3
        crop = "%dx%d+%d+%d" % (NAME_CELL[1] - NAME_CELL[0], ROW_HEIGHT - 6, NAME_CELL[0], y)
        text = subprocess.run([headless.CONVERT, "png:" + self.shot(), "-crop", crop, "txt:-"], capture_output=True,
                              text=True, check=True, timeout=60).stdout
        for match in re.finditer(r"#([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2})", text):
            r, g, b = (int(match.group(n), 16) for n in (1, 2, 3))
            if r > 180 and g < 90 and b < 90:
                return True
        return False

    def showing_picture(self, expected, area, what, wait=True):
        """Whether the picture window shows the expected picture within the bounds: waits for
        it, or looks once; a failure leaves the actual and the expected picture beside the
        walk's picture."""
        seen = {}

        def matches():
            seen["region"] = headless.region_picture(self.window, area, self.work)
            seen["difference"] = picture_difference(seen["region"], expected)
            most, mean = seen["difference"]
            return most <= PICTURE_MOST and mean <= PICTURE_MEAN
        try:
            if wait:
                self.until(what, matches)
            elif not matches():
                raise RuntimeError("not shown: %s" % what)
        except RuntimeError as error:
            stem = os.path.splitext(self.args.png)[0]
            seen["region"].save(stem + "-picture.png")
            expected.save(stem + "-picture-expected.png")
            most, mean = seen["difference"]
            raise RuntimeError("%s: a channel differs by up to %d (bound %d), by %.2f on average (bound %.2f); the "
                               "picture is in %s-picture.png" % (error, most, PICTURE_MOST, mean, PICTURE_MEAN,
                                                                  stem)) from None

    def showing_counter(self, reference, wait=True):
        """Whether the counter matches its reviewed picture: waits for it, or looks once."""
        end = self.deadline() if wait else time.monotonic()
        words = [reference, region(layout_area(COUNTER_ID)), "0"]
        if not headless.wait_for_match(self.window, words, self.work, end, os.path.dirname(self.args.png)):
            raise RuntimeError("the counter does not match %s" % reference)
        background = tuple(int(BACKGROUND[i:i + 2], 16) for i in (0, 2, 4))
        picture = headless.region_picture(self.window, layout_area(COUNTER_ID), self.work)
        tinted = [p for p in picture.getdata() if off_the_mix(p, background, COUNTER_INK) > KEY_TINT_BOUND]
        if tinted:
            raise RuntimeError("%d pixels of the counter are no mix of its text and background, such as %s"
                               % (len(tinted), tinted[0]))

    def answer_dialog(self, what):
        self.until(what + " shows", lambda: self.pixel_is(DIALOG_TITLE, TITLE_COLOUR))
        self.click(DIALOG_ANSWER)
        self.until(what + " closes", lambda: not self.pixel_is(DIALOG_TITLE, TITLE_COLOUR))


def layout_area(window_id):
    """The area (left, top, right, bottom) of the main menu's child with the id."""
    with open(MAIN_MENU_LAYOUT, encoding="utf-8") as f:
        match = re.search(r"id=0x%08X area=\((\d+),(\d+),(\d+),(\d+)\)" % window_id, f.read())
    if not match:
        raise RuntimeError("the main menu's layout has no window 0x%X" % window_id)
    return tuple(int(n) for n in match.groups())


def off_the_mix(colour, background, ink):
    """How far the colour lies from the nearest straight mix of background and ink, in levels
    of the worst channel."""
    length = sum((i - b) ** 2 for i, b in zip(ink, background))
    along = sum((c - b) * (i - b) for c, i, b in zip(colour, ink, background)) / length
    t = min(1.0, max(0.0, along))
    return max(abs(c - (b + t * (i - b))) for c, i, b in zip(colour, ink, background))


def picture_difference(ours, expected):
    """The largest difference of a channel over the two pictures, and the largest mean
    difference of a channel."""
    difference = ImageChops.difference(ours, expected)
    return max(high for _, high in difference.getextrema()), max(ImageStat.Stat(difference).mean)


def centre(area):
    return ((area[0] + area[2]) // 2, (area[1] + area[3]) // 2)


def region(area):
    """The area as the harness's X,Y,WxH."""
    return "%d,%d,%dx%d" % (area[0], area[1], area[2] - area[0], area[3] - area[1])


def step_pictures(w, names, visible):
    """Selects an item with two pictures and steps through them with the picture buttons,
    which stop at the first and the last."""
    stepped = next(i for i, f in visible if f and len(f.get("pictures", [])) == 2 and names.count(names[i]) == 1)
    picture_area = layout_area(PICTURE_ID)
    size = (picture_area[2] - picture_area[0], picture_area[3] - picture_area[1])
    first, second = (texture_pictures.preview(p["format"], p["width"], p["height"], p["seed"], size)
                     for p in visible[stepped][1]["pictures"])
    # The two pictures must be told apart by the comparison, and hold no pixel of the windows'
    # transparent colour, through which the window below would show.
    if picture_difference(first, second)[1] <= PICTURE_MEAN:
        raise RuntimeError("the two pictures of %s cannot be told apart" % names[stepped])
    if any(TRANSPARENT in picture.getdata() for picture in (first, second)):
        raise RuntimeError("a picture of %s holds the transparent colour" % names[stepped])
    previous, following = centre(layout_area(PREVIOUS_ID)), centre(layout_area(NEXT_ID))
    shown = {1: first, 2: second}

    def showing(number, what, wait=True, keep=False):
        w.showing_picture(shown[number], picture_area, "%s: picture %d" % (what, number), wait)
        w.showing_counter(os.path.join(COUNTER_REFERENCES, "counter-%d-of-2.png" % number), wait)
        print("%s: the counter shows %d / 2 and picture %d" % (what, number, number))
        if keep:  # the window then, beside the walk's last picture
            headless.save_window(w.window, "%s-%d-of-2.png" % (os.path.splitext(w.args.png)[0], number), w.work)

    def handled():
        """Returns once the program has handled the input sent so far: it takes its input in
        order, so a button's tip, asked for afterwards, shows only after it."""
        w.until("the tip gone", lambda: not w.pixel_is(TIP, TIP_COLOUR))
        w.xdo("mousemove --window WINDOW %d %d" % BUTTONS["disable"])
        w.until("the tip of the disable button", lambda: w.pixel_is(TIP, TIP_COLOUR))

    w.click(w.row_centre(stepped))
    showing(1, "%s selected" % names[stepped], keep=True)
    w.click(previous)
    handled()
    showing(1, "previous on the first", wait=False)
    w.click(following)
    showing(2, "next", keep=True)
    w.click(following)
    handled()
    showing(2, "next on the last", wait=False)
    w.click(previous)
    showing(1, "previous")


def user_file(args_root, relative):
    return os.path.join(args_root, "prefix", USER, *relative.split("/"))


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def printed_items(log):
    with open(log, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.startswith("item\t")]


def walk(w, root, log, opened):
    w.until("the main menu", lambda: w.pixel_is((300, 100), ROW_COLOUR) and w.pixel_is((500, 400), "FFFFFF"))
    items = printed_items(log)
    names = [item[3] for item in items]
    by_name = {f["names"]["English"]: f for f in w.manifest if f.get("names")}
    damaged = [i for i, item in enumerate(items) if item[2] == "damaged"]
    expected_damaged = [f for f in w.manifest if "/Damaged/" in f["path"] and f.get("kind") is None]
    if not damaged or len(items) < len(w.manifest) - len(expected_damaged) - 4:
        raise RuntimeError("the program listed %d items, %d damaged" % (len(items), len(damaged)))
    print("listed %d items, %d of them damaged" % (len(items), len(damaged)))

    w.answer_dialog("the question before the web check")
    served = os.path.join(w.work, "http.log")
    w.until("the request for the list", lambda: os.path.exists(served) and LIST_PATH in open(served).read())
    visible = [(i, by_name.get(name)) for i, name in enumerate(names[:VISIBLE_ROWS])]
    checkable = [(i, f) for i, f in visible if f and f.get("web_checkable") and names.count(f["names"]["English"]) == 1]
    listed = next(i for i, f in checkable if f["checksum"] in w.listed)
    unlisted = next(i for i, f in checkable if f["checksum"] not in w.listed)
    w.until("listed row %d without red and unlisted row %d in red" % (listed, unlisted),
            lambda: not w.red_in_name(listed) and w.red_in_name(unlisted))
    print("after the check: row %d (listed) is not red, row %d (unlisted) is red" % (listed, unlisted))

    # The detail page of the listed item goes to the opener, address exact.
    w.click(w.row_centre(listed), 3)
    w.until("the opener's address", lambda: os.path.exists(opened))
    with open(opened, encoding="utf-8") as f:
        address = f.read()
    pattern = r"http://127\.0\.0\.1:\d+/swapmoot/crc_detail\.php\?crc=%s&locale=\d+" % visible[listed][1]["checksum"]
    if not re.fullmatch(pattern, address):
        raise RuntimeError("the opener got %r" % address)
    print("the opener got %s" % address)

    # Pictures.
    pictured = next(i for i, f in visible if f and any(r.startswith("1c4a276c") for r in f.get("records", [])))
    w.click(w.row_centre(pictured))
    w.until("a picture of row %d" % pictured, lambda: not w.pixel_is(PREVIEW, BACKGROUND))
    print("row %d shows a picture" % pictured)
    step_pictures(w, names, visible)

    # Disable and enable: the file is renamed and back.
    plain = next(i for i, f in visible
                 if f and names.count(names[i]) == 1 and f["path"].endswith(".package") and items[i][2] == "enabled")
    path = user_file(root, visible[plain][1]["path"])
    before = file_digest(path)
    w.click(w.row_centre(plain))
    w.click(BUTTONS["disable"])
    w.until("%s disabled" % path, lambda: os.path.exists(path + "disabled") and not os.path.exists(path))
    w.click(BUTTONS["enable"])
    w.until("%s enabled" % path, lambda: os.path.exists(path) and not os.path.exists(path + "disabled"))
    if file_digest(path) != before:
        raise RuntimeError("%s changed on its way back" % path)
    print("disabled and enabled %s, its bytes unchanged" % visible[plain][1]["path"])

    # Delete a damaged item, reached with the keyboard below the visible rows.
    target = damaged[0]
    victim = next(f for f in expected_damaged if os.path.basename(f["path"]) == names[target] + ".package")
    victim_path = user_file(root, victim["path"])
    w.click(w.row_centre(VISIBLE_ROWS - 1))
    w.xdo("key --window WINDOW " + " ".join(["Down"] * (target - (VISIBLE_ROWS - 1))))
    w.click(BUTTONS["delete"])
    w.answer_dialog("the delete question")
    w.until("%s deleted" % victim_path, lambda: not os.path.exists(victim_path))
    print("deleted %s" % victim["path"])


def inner(args):
    root = args.work
    with open(os.path.join(root, "prefix", "content-manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)["files"]
    checked = sorted((f for f in manifest if f.get("checksum") and f.get("kind") is not None), key=lambda f: f["path"])
    listed = {f["checksum"] for f in checked[::2]}
    web_root = os.path.join(root, "web")
    os.makedirs(os.path.join(web_root, "zums2_swapmoot"), exist_ok=True)
    with open(os.path.join(web_root, LIST_PATH.lstrip("/")), "w", encoding="ascii") as f:
        f.write("VelmorCRCList\n" + "".join(s + "\n" for s in sorted(listed)))
    opened = os.path.join(root, "opened.txt")
    opener = os.path.join(root, "opener.sh")
    with open(opener, "w", encoding="ascii") as f:
        f.write("#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\n" % opened)
    os.chmod(opener, 0o755)

    server, port = headless.start_web_service(web_root, root)
    program = headless.program_with_web_host(args.program, root, "127.0.0.1:%d" % port)
    log = os.path.join(root, "program.log")
    ok = False
    try:
        with headless.started_program([program], log, args.limit,
                                      {"NQ2KEEPALL_BROWSER_OPENER": opener}) as (process, window):
            if window is None:
                return 1
            w = Walk(args, window, root, manifest, listed)
            try:
                walk(w, root, log, opened)
                ok = True
            except (RuntimeError, StopIteration) as error:
                print("walk stopped: %s" % (error or "no row fits the step"))
            headless.save_window(window, args.png, root)
            headless.X11().request_close(window)
            status = headless.answer_until_ended(process, window, ["mousemove --window WINDOW %d %d click 1" %
                                                                   DIALOG_ANSWER], args.limit)
    finally:
        server.shutdown()
        server.server_close()
    with open(os.path.join(root, "http.log"), encoding="utf-8") as f:
        requests = f.read()
    sys.stdout.write("---- web requests\n" + requests + "----\n")
    if requests.count('"GET %s ' % LIST_PATH) != 1:
        print("the list was asked for %d times, not once" % requests.count('"GET %s ' % LIST_PATH))
        ok = False
    return headless.walk_status(ok, status)


if __name__ == "__main__":
    sys.exit(headless.walk_main(__doc__, __file__, inner))
