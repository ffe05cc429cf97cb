#!/usr/bin/env python3
"""The data check's second reading of layouts, through the program's reader: a layout that
lacks a window the code looks for, or holds it outside the window it belongs in, is
reported; the shipped layouts pass.

    reader_check_test.py DATA LAYOUTVIEW
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_data  # noqa: E402

MAIN_MENU = "BECA0005-main-menu.layout"
CONFIRM = "BECA0021-confirm.layout"


def problems_with(data, layoutview, name, old, new):
    with tempfile.TemporaryDirectory() as temp:
        shutil.copytree(os.path.join(data, "UI", "Layouts"), os.path.join(temp, "UI", "Layouts"))
        path = os.path.join(temp, "UI", "Layouts", name)
        with open(path, "rb") as f:
            script = f.read()
        assert old in script, (name, old)
        with open(path, "wb") as f:
            f.write(script.replace(old, new, 1))
        problems = []
        check_data.check_layouts_as_read(temp, layoutview, problems)
        return problems


def main(data, layoutview):
    shipped = []
    check_data.check_layouts_as_read(data, layoutview, shipped)
    assert shipped == [], shipped
    missing = problems_with(data, layoutview, MAIN_MENU, b"id=0x00001112", b"id=0x00001113")
    assert missing == ["the layout reader builds no window 0x1112 from " + MAIN_MENU], missing
    # The confirmation's second button closed out of the dialog's frame, to the top level.
    button = b"<LEGACY clsid=KRWinBtn id=0x00010002"
    outside = problems_with(data, layoutview, CONFIRM, button, b"</children>\n" + button)
    assert outside == ["the layout reader puts window 0x10002 of %s outside 0x10000" % CONFIRM], outside
    print("reader check: the shipped layouts pass, a missing and a misplaced window are reported")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
