#!/usr/bin/env python3
"""The program's built data against what its code asks for:

- every label the program shows is in data/Text/Labels.txt with a text in every shipped
  language, and the built text package answers each one, in each language, as written
  (read back here with an independent reader of packages and string tables);
- every layout the program loads is in the built interface package as authored, is well
  formed, has every window id the code looks for with the class it expects, keeps its
  windows inside their parents and the screens inside the 792 x 566 client area, and names
  only labels and images that exist;
- every interface image the code loads is there and is a PNG image;
- FontStyle.ini defines every font id the code asks for, and "main9";
- with LAYOUTVIEW, every layout is also read by the program's own layout reader (through
  the layoutview tool), and the windows it builds hold every id the code looks for,
  inside the windows it expects.

    check_data.py DATA KPDATA [LAYOUTVIEW]
"""
import configparser
import io
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "resdb", "tests"))
import labels  # noqa: E402
import layouts  # noqa: E402
import packedfile  # noqa: E402
from PIL import Image  # noqa: E402

GAME, BOXES, WEB, OWN = labels.LABEL_GROUP, 0x7F8760BB, 0x7FA7DC7C, labels.LABEL_GROUP


def spans(text):
    out = []
    for part in text.split(","):
        a, _, b = part.strip().partition("-")
        out += range(int(a), int(b or a) + 1)
    return out


# (group, table): indexes the program looks up.
REQUIRED_LABELS = {
    (GAME, 18): spans("18-20, 22-25, 27, 29-35, 37, 38, 45-58, 61-63"),
    (GAME, 32): spans("1, 2, 8-15, 17-19, 21-41, 43-46, 48, 50-55, 57-59, 64"),
    (GAME, 19): spans("1, 4, 6, 7, 9, 10"),
    (GAME, 20): spans("1-8"),
    (GAME, 21): [1], (GAME, 22): [6], (GAME, 23): [6, 15],
    (GAME, 24): spans("1, 2, 5-10"),
    (GAME, 25): [22, 24, 25, 26, 73],
    (GAME, 34): [3],
    (BOXES, 8): spans("17-20, 36-39"),
    (WEB, 167): spans("5-10"), (WEB, 169): [32], (WEB, 22): [13],
    # The program's own: "damaged", "already running", the credits.
    (OWN, 1000): [1, 2, 3],
}

FONT_IDS = [0x68963C4C, 0x68963C54, 0xE2B14587, 0x6C17C8F0, 0xA85F1A83, 0xE9C86C9D, 0xC8963C5C, 0xAD76C7CB]
IMAGE_TYPE, IMAGE_GROUP = 0x856DDBAC, 0x499DB772
REQUIRED_IMAGES = [0x14416190, 0xAC76E159, 0xE8963EF1, 0xA8963EF3, 0xC8963EF6, 0x88963EC1, 0xA8963EC4,
                   0xE8963EC7, 0x68963ED6, 0xE8963EE5, 0x683DB4E5, 0x683DB4E6, 0x68963ED8, 0xA8963EEA]

CLIENT = (0, 0, 792, 566)
LIST_BOX, FILE_BROWSER = 0x0F8EFB6E, 0x0F7E23E0
WIN, TEXT, EDIT, BUTTON, BMP, BAR2, GEN, FLAT, LISTBOX = (
    0xE2BA00EE, 0x592, 0x231A1C58, 0x22ECFC47, 0x82FE68C4, 0x4B42DA5D, 0x4386D516, 0xC2AFA76E, 0x598)
DIALOG_FRAME = {0x10000: (GEN, None), 0x10005: (TEXT, 0x10000)}
DIALOG = DIALOG_FRAME | {0x10001: (BUTTON, 0x10000)}
# Layout id -> {window id: (class or None for any, ancestor id or None)}.
REQUIRED_WINDOWS = {
    0xBECA0066: {1: (None, None), 16: (None, 1)},
    0xBECA0005: {0xCCCC: (None, None), 0x1003: (LIST_BOX, None), 0x1112: (BMP, None), 0x111: (EDIT, None),
                 0x112: (TEXT, None), 0x114: (EDIT, None), 0x115: (EDIT, None), 0x4444: (BAR2, None),
                 170: (None, None), 187: (None, None)}
                | {n: (BUTTON, None) for n in list(range(1, 15)) + list(range(16, 21))},
    0xBECA0020: DIALOG,
    # Yes is 0x10003 (result 2, what the delete question waits for), No 0x10002.
    0xBECA0021: DIALOG_FRAME | {0x10002: (BUTTON, 0x10000), 0x10003: (BUTTON, 0x10000)},
    # The notice goes on with 0x10003 (result 2) and stops with 0x10002.
    0xBECA0022: DIALOG_FRAME | {0x10002: (BUTTON, 0x10000), 0x10003: (BUTTON, 0x10000), 0x1111: (BUTTON, 0x10000)},
    0xBECA0023: DIALOG,
    # The browser makes the dialog's OK (0xBAA55D58) and Cancel (0xBAA55D59) itself.
    0xBECA0999: {0x10000: (GEN, None), 0x10006: (FILE_BROWSER, 0x10000)},
    0x6CA51461: {0x1001: (BUTTON, None), 0x1002: (BUTTON, None), 0x1003: (TEXT, None), 0x1004: (TEXT, None),
                 0x1005: (None, None), 0x2000: (None, None), 0x2001: (BUTTON, 0x2000), 0x2002: (EDIT, 0x2000),
                 0x2003: (EDIT, 0x2000), 0x2004: (BUTTON, 0x2000), 0x3000: (None, None), 0x3001: (EDIT, 0x3000),
                 0x4000: (None, None), 0x4001: (None, 0x4000), 0x5000: (None, None), 0x5001: (None, 0x5000),
                 0x5002: (None, 0x5000)},
}
# Screens and the area their windows stay in: the loading screen is an 800 x 600 window the
# program centres on the client area, the main menu the client area itself.
SCREENS = {0xBECA0066: (0, 0, 800, 600), 0xBECA0005: CLIENT}
LIST_PROPERTIES = ["kListBoxScrollbarThumb", "kListBoxScrollbarContainer", "kListBoxTextColorNormal",
                   "kListBoxTextColorSelected", "kListBoxTextColorHighlited", "kListBoxTextColorDisabled",
                   "kListBoxSelectedRowColor", "kListBoxBgColorNormal", "kListBoxBgColorHighlited",
                   "kListBoxBgColorDisabled", "kListBoxFont", "kListBoxRowHeight"]


def check_labels(data, kpdata, problems):
    table = labels.parse(os.path.join(data, "Text", "Labels.txt"))
    for (group, number), indexes in REQUIRED_LABELS.items():
        for index in indexes:
            if (group, number, index) not in table.texts:
                problems.append("label %s is not in Labels.txt" % labels.name((group, number, index)))
    for key, code in labels.missing(table):
        problems.append("label %s has no %s text" % (labels.name(key), table.languages[code][1]))
    if len(table.languages) < 3:
        problems.append("labels ship in %d languages, not 3 or more" % len(table.languages))
    if not any(any(ord(c) > 127 for c in texts.get(code, "")) for texts in table.texts.values()
               for code in table.languages if code != "en"):
        problems.append("no language other than English has an accented letter")
    _, records, _ = packedfile.read_package(os.path.join(kpdata, "Res", "Text", "ukat.package"))
    for (group, number, index), texts in table.texts.items():
        record = records.get((labels.STRING_TABLE, group, number, 0))
        if record is None:
            problems.append("the text package has no table %d of group 0x%08X" % (number, group))
            continue
        for code, (language, lname) in table.languages.items():
            shown = labels.read_table(record, language).get(index)
            if shown != texts.get(code):
                problems.append("label %s in %s reads %r, not %r" % (labels.name((group, number, index)), lname,
                                                                     shown, texts.get(code)))
    return table


def inside(inner, outer):
    return inner[0] >= outer[0] and inner[1] >= outer[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def check_window_areas(layout, window, bounds, problems):
    area = window.area()
    if area is None:
        return
    if area[2] < area[0] or area[3] < area[1]:
        problems.append("layout %08X: window 0x%X has the area %r" % (layout, window.id, area))
    if bounds is not None and window.get("winflag_visible") != 0 and not inside(area, bounds):
        problems.append("layout %08X: window 0x%X %r is not inside %r" % (layout, window.id, area, bounds))
    size = (0, 0, area[2] - area[0], area[3] - area[1])
    for child in window.children:
        check_window_areas(layout, child, size, problems)


def check_layouts(data, kpdata, table, ui_records, problems):
    folder = os.path.join(data, "UI", "Layouts")
    trees = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        layout = layouts.layout_id(path)
        with open(path, "rb") as f:
            script = f.read()
        if ui_records.get((layouts.LAYOUT_TYPE, layouts.LAYOUT_GROUP, layout, 0)) != script:
            problems.append("layout %08X is not in the interface package as %s" % (layout, name))
        try:
            trees[layout] = layouts.window_tree(script.decode("latin-1"))
        except layouts.LayoutError as error:
            problems.append("%s: %s" % (name, error))
    for layout, wanted in REQUIRED_WINDOWS.items():
        if layout not in trees:
            problems.append("layout %08X is missing" % layout)
            continue
        windows = {w.id: w for root in trees[layout] for w in root.walk()}
        for wid, (clsid, ancestor) in wanted.items():
            window = windows.get(wid)
            if window is None:
                problems.append("layout %08X has no window 0x%X" % (layout, wid))
                continue
            if clsid is not None and window.clsid != clsid:
                problems.append("layout %08X: window 0x%X is of class 0x%08X, not 0x%08X" % (layout, wid,
                                                                                            window.clsid, clsid))
            parents, up = [], window.parent
            while up:
                parents.append(up.id)
                up = up.parent
            if ancestor is not None and ancestor not in parents:
                problems.append("layout %08X: window 0x%X is not inside 0x%X" % (layout, wid, ancestor))
    for layout, roots in trees.items():
        for root in roots:
            check_window_areas(layout, root, SCREENS.get(layout), problems)
            for window in root.walk():
                for key in ("captionres", "tipres"):
                    value = window.get(key)
                    if value is None:
                        continue
                    group, instance = (int(v, 16) for v in layouts.FORMS[layouts.KEY].match(value).groups())
                    if (group, instance >> 16, instance & 0xFFFF) not in table.texts:
                        problems.append("layout %08X: window 0x%X names the missing label %s" % (
                            layout, window.id, value))
    menu = trees.get(0xBECA0005)
    if menu:
        settings = [w for root in menu for w in root.walk() if w.id == 0xCCCC]
        captions = dict(str(c.get("caption") or "").split("=", 1) for s in settings for c in s.children
                        if "=" in str(c.get("caption") or ""))
        for name in LIST_PROPERTIES:
            if name not in captions:
                problems.append("the main menu's window 0xCCCC has no %s" % name)
        for name in LIST_PROPERTIES[:2]:
            if name in captions and (IMAGE_TYPE, IMAGE_GROUP, int(captions[name], 16), 0) not in ui_records:
                problems.append("%s names the missing image %s" % (name, captions[name]))
        for name in LIST_PROPERTIES[2:10]:
            parts = captions.get(name, "").split(",")
            if name in captions and (len(parts) != 3 or not all(p.strip().isdigit() and int(p) < 256 for p in parts)):
                problems.append("%s=%s is not r,g,b" % (name, captions[name]))


def check_images(ui_records, problems):
    for instance in REQUIRED_IMAGES:
        body = ui_records.get((IMAGE_TYPE, IMAGE_GROUP, instance, 0))
        if body is None:
            problems.append("the interface package has no image 0x%08X" % instance)
            continue
        try:
            with Image.open(io.BytesIO(body)) as image:
                if image.format != "PNG" or image.width < 1 or image.height < 1:
                    problems.append("image 0x%08X is not a PNG picture" % instance)
        except OSError as error:
            problems.append("image 0x%08X does not decode: %s" % (instance, error))


def check_fonts(kpdata, problems):
    path = os.path.join(kpdata, "Res", "UI", "Fonts", "FontStyle.ini")
    styles = configparser.ConfigParser(interpolation=None, comment_prefixes=(";",))
    styles.optionxform = str
    styles.read(path, encoding="utf-8")
    if not styles.has_section("Font Styles"):
        problems.append("%s has no [Font Styles]" % path)
        return
    ids = {}
    for name, value in styles.items("Font Styles"):
        fields = [f.strip() for f in value.split(",")]
        if len(fields) < 4 or not fields[0] or not fields[1].isdigit() or not 1 <= int(fields[1]) <= 2048:
            problems.append("font style %s = %r: not face, size, attributes, id" % (name, value))
            continue
        ids[int(fields[-1], 16)] = name
    for font in FONT_IDS:
        if font not in ids:
            problems.append("FontStyle.ini defines no font 0x%08X" % font)
    if "main9" not in dict(styles.items("Font Styles")):
        problems.append('FontStyle.ini has no style "main9"')


LISTED_WINDOW = re.compile(r"window 0x([0-9a-f]{8}) parent 0x([0-9a-f]{8})")


def check_layouts_as_read(data, layoutview, problems):
    """Reads each layout through the program's reader and finds the ids the code wants."""
    folder = os.path.join(data, "UI", "Layouts")
    for name in sorted(os.listdir(folder)):
        layout = layouts.layout_id(os.path.join(folder, name))
        wanted = REQUIRED_WINDOWS.get(layout)
        if wanted is None:
            continue
        run = subprocess.run([layoutview, os.path.join(folder, name), "--list"], capture_output=True, text=True,
                             timeout=120)
        if run.returncode != 0:
            problems.append("the layout reader refuses %s: %s" % (name, run.stderr.strip()))
            continue
        parents = {}
        for line in run.stdout.splitlines():
            m = LISTED_WINDOW.fullmatch(line.strip())
            if m:
                parents.setdefault(int(m.group(1), 16), int(m.group(2), 16))
        for wid, (_, ancestor) in wanted.items():
            if wid not in parents:
                problems.append("the layout reader builds no window 0x%X from %s" % (wid, name))
                continue
            chain, up = [], parents[wid]
            while up and up not in chain:
                chain.append(up)
                up = parents.get(up, 0)
            if ancestor is not None and ancestor not in chain:
                problems.append("the layout reader puts window 0x%X of %s outside 0x%X" % (wid, name, ancestor))


def main(data, kpdata, layoutview=None):
    problems = []
    table = check_labels(data, kpdata, problems)
    _, ui_records, _ = packedfile.read_package(os.path.join(kpdata, "Res", "Packages", "KPUI.package"))
    check_layouts(data, kpdata, table, ui_records, problems)
    check_images(ui_records, problems)
    check_fonts(kpdata, problems)
    if layoutview:
        check_layouts_as_read(data, layoutview, problems)
    for problem in problems:
        print(problem)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
