#!/usr/bin/env python3
"""The layout checker's reading of scripts against the format's own cases: tokens, entities,
value kinds, value forms, child lists and what the program's reader would skip."""
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layouts  # noqa: E402


def attributes(script):
    return [attrs for _, attrs in layouts.elements(script)]


def fault(script):
    try:
        layouts.window_tree(script)
    except layouts.LayoutError as error:
        return str(error)
    return None


def main():
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append("%s: %r, not %r" % (what, got, want))

    # Element, attribute and value words match without regard to case.
    expect("case", attributes("<legacy CLSID=krwintext>"), attributes("<LEGACY clsid=KRWinText>"))
    expect("case value", attributes("<LEGACY clsid=KRWinText>")[0][0], ("clsid", 0x592))
    # Unquoted word, yes, number and quoted number.
    values = attributes('<LEGACY caption=Hello align=yes id=12 caption="12">')[0]
    expect("kinds", [(v, type(v).__name__) for _, v in values],
           [("Hello", "Text"), (1, "int"), (12, "int"), ("12", "Text")])
    expect("hex", attributes("<LEGACY id=0x10>")[0], [("id", 16)])
    # Entities are replaced once; unknown or long names stay.
    expect("entities", attributes('<LEGACY caption="&amp;lt; &lt;&gt;&quot;&apos; &nope; &abcdefghi;">')[0][0][1],
           "&lt; <>\"' &nope; &abcdefghi;")
    # Text between elements is commentary; a bare attribute has no value.
    expect("commentary", attributes("notes ( ) = here <LEGACY transparent> more"), [[("transparent", None)]])
    # Value forms: blanks before numbers only.
    for text, ok in (("(255,128,0)", True), ("( 255, 128, 0)", True), ("(255 ,128,0)", False), ("(1,2)", False)):
        expect("colour %s" % text, layouts.check_value("fillcolor", layouts.Text(text)) is None, ok)
    expect("string key", layouts.check_value("captionres", layouts.Text("{DEADBEEF,00120020}")), None)
    # Faults the reader would skip silently or stop at.
    cases = [
        ("<LEGACY clsid=KRWinText id=1 visible>", "is no keyword"),
        ("<!-- a --> <LEGACY clsid=KRWin id=1>", "is none the reader knows"),
        ('<"LEGACY">', "where an element name belongs"),
        ("<LEGACY clsid=KRWin id=1 = 2>", "inside the tag"),
        ("<LEGACY clsid=KRWin id=1", "ends inside a tag"),
        ("<children>", "no window before it"),
        ("<LEGACY clsid=KRWin id=1><children>", "left open"),
        ("<LEGACY clsid=KRWin id=1></children>", "never opened"),
        ("<LEGACY clsid=Nothing id=1>", "is no class"),
        ("<LEGACY clsid=KRWin>", "has no id"),
        ("<LEGACY clsid=KRWin id=1 fillcolor=(1 ,2,3)>", "is not a colour"),
    ]
    for script, why in cases:
        got = fault(script)
        if got is None or why not in got:
            problems.append("%s: %r, not a fault with %r" % (script, got, why))
    roots = layouts.window_tree("<LEGACY clsid=KRWin id=1><children><LEGACY clsid=0x0F8EFB6E id=2></children>"
                                "<LEGACY clsid=KRWinBtn id=3>")
    expect("tree", [(w.id, w.clsid, [c.id for c in w.children]) for w in roots],
           [(1, 0xE2BA00EE, [2]), (3, 0x22ECFC47, [])])
    for problem in problems:
        print(problem)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
