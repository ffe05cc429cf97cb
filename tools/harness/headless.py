#!/usr/bin/env python3
"""Runs the program on a virtual X display in a world of its own and saves a picture of its
window: a temporary HOME, XDG_RUNTIME_DIR and TMPDIR, a generated Windows prefix with the
game installed and a user-data folder full of sample content, a display made by
`xvfb-run -n N -s "-screen 0 1024x768x24 -noreset"` on a display number the walk claims.
The program is started, its window found, saved as PNG (xwd, then ImageMagick's convert),
and closed as a user closes it (the window manager's delete-window request); a program that
does not end in time is stopped. Every wait has a limit. The user's own folders are never touched.

Input: each --input is an xdotool command run against the window before it is saved, the
word WINDOW standing for its id ("key --window WINDOW Escape"), or a wait for the window's
pixels: "pixels X,Y=RRGGBB ..." saves the window until every listed pixel has its colour
(the program may still be loading) and fails when the limit passes first; a wait for a region:
"match REFERENCE.png X,Y,WxH [BOUND]" saves the window until the region matches the reviewed
reference (at most BOUND pixels, default 0, differ by more than 2 in a channel) and fails when
the limit passes first, leaving the region's last picture under the reference's name in
--actual-dir (a missing reference fails the run but not the inputs after it: once the region
holds still its picture is left there for review). A program that asks before
it quits is answered by the --after-close commands, run again each second while it runs.
Web service: --web-root
serves a folder over HTTP on a free loopback port, and the program runs from a copy beside
an NQ2Keepall.ini that names that port as its web host (the data folder stays the one the
build made); the requests are printed at the end.

    headless.py --program PROGRAM --packtool PACKTOOL --png OUT.png [--keep FOLDER]
                [--limit SECONDS] [--expect-size WxH] [--input XDOTOOL-COMMAND | pixels ...]...
                [--web-root FOLDER] [--after-close XDOTOOL-COMMAND]... [--actual-dir FOLDER]
                [-- program arguments...]

Exit status: 0 when the picture was saved and the program ended with status 0 on its own.
"""
import argparse
import configparser
import contextlib
import ctypes
import functools
import http.server
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
LAYOUTVIEW = os.path.join(HERE, "..", "layoutview")
FIXTURES = os.path.join(HERE, "..", "fixtureprefix")

# -noreset: Xvfb otherwise resets whenever its last client leaves, and a client connecting
# during the reset is refused; the walks' short xdotool calls leave it that way many times a
# second, and a program starting then fell back to no window at all.
SCREEN = "-screen 0 1024x768x24 -noreset"
# A channel may differ by this much from the reference (rounding of the picture's path).
MATCH_TOLERANCE = 2
# ImageMagick's convert; another program of that name may come first in PATH.
CONVERT = "/usr/bin/convert"
PREFIX_USER = "tester"
# Marks a folder made by a run, which a later run may empty.
MARKER = ".headless-run"


def world(root):
    """The folders and environment of one run, all below root."""
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "runtime")
    temporary = os.path.join(root, "tmp")
    for folder in (home, temporary):
        os.makedirs(folder, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = {key: value for key, value in os.environ.items()
           if key in ("PATH", "LANG", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS")
           or key.startswith("KR_FIXTURE_")}
    env.update({
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "TMPDIR": temporary,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "WINEPREFIX": os.path.join(root, "prefix"),
    })
    # A sanitized build reports leaks of its own only.
    suppressions = "suppressions=" + os.path.join(HERE, "lsan-suppressions.txt")
    env["LSAN_OPTIONS"] = (env["LSAN_OPTIONS"] + ":" + suppressions) if env.get("LSAN_OPTIONS") else suppressions
    return env


def make_prefix(env, packtool):
    """The game installed and the user-data folder filled (its manifest in the prefix)."""
    subprocess.run([sys.executable, os.path.join(FIXTURES, "make_prefix.py"), env["WINEPREFIX"], "--user",
                    PREFIX_USER, "--content", packtool], check=True, timeout=600, env=env,
                   stdout=subprocess.DEVNULL)


class X11:
    """The few Xlib calls that ask a window to close as a window manager would."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib.XGetImage.restype = ctypes.c_void_p
        self.lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.lib.XGetPixel.restype = ctypes.c_ulong
        self.lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.lib.XDestroyImage.argtypes = [ctypes.c_void_p]

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                    ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]

    def pixels(self, window, places):
        """The colours (RRGGBB) at the window's places, read straight from the server: a
        picture through xwd and convert takes seconds on a busy machine, long enough to miss
        something on screen for three. None for a place that cannot be read."""
        display = self.lib.XOpenDisplay(None)
        if not display:
            return [None] * len(places)
        try:
            return [self._pixel(display, window, x, y) for x, y in places]
        finally:
            self.lib.XCloseDisplay(display)

    def _pixel(self, display, window, x, y):
        image = self.lib.XGetImage(display, window, x, y, 1, 1, X11.ALL_PLANES, X11.Z_PIXMAP)
        if not image:
            return None
        try:
            fields = ctypes.cast(image, ctypes.POINTER(X11.XImage)).contents
            value = self.lib.XGetPixel(image, 0, 0)
            return "".join("%02X" % X11._channel(value, mask)
                           for mask in (fields.red_mask, fields.green_mask, fields.blue_mask))
        finally:
            self.lib.XDestroyImage(image)

    @staticmethod
    def _channel(value, mask):
        """The channel under the mask, scaled to 8 bits."""
        if not mask:
            return 0
        shift = (mask & -mask).bit_length() - 1
        top = mask >> shift
        return ((value & mask) >> shift) * 255 // top

    ALL_PLANES = 0xFFFFFFFFFFFFFFFF
    Z_PIXMAP = 2

    def display_answers(self):
        display = self.lib.XOpenDisplay(None)
        if display:
            self.lib.XCloseDisplay(display)
        return bool(display)

    def request_close(self, window):
        display = self.lib.XOpenDisplay(None)
        if not display:
            return False
        try:
            message = X11.ClientMessage()
            message.type = 33  # ClientMessage
            message.window = window
            message.message_type = self.lib.XInternAtom(display, b"WM_PROTOCOLS", 0)
            message.format = 32
            message.data[0] = self.lib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            message.data[1] = 0  # CurrentTime
            event = (ctypes.c_long * 24)()
            ctypes.memmove(event, ctypes.byref(message), ctypes.sizeof(message))
            sent = self.lib.XSendEvent(display, window, 0, 0, event)
            self.lib.XFlush(display)
            return sent != 0
        finally:
            self.lib.XCloseDisplay(display)


def find_window(process, deadline):
    """The program's visible top-level window, or None when none shows before the deadline
    or the program ends first (said)."""
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                               capture_output=True, text=True, timeout=10)
        windows = found.stdout.split()
        if windows:
            return int(windows[-1])
        if process.poll() is not None:
            print("the program ended (status %s) before a window of it showed" % process.returncode)
            break
        time.sleep(0.2)
    return None


def save_window(window, png, work):
    dump = os.path.join(work, "window.xwd")
    subprocess.run(["xwd", "-silent", "-id", str(window), "-out", dump], check=True, timeout=30)
    subprocess.run([CONVERT, "xwd:" + dump, "png:" + png], check=True, timeout=60)
    size = subprocess.run([CONVERT, "png:" + png, "-format", "%w %h", "info:"], capture_output=True, text=True,
                          check=True, timeout=30).stdout.split()
    return tuple(int(n) for n in size)


def pixel(png, x, y):
    """The pixel's colour as RRGGBB."""
    out = subprocess.run([CONVERT, "png:" + png, "-format", "%%[hex:p{%d,%d}]" % (x, y), "info:"],
                         capture_output=True, text=True, check=True, timeout=30).stdout.strip()
    return out[:6].upper()


# How often a wait for pixels reads them: well within the three seconds a tip shows.
PIXEL_POLL_SECONDS = 0.1


def parse_pixels(words):
    """"X,Y=RRGGBB" words as ((x, y), "RRGGBB") pairs."""
    wanted = []
    for word in words:
        place, _, colour = word.partition("=")
        x, _, y = place.partition(",")
        wanted.append(((int(x), int(y)), colour.upper()))
    return wanted


def wait_for_pixels(window, wanted, work, deadline):
    """Reads the window's pixels until every wanted pixel shows its colour (its first frames,
    or the frames after an input, may still be on their way) or the deadline passes."""
    x11 = X11()
    while True:
        seen = x11.pixels(window, [place for place, _ in wanted])
        wrong = [(place, colour, got) for (place, colour), got in zip(wanted, seen) if got != colour]
        if not wrong:
            return True
        if time.monotonic() > deadline:
            for (x, y), colour, got in wrong:
                print("the pixel at %d,%d is %s, not %s" % (x, y, got, colour))
            return False
        time.sleep(PIXEL_POLL_SECONDS)


def parse_match(words):
    """"REFERENCE X,Y,WxH [BOUND]" as (reference, crop box, bound)."""
    if len(words) not in (2, 3):
        raise ValueError("match takes REFERENCE X,Y,WxH [BOUND], not %r" % " ".join(words))
    place, _, size = words[1].rpartition(",")
    x, y = (int(n) for n in place.split(","))
    width, height = (int(n) for n in size.split("x"))
    if width <= 0 or height <= 0:
        raise ValueError("an empty region: %s" % words[1])
    return words[0], (x, y, x + width, y + height), int(words[2]) if len(words) == 3 else 0


def region_picture(window, box, work):
    from PIL import Image  # only region matches need Pillow
    png = os.path.join(work, "match.png")
    save_window(window, png, work)
    with Image.open(png) as picture:
        if box[2] > picture.size[0] or box[3] > picture.size[1]:
            raise ValueError("the region %s leaves the %d x %d window" % (box, *picture.size))
        return picture.convert("RGB").crop(box)


def wait_for_match(window, words, work, deadline, actual_dir):
    """Saves the window until the region matches its reference within the bound, or the
    deadline passes; then (or at once, for a missing reference, once the region holds still)
    the region's last picture goes to actual_dir for review."""
    from PIL import Image  # only region matches need Pillow
    if LAYOUTVIEW not in sys.path:
        sys.path.insert(0, LAYOUTVIEW)
    import compare_png
    reference_path, box, bound = parse_match(words)
    reference = Image.open(reference_path).convert("RGB") if os.path.exists(reference_path) else None
    previous = None
    while True:
        region = region_picture(window, box, work)
        if reference is not None and region.size == reference.size:
            differing, first = compare_png.differing_pixels(region, reference, MATCH_TOLERANCE)
            if differing <= bound:
                print("%s matches (%d pixels differ, bound %d)" % (os.path.basename(reference_path), differing, bound))
                return True
        still = reference is None and previous is not None and region.tobytes() == previous.tobytes()
        # A region of another size than its reference never comes to match it.
        wrong_size = reference is not None and region.size != reference.size
        if still or wrong_size or time.monotonic() > deadline:
            break
        previous = region
        time.sleep(0.5)
    actual = os.path.join(actual_dir, os.path.basename(reference_path))
    region.save(actual)
    if reference is None:
        print("no reference %s; the region is in %s" % (reference_path, actual))
    elif region.size != reference.size:
        print("the region is %d x %d, the reference %s %d x %d" % (*region.size, reference_path, *reference.size))
    else:
        print("%s: %d pixels differ by more than %d (bound %d), the first at %d,%d: %s against %s; the region is "
              "in %s" % (reference_path, differing, MATCH_TOLERANCE, bound, first[0], first[1], first[2], first[3],
                         actual))
    return False


def run_inputs(window, inputs, limit, work=None, actual_dir=None):
    """Each input is an xdotool command (WINDOW stands for the window's id), a pixel wait or
    a region match. False at the first input that fails; a missing reference fails only at
    the end, so that one run leaves the pictures of every missing reference."""
    missing = False
    for command in inputs:
        words = [str(window) if word == "WINDOW" else word for word in shlex.split(command)]
        if words and words[0] == "pixels":
            if not wait_for_pixels(window, parse_pixels(words[1:]), work, time.monotonic() + limit):
                return False
            continue
        if words and words[0] == "match":
            matched = wait_for_match(window, words[1:], work, time.monotonic() + limit, actual_dir or work)
            if not matched and len(words) > 1 and not os.path.exists(words[1]):
                missing = True
            elif not matched:
                return False
            continue
        result = subprocess.run(["xdotool"] + words, capture_output=True, text=True, timeout=limit)
        if result.returncode != 0:
            print("xdotool %s failed: %s" % (" ".join(words), result.stderr.strip()))
            return False
    return not missing


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the folder; each request is written to the run's request log."""

    def __init__(self, *args, log=None, **kwargs):
        self.request_log = log
        super().__init__(*args, **kwargs)

    def log_message(self, format, *args):
        with open(self.request_log, "a", encoding="utf-8") as out:
            out.write("%s\n" % (format % args))


def start_web_service(root, work):
    """An HTTP server for the folder on a free port of 127.0.0.1, answering from a thread.
    The server and its port."""
    handler = functools.partial(QuietHandler, directory=root, log=os.path.join(work, "http.log"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    # It answers before the program is started.
    with urllib.request.urlopen("http://127.0.0.1:%d/" % port, timeout=10) as answer:
        answer.read()
    return server, port


def program_with_web_host(program, work, host):
    """A copy of the program beside an ini naming the host; the data folder is the one the
    ini beside the original names."""
    settings = configparser.ConfigParser(interpolation=None)
    settings.optionxform = str
    settings.read(os.path.join(os.path.dirname(program), "NQ2Keepall.ini"), encoding="utf-8")
    if not settings.has_section("WebService"):
        settings.add_section("WebService")
    settings.set("WebService", "Host", host)
    folder = os.path.join(work, "program")
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, os.path.basename(program))
    try:
        os.link(program, copy)  # the program finds its folder by the path it was started as
    except OSError:
        shutil.copy2(program, copy)
    with open(os.path.join(folder, "NQ2Keepall.ini"), "w", encoding="utf-8", newline="\n") as out:
        settings.write(out, space_around_delimiters=False)
    return copy


def end(process, limit):
    """Waits for the program to end; stops it when it does not. Its exit status, or None."""
    try:
        return process.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        pass
    print("the program did not end in %d s; stopping it" % limit)
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)
    return None


def stop_if_running(process):
    """Kills a program its run left behind, so none outlives the run that started it."""
    if process.poll() is None:
        process.kill()
        process.wait(timeout=10)


# The status of a walk whose virtual display stopped answering: the machine's fault, not the
# program's, so the walk is run once more on a new display.
DISPLAY_LOST = 75


@contextlib.contextmanager
def started_program(command, log_path, limit, extra_env=None):
    """Starts the program on the display (its output in log_path) and finds its window;
    yields (process, window), the window None, said once, when none showed within the limit.
    A program still running when the block ends is stopped."""
    env = dict(os.environ)
    env.pop("SDL_VIDEODRIVER", None)
    env.update(extra_env or {})
    with open(log_path, "wb") as log:
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env, cwd=env["HOME"])
        try:
            window = find_window(process, time.monotonic() + limit)
            if window is None:
                print("no window of the program showed within %d s" % limit)
                if not X11().display_answers():
                    print("the display %s does not answer" % env.get("DISPLAY"))
                    sys.exit(DISPLAY_LOST)
            yield process, window
        finally:
            stop_if_running(process)


def walk_status(ok, status):
    """The walk's exit status: 0 when the walk held and the program ended with 0 on its own."""
    print("program exit status: %s" % status)
    return 0 if ok and status == 0 else 1


def answer_until_ended(process, window, answers, limit):
    """Runs the answers each second until the program ends or the limit passes; then waits
    for it as end() does."""
    deadline = time.monotonic() + limit
    while answers and process.poll() is None and time.monotonic() < deadline:
        try:
            process.wait(timeout=1)
        except subprocess.TimeoutExpired:
            run_inputs(window, answers, limit)
    return end(process, max(1, int(deadline - time.monotonic())))


def inner(args):
    """Runs inside the virtual display."""
    log_path = os.path.join(args.work, "program.log")
    program, server = args.program, None
    if args.web_root:
        server, port = start_web_service(os.path.abspath(args.web_root), args.work)
        program = program_with_web_host(args.program, args.work, "127.0.0.1:%d" % port)
        print("web service on 127.0.0.1:%d" % port)
    size_ok = True
    try:
        with started_program([program] + args.arguments, log_path, args.limit) as (process, window):
            if window is None:
                end(process, 1)
                return 1
            if not run_inputs(window, args.input, args.limit, args.work, args.actual_dir):
                size_ok = False
            width, height = save_window(window, args.png, args.work)
            print("saved the window 0x%x (%d x %d) as %s" % (window, width, height, args.png))
            if args.expect_size and (width, height) != args.expect_size:
                print("the picture is %d x %d, not %d x %d" % ((width, height) + args.expect_size))
                size_ok = False
            if not X11().request_close(window):
                print("the close request could not be sent")
            status = answer_until_ended(process, window, args.after_close, args.limit)
    finally:
        if server:
            server.shutdown()
            server.server_close()
    requests = os.path.join(args.work, "http.log")
    served = ""
    if os.path.exists(requests):
        with open(requests, encoding="utf-8") as f:
            served = f.read()
        sys.stdout.write("---- web requests\n" + served + "----\n")
    for path in args.expect_request:
        if '"GET %s ' % path not in served:
            print("the web service was never asked for %s" % path)
            size_ok = False
    return walk_status(size_ok, status)


# Display numbers the walks claim, and where a claim is written. xvfb-run's own choice of a
# free number (-a) races: walks started together took the same display, and each then saw
# the other's windows.
DISPLAYS = range(100, 1000)
DISPLAY_CLAIM = "/tmp/kp_headless_display_%d.claim"


@contextlib.contextmanager
def claimed_display():
    """A display number no other walk holds (claimed by creating its claim file exclusively)
    and no X server uses, for the time of the block."""
    for number in DISPLAYS:
        if os.path.exists("/tmp/.X%d-lock" % number):
            continue
        try:
            os.close(os.open(DISPLAY_CLAIM % number, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644))
        except FileExistsError:
            continue
        try:
            yield number
        finally:
            os.unlink(DISPLAY_CLAIM % number)
        return
    raise RuntimeError("no free display number in %d-%d" % (DISPLAYS[0], DISPLAYS[-1]))


def run_in_display(script, keep, packtool, inner_arguments, timeout, always_show_log=True):
    """Makes the run's folder (kept in `keep` when given), its world and prefix, and runs
    `script --inner --work ROOT inner_arguments...` on a virtual display; the run's status.
    A run whose display stopped answering is made and run once more.
    The program's output is shown afterwards (only after a failure unless always_show_log)."""
    root = os.path.abspath(keep) if keep else tempfile.mkdtemp(prefix="kp_headless_")
    marker = os.path.join(root, MARKER)
    if keep and os.path.isdir(root) and os.listdir(root) and not os.path.exists(marker):
        # Only a folder of an earlier run is emptied, never anything else.
        print("%s is not empty and not a folder of an earlier run" % root)
        return 2
    try:
        for attempt in range(2):
            status = run_once_in_display(root, script, packtool, inner_arguments, timeout)
            log = os.path.join(root, "program.log")
            if (always_show_log or status != 0) and os.path.exists(log):
                with open(log, encoding="utf-8", errors="replace") as f:
                    sys.stdout.write("---- program output\n" + f.read() + "----\n")
            if status != DISPLAY_LOST or attempt > 0:
                return status
            print("the virtual display stopped answering: the walk is made and run again on a new one")
        return status
    finally:
        if not keep:
            shutil.rmtree(root, ignore_errors=True)


def run_once_in_display(root, script, packtool, inner_arguments, timeout):
    """Empties root (a folder of a run), makes the world in it and runs the script inside a
    virtual display of its own."""
    if os.path.isdir(root):
        shutil.rmtree(root)
    os.makedirs(root)
    open(os.path.join(root, MARKER), "w").close()
    env = world(root)
    make_prefix(env, os.path.abspath(packtool))
    with claimed_display() as number:
        command = ["xvfb-run", "-n", str(number), "-s", SCREEN, sys.executable, os.path.abspath(script),
                   "--inner", "--work", root] + inner_arguments
        # xvfb-run and everything it starts form one process group, stopped together when late.
        run = subprocess.Popen(command, env=env, start_new_session=True)
        try:
            return run.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            print("the run did not finish in time; stopping it")
            os.killpg(run.pid, signal.SIGKILL)
            run.wait(timeout=10)
            return 1


def run_arguments(args):
    """The arguments every run inside the display is given: the program, its picture, the limit."""
    return ["--program", os.path.abspath(args.program), "--png", os.path.abspath(args.png),
            "--limit", str(args.limit)]


def walk_main(doc, script, inner, extra_files=()):
    """The command line of a script that walks the program (--program, --packtool, --png,
    --keep, --limit, and --NAME FILE for each name of extra_files): outside the display it
    makes the world and runs itself inside one, where `inner(args)` walks."""
    ap = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--packtool", help="packtool, which packs the sample content")
    ap.add_argument("--png", required=True, help="where the last picture of the window goes")
    ap.add_argument("--keep", help="run in this folder (a new one, or one of an earlier run) and keep it")
    ap.add_argument("--limit", type=int, default=60, help="limit of each wait, in seconds")
    for name in extra_files:
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("--work", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.inner:
        return inner(args)
    forwarded = run_arguments(args)
    for name in extra_files:
        forwarded += ["--" + name, os.path.abspath(getattr(args, name.replace("-", "_")))]
    return run_in_display(script, args.keep, args.packtool, forwarded, 12 * args.limit + 120,
                          always_show_log=False)


def outer(args):
    command = run_arguments(args)
    if args.expect_size:
        command += ["--expect-size", "%dx%d" % args.expect_size]
    for text in args.input:
        command += ["--input", text]
    for text in args.after_close:
        command += ["--after-close", text]
    if args.web_root:
        command += ["--web-root", os.path.abspath(args.web_root)]
    for path in args.expect_request:
        command += ["--expect-request", path]
    command += ["--actual-dir", os.path.abspath(args.actual_dir or os.path.dirname(os.path.abspath(args.png)))]
    command += ["--"] + args.arguments
    return run_in_display(__file__, args.keep, args.packtool, command, 4 * args.limit + 60)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--packtool", help="packtool, which packs the sample content")
    ap.add_argument("--png", required=True, help="where the picture of the window goes")
    ap.add_argument("--keep", help="run in this folder (a new one, or one of an earlier run) and keep it")
    ap.add_argument("--limit", type=int, default=60, help="limit of each wait, in seconds")
    ap.add_argument("--expect-size", type=lambda text: tuple(int(n) for n in text.split("x")),
                    help="WIDTHxHEIGHT the picture must have")
    ap.add_argument("--input", action="append", default=[],
                    help='an xdotool command run before the picture is taken ("key --window WINDOW Escape")')
    ap.add_argument("--after-close", action="append", default=[],
                    help="an xdotool command run each second after the close request while the program runs")
    ap.add_argument("--expect-request", action="append", default=[],
                    help="a path the program must have asked the web service for")
    ap.add_argument("--web-root", help="serve this folder as the program's web service on a free loopback port")
    ap.add_argument("--actual-dir", help="where the regions of failed matches go (default: the picture's folder)")
    ap.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("--work", help=argparse.SUPPRESS)
    ap.add_argument("arguments", nargs="*", help="arguments for the program")
    args = ap.parse_args()
    if args.inner:
        return inner(args)
    if not args.packtool:
        ap.error("--packtool is required")
    return outer(args)


if __name__ == "__main__":
    sys.exit(main())
