#!/usr/bin/env python3
"""Walks the program as a player would, on a virtual X display in a world of its own (the
world, prefix and display of headless.py): a local web service holds a checksum list with
half of the sample items; the program lists every file, checks them online after its
question is answered OK (one request for the list; unlisted web-checkable items in red,
listed ones not), shows an item's picture, hands the detail page of a right-clicked item to
the opener (a stub that writes down its address), disables and enables an item (its file
renamed and back, its bytes unchanged), deletes a damaged item after the question, and
quits through the window's close and Yes.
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402

LIST_PATH = "/zums2_swapmoot/velmoid_crcs.txt"
ROW_TOP, ROW_HEIGHT, VISIBLE_ROWS = 58, 18, 14
NAME_CELL = (211, 420)  # x range of the name column
BUTTONS = {"enable": (468, 531), "disable": (552, 531), "delete": (636, 531)}
DIALOG_TITLE = (400, 190)
DIALOG_ANSWER = (316, 355)  # OK of the notice, Yes of the questions
TITLE_COLOUR, ROW_COLOUR, BACKGROUND = "7C90FF", "DADDFF", "1A206B"
PREVIEW = (136, 406)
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

    def answer_dialog(self, what):
        self.until(what + " shows", lambda: self.pixel_is(DIALOG_TITLE, TITLE_COLOUR))
        self.click(DIALOG_ANSWER)
        self.until(what + " closes", lambda: not self.pixel_is(DIALOG_TITLE, TITLE_COLOUR))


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
    env = dict(os.environ)
    env.pop("SDL_VIDEODRIVER", None)
    env["NQ2KEEPALL_BROWSER_OPENER"] = opener
    ok = False
    with open(log, "wb") as out:
        process = subprocess.Popen([program], stdout=out, stderr=subprocess.STDOUT, env=env, cwd=env["HOME"])
        try:
            window = headless.find_window(process.pid, time.monotonic() + args.limit)
            if window is None:
                print("no window of the program showed within %d s" % args.limit)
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
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
            server.shutdown()
            server.server_close()
    with open(os.path.join(root, "http.log"), encoding="utf-8") as f:
        requests = f.read()
    sys.stdout.write("---- web requests\n" + requests + "----\n")
    if requests.count('"GET %s ' % LIST_PATH) != 1:
        print("the list was asked for %d times, not once" % requests.count('"GET %s ' % LIST_PATH))
        ok = False
    print("program exit status: %s" % status)
    return 0 if ok and status == 0 else 1


if __name__ == "__main__":
    sys.exit(headless.walk_main(__doc__, __file__, inner))
