"""Layout scripts as the window system reads them: tokens, elements and attributes, the
window tree they describe, and the words the layout keyword dictionary knows.

Written here from the script format, independently of the program's reader, so the
program's own layouts can be checked while they are authored: a parse error, an element
or attribute the reader would skip, an unbalanced child list or a value in the wrong form
is a fault of the data.
"""
import re

LAYOUT_GROUP = 0xA99D8A11
LAYOUT_TYPE = 0
STOP = " \t\n\r\"<>="
ENTITIES = {"lt": "<", "gt": ">", "amp": "&", "quot": '"', "apos": "'"}
MAX_ENTITY_NAME = 8

# Class names and their class ids (the keyword dictionary's class-name keys).
CLASSES = {
    "krwin": 0xE2BA00EE, "krwinflatrect": 0xC2AFA76E, "krwintext": 0x592, "krwintextedit": 0x231A1C58,
    "krwinlistbox": 0x598, "krwincombo": 0x59B, "krwinbtn": 0x22ECFC47, "krwinbmp": 0x82FE68C4,
    "krwinslider": 0x21325208, "krwinscrollbar": 0x61325A2E, "krwinlineinput": 0x21335C5A,
    "krwinoptgrp": 0xA1336CC1, "krwinspinner": 0x612CE0C4, "krwinoutline": 0x4303E5B6,
    "krwintextticker": 0xE32F0B31, "krwinfilebrowser": 0x1AA52EA4, "krwintreeview": 0x3AE8BAE1,
    "krwinfolders": 0x078E8055, "krwingrid": 0xDAA6B9BF, "krwincustom": 0x478D1E6F,
    "krwinscrollbar2": 0x4B42DA5D, "tovwingen": 0x4386D516, "krwingen": 0x4386D516,
}

# Property keywords the program's layouts may use, with the value form each takes.
RECT, PAIR, COLOUR, NUMBER, FLAG, WORD, TEXT, KEY, FULL_KEY, FONT, BARE, ANY = (
    "rectangle", "pair", "colour", "number", "flag", "word", "text", "key", "full key", "font", "bare", "any")
KEYWORDS = {
    "clsid": ANY, "iid": ANY, "id": NUMBER, "area": RECT, "pos": PAIR, "size": PAIR, "fillcolor": COLOUR,
    "caption": TEXT, "captionres": KEY, "transparent": BARE, "wparam": TEXT,
    "font": FONT, "bkgcolor": COLOUR, "forecolor": COLOUR, "notify": FLAG, "gutters": ANY, "style": WORD,
    "colorfontnormal": COLOUR, "colorfontdisabled": COLOUR, "colorfonthilited": COLOUR,
    "colorfontnormalbkg": COLOUR, "colorfontdisabledbkg": COLOUR, "colorfonthilitedbkg": COLOUR,
    "align": WORD, "image": KEY, "imagerect": RECT, "outline": FLAG,
    "winflag_visible": FLAG, "winflag_enabled": FLAG, "winflag_moveable": FLAG, "winflag_sortable": FLAG,
    "winflag_pbuff": FLAG, "winflag_pbufftrans": FLAG, "winflag_pbufferase": FLAG, "winflag_alphablend": FLAG,
    "winflag_premulalpha": FLAG, "winflag_mousetrans": FLAG, "winflag_ignoremouse": FLAG,
    "winflag_acceptfocus": FLAG, "winflag_delayedplot": FLAG, "winflag_container": FLAG,
    "winflag_fadeeffects": FLAG,
    # text
    "wrapped": FLAG, "opaque": FLAG, "autofit": BARE, "textoffsets": PAIR,
    # text edit
    "editable": FLAG, "hscrollbar": FLAG, "vscrollbar": FLAG, "caretvisible": FLAG, "allowinsert": FLAG,
    "allowundo": FLAG, "singleline": FLAG, "caretcolor": COLOUR, "highlightcolor": COLOUR,
    "maxtext": NUMBER, "passwordmode": FLAG, "notifyonreturn": FLAG, "notifyonchange": FLAG,
    # button
    "toggle": FLAG, "triggerondown": FLAG, "showcaption": FLAG, "autosize": FLAG, "wrapcaption": FLAG,
    "tiptext": TEXT, "tipres": KEY, "tipsdelay": FLAG, "tipstimeout": FLAG,
    # image window
    "alpha": NUMBER, "transparentbkg": FLAG, "edgeimage": FLAG,
    # scroll bar with images
    "orientation": WORD, "value": NUMBER, "minvalue": NUMBER, "maxvalue": NUMBER, "visiblerange": NUMBER,
    "increment": NUMBER, "arrowsimage": FULL_KEY, "containerimage": FULL_KEY, "thumbimage": FULL_KEY,
    # framed window
    "userdata": NUMBER, "moveable": FLAG, "sizeable": FLAG, "defaultkeys": FLAG, "closevisible": FLAG,
    "gobackvisible": FLAG, "minmaxvisible": FLAG, "titlebar": FLAG, "paint": FLAG,
    # file browser
    "filenamefont": FONT, "rowheight": NUMBER,
}
# Value words: their numbers as the dictionary gives them.
WORDS = {
    "yes": 1, "true": 1, "on": 1, "no": 0, "false": 0, "off": 0,
    "left": 0xF006, "right": 0xF007, "center": 0xF008, "flat": 0xF009, "normal": 0xF00A, "sunken": 0xF00B,
    "raised": 0xF00C, "fill": 0xF00D, "nofill": 0xF00E,
    "lefttop": 0, "leftcenter": 1, "leftbottom": 2, "centertop": 3, "centerbottom": 5, "righttop": 6,
    "rightcenter": 7, "rightbottom": 8,
    "label": 0xA09, "standard": 0xA0A, "standardfixed": 0xA0B, "togglebtn": 0xA0C, "togglebtnfixed": 0xA0D,
    "checkbox": 0xA0E, "radiobtn": 0xA0F, "horizontal": 0xC02, "vertical": 0xC03,
}
ELEMENTS = {"legacy": "legacy", "0xfa450242": "legacy", "4198826562": "legacy", "children": "children",
            "_children": "children", "/children": "end", "_/children": "end", "define": "define",
            "_define": "define"}

INTS = r"\s*([+-]?\d+)"
FORMS = {
    RECT: re.compile(r"^\(" + INTS + "," + INTS + "," + INTS + "," + INTS),
    PAIR: re.compile(r"^\(" + INTS + "," + INTS),
    COLOUR: re.compile(r"^\(" + INTS + "," + INTS + "," + INTS),
    KEY: re.compile(r"^\{\s*(?:0[xX])?([0-9A-Fa-f]+),\s*(?:0[xX])?([0-9A-Fa-f]+)"),
    FULL_KEY: re.compile(r"^\{\s*(?:0[xX])?([0-9A-Fa-f]+),\s*(?:0[xX])?([0-9A-Fa-f]+),\s*(?:0[xX])?([0-9A-Fa-f]+)"),
}


class LayoutError(Exception):
    pass


class Text(str):
    """A text value (a quoted string or a word that resolves to nothing)."""


def replace_entities(text):
    out, at = [], 0
    while at < len(text):
        if text[at] == "&":
            semicolon = text.find(";", at + 1)
            entity = text[at + 1:semicolon] if semicolon > 0 else None
            if entity is not None and 1 <= len(entity) <= MAX_ENTITY_NAME and entity in ENTITIES:
                out.append(ENTITIES[entity])
                at = semicolon + 1
                continue
        out.append(text[at])
        at += 1
    return "".join(out)


def tokens(script):
    """(kind, text) tokens: text, word, string, and the marks < > =."""
    at, inside, n = 0, False, len(script)
    while at < n:
        if not inside and script[at] != "<":
            end = script.find("<", at)
            end = n if end < 0 else end
            yield "text", script[at:end]
            at = end
            continue
        while at < n and script[at] in " \t\n\r":
            at += 1
        if at >= n:
            return
        c = script[at]
        if c == '"':
            if at + 1 >= n:
                return
            end = script.find('"', at + 1)
            end = n if end < 0 else end
            yield "string", replace_entities(script[at + 1:end])
            at = end + 1
        elif c in "<>=":
            inside = c != ">"
            yield c, c
            at += 1
        else:
            end = at
            while end < n and script[end] not in STOP:
                end += 1
            yield "word", script[at:end]
            at = end


def word_value(word, defines):
    key = word.lower()
    if key in defines:
        return defines[key]
    if key in WORDS:
        return WORDS[key]
    if key in CLASSES:
        return CLASSES[key]
    if word[0].isdigit():
        m = re.match(r"0[xX]([0-9A-Fa-f]*)|(\d+)", word)
        return int(m.group(1) or "0", 16) if m.group(1) is not None else int(m.group(2))
    return Text(word)


def elements(script):
    """(element name, [(attribute, value or None)]) of every start tag, in order. Raises
    LayoutError where the reader would stop or skip something."""
    state, name, attrs, pending, out = "outside", None, [], None, []
    for kind, text in tokens(script):
        if state == "outside":
            if kind == "<":
                state = "name"
            elif kind != "text":
                raise LayoutError("%r outside a tag" % text)
        elif state == "name":
            if kind != "word":
                raise LayoutError("%r where an element name belongs" % text)
            if text.lower() not in ELEMENTS:
                raise LayoutError("element %r is none the reader knows" % text)
            name, attrs, pending, state = ELEMENTS[text.lower()], [], None, "tag"
        elif state in ("tag", "after"):
            if kind == "word":
                if pending:
                    attrs.append((pending, None))
                pending, state = text.lower(), "after"
            elif kind == ">":
                if pending:
                    attrs.append((pending, None))
                out.append((name, attrs))
                state = "outside"
            elif kind == "=" and state == "after":
                state = "value"
            else:
                raise LayoutError("%r inside the tag of %s" % (text, name))
        elif state == "value":
            if kind == "string":
                attrs.append((pending, Text(text)))
            elif kind == "word":
                attrs.append((pending, word_value(text, {})))
            else:
                raise LayoutError("%r where a value belongs" % text)
            pending, state = None, "tag"
    if state != "outside":
        raise LayoutError("the text ends inside a tag")
    return out


class Window:
    def __init__(self, attrs, parent):
        self.attrs = attrs
        self.parent = parent
        self.children = []

    def get(self, key):
        for name, value in self.attrs:
            if name == key:
                return value
        return None

    @property
    def id(self):
        return self.get("id")

    @property
    def clsid(self):
        return self.get("clsid")

    def area(self):
        m = FORMS[RECT].match(self.get("area") or "")
        return tuple(int(v) for v in m.groups()) if m else None

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()


def check_value(key, value):
    form = KEYWORDS.get(key)
    if form is None:
        return "attribute %r is no keyword the reader knows" % key
    if form == BARE:
        return None if value is None else "%s takes no value" % key
    if form == ANY:
        return None
    if value is None:
        return "%s needs a value" % key
    if form in FORMS:
        if not isinstance(value, Text) or not FORMS[form].match(value):
            return "%s=%r is not a %s" % (key, value, form)
    elif form in (NUMBER, FLAG, WORD):
        if not isinstance(value, int):
            return "%s=%r is not a %s" % (key, value, form)
    elif form == TEXT and not isinstance(value, Text):
        return "%s=%r is not a text" % (key, value)
    return None


def window_tree(script):
    """The top-level windows of a script; raises LayoutError on any fault of the data."""
    roots, stack, last = [], [], None
    for name, attrs in elements(script):
        if name == "children":
            if last is None:
                raise LayoutError("a child list with no window before it")
            stack.append(last)
        elif name == "end":
            if not stack:
                raise LayoutError("a child list closed that was never opened")
            stack.pop()
        elif name == "define":
            raise LayoutError("the program's layouts define no words")
        else:
            parent = stack[-1] if stack else None
            window = Window(attrs, parent)
            for key, value in attrs:
                problem = check_value(key, value)
                if problem:
                    raise LayoutError("window %s: %s" % (window.id, problem))
            if not isinstance(window.clsid, int):
                raise LayoutError("window %s: clsid %r is no class" % (window.id, window.clsid))
            if not isinstance(window.id, int):
                raise LayoutError("a window of class 0x%08X has no id" % window.clsid)
            (parent.children if parent else roots).append(window)
            last = window
    if stack:
        raise LayoutError("%d child lists left open" % len(stack))
    return roots


def layout_id(path):
    """A layout file is named after its id: "BECA0005-main-menu.layout"."""
    import os
    m = re.match(r"^([0-9A-Fa-f]{8})-[\w-]+\.layout$", os.path.basename(path))
    if not m:
        raise LayoutError("%s: a layout file is named ID-name.layout" % path)
    return int(m.group(1), 16)
