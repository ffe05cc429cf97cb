#!/usr/bin/env python3
"""Fills a user-data folder with sample content as players collect it: object packages with
catalog texts and pictures, character content and parts, every pattern kind and material
items, area records, an object with a character part, a lone geometry node, enabled and
disabled files, damaged files and files the program must pass over.

Record bodies are written here from the record layouts, independently of the program's
readers (object definitions, string tables, catalog texts, texture images, property sets,
key lists, area records); packtool packs them. A manifest (JSON) names every file with
what the program is expected to make of it: kind, sub-kind, labels (table, index), display
name, content checksum (from the project's independent checksum model) and the pictures
of its texture records (format, size and seed of each). Generation is deterministic.

    user_content.py FOLDER --packtool PACKTOOL [--manifest FILE]
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
for sub in (("resdb", "tests"), ("content", "tests"), ("properties", "tests", "data")):
    sys.path.insert(0, os.path.join(ROOT, *sub))
import checksum  # noqa: E402
import packedfile  # noqa: E402
import property_sets  # noqa: E402

# Record types.
OBJD, CTSS, CATS, STRS = 0x4F424A44, 0x43545353, 0x43415453, 0x53545223
BCON, GLOB = 0x42434F4E, 0x474C4F42
TEXTURE, KEY_LIST, GEOMETRY_NODE = 0x1C4A276C, 0xAC506764, 0x7BA3838C
AREA, AREA_PLACEMENT = 0x6C589723, 0x0BF999E7
MATERIAL, FLOOR_WALL, ROOF, FENCE, CANH, TERRAIN_PAINT = (0x4C697E5A, 0xCCA8E925, 0xACA8EA06, 0x2CB230B8,
                                                          0x6D619378, 0x4DCADB7E)
SKIN, SKIN_TONE, HAIR_TONE, CHARACTER = 0xEBCF3E27, 0x4C158081, 0x8C1580B5, 0xAC598EAC
TEXTURE_OVERLAY, MESH_OVERLAY = 0x2C1FD8A1, 0x0C1FE246
UNRELATED = 0x0A1B2C3D
# Groups: a package's own local group, and the scene graph's resource group.
LOCAL_GROUP, SCENE_GROUP = 0x7F3C9A01, 0x1C0532FA

# Language codes of the multi-language string tables (language index + 1).
ENGLISH, FRENCH, GERMAN, SPANISH, JAPANESE = 1, 3, 4, 6, 15

# packtool runs at the same time while packing.
PACKING_RUNS = 4

# Labels (table, index) of the item record.
WEB_UNCHECKED = (18, 18)
ENABLED, DISABLED = (32, 2), (18, 29)


# ---- record bodies ----

def name64(text):
    data = text.encode("cp1252")
    assert len(data) < 64
    return data.ljust(64, b"\0")


def varint(n):
    out = bytearray()
    while True:
        byte, n = n & 0x7F, n >> 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def stream_string(text):
    data = text.encode("utf-8")
    return varint(len(data)) + data


def object_definition(name, kind, catalog_id, kind_choice=0, listed=True):
    """Format 140: name, version, fields 2-107, then the name again as a stream string."""
    fields = [0] * 108
    fields[9] = kind
    fields[10] = 0 if listed else 1
    fields[11] = 0
    fields[41] = catalog_id
    fields[42] = kind_choice
    return name64(name) + struct.pack("<i", 140) + struct.pack("<106h", *fields[2:]) + stream_string(name)


def string_table(name, entries, form=0xFFFD):
    """entries: (language code, text bytes, comment bytes) for 0xFFFD; text bytes for 0xFFFF."""
    body = struct.pack("<HH", form, len(entries))
    for entry in entries:
        if form == 0xFFFD:
            code, text, comment = entry
            body += struct.pack("<B", code) + text + b"\0" + comment + b"\0"
        else:
            body += entry + b"\0"
    return name64(name) + body


def catalog_texts(record_name, description, name):
    """The older catalog record: after its 64-byte name, the description, then the name."""
    return name64(record_name) + description.encode("cp1252") + b"\0" + name.encode("cp1252") + b"\0"


def key_list(keys):
    """Versioned key list: 0xDEADBEEF, version 2, count, four words per key."""
    return struct.pack("<III", 0xDEADBEEF, 2, len(keys)) + b"".join(struct.pack("<4I", *k) for k in keys)


def constants(name, values):
    return name64(name) + struct.pack("<h", len(values)) + struct.pack("<%dh" % len(values), *values)


def semiglobal(name):
    return name64("semiglobal") + name.encode("cp1252") + b"\0"


def area_record(width, height, name, description, orientation=0):
    corners = (width + 1) * (height + 1)
    return (struct.pack("<HIIBBBI", 6, width, height, 1, 0, orientation, 0) + stream_string(name) +
            stream_string(description) + struct.pack("<I", corners) +
            b"".join(struct.pack("<f", 0.25 * i) for i in range(corners)))


def area_placement(area, x, y, description):
    return (struct.pack("<H", 13) + area + struct.pack("<IIfiB", x, y, 0.0, 7, 0) + stream_string(description) +
            struct.pack("<B", 0))


def property_set(properties, as_xml=False):
    """String-keyed property set; properties: (key, kind, value)."""
    if as_xml:
        return property_sets.xml("cKRPropertySetString", properties, lambda k: k)
    return property_sets.binary(property_sets.STRING_TAG, properties, property_sets.counted)


def class_header(name, tag, version):
    return stream_string(name) + struct.pack("<II", tag, version)


def persist_record(tag, block):
    """A graph record of one resource with no dependencies: marker, D = 0, N = 1, class id, block."""
    return struct.pack("<IIII", 0xFFFF0001, 0, 1, tag) + block


def geometry_node(name):
    """Only the key of a geometry node is looked at; its body is the graph record's start."""
    return persist_record(GEOMETRY_NODE, class_header("cGeometryNode", GEOMETRY_NODE, 12) +
                          class_header("cSGResource", 0, 2) + stream_string(name))


# Texture images: pixel formats and their levels.
ARGB32, DXT1, DXT5 = 1, 4, 8


def picture(width, height, seed):
    """A deterministic picture: rows of (b, g, r, a) tuples; a gradient with a diagonal band."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            r = (x * 255 // max(width - 1, 1) + seed * 37) & 0xFF
            g = (y * 255 // max(height - 1, 1) + seed * 91) & 0xFF
            b = 255 if (x + y + seed) % 16 < 4 else (seed * 53) & 0xFF
            a = 255 if (x * 2 < width or seed % 2 == 0) else (y * 255 // max(height - 1, 1))
            row.append((b, g, r, a))
        rows.append(row)
    return rows


def see_through_picture(width, height, seed):
    """A picture to be seen through: a border of BORDER pixels of alpha 0 (their colour, bright
    green, must show nowhere), inside it alpha rising from 0 at the left to TOP at the right
    over a gradient (green never 0, so nothing over any backdrop is the windows' magenta key).
    TOP stays below 255: Pillow clips a cubic's overshoot past full alpha between its two
    passes, which would put its corners up to 36 levels off a picture made opaque first."""
    rows = []
    inner = max(width - 2 * SEE_THROUGH_BORDER - 1, 1)
    for y in range(height):
        row = []
        for x in range(width):
            if min(x, y, width - 1 - x, height - 1 - y) < SEE_THROUGH_BORDER:
                row.append((0, 255, 0, 0))
                continue
            r = (y * 255 // max(height - 1, 1) + seed * 37) & 0xFF
            g = 64 + (x * 191 // max(width - 1, 1))
            b = 255 if (x + y + seed) % 16 < 4 else (seed * 53) & 0xFF
            a = (x - SEE_THROUGH_BORDER) * SEE_THROUGH_TOP // inner
            row.append((b, g, r, a))
        rows.append(row)
    return rows


# Pictures by the pattern named in the manifest (none: picture).
SEE_THROUGH, SEE_THROUGH_BORDER, SEE_THROUGH_TOP = "see-through", 4, 224
# The environment variable that adds the item with the see-through picture to the content.
SEE_THROUGH_ITEM = "KR_FIXTURE_SEE_THROUGH"
PATTERNS = {SEE_THROUGH: see_through_picture}


def halve(rows):
    height, width = len(rows), len(rows[0])
    h2, w2 = max(height // 2, 1), max(width // 2, 1)
    out = []
    for y in range(h2):
        row = []
        for x in range(w2):
            taps = [rows[min(2 * y + dy, height - 1)][min(2 * x + dx, width - 1)] for dy in (0, 1) for dx in (0, 1)]
            row.append(tuple(sum(t[c] for t in taps) // 4 for c in range(4)))
        out.append(row)
    return out


def rgb565(pixel):
    b, g, r = pixel[0], pixel[1], pixel[2]
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def expand565(c):
    r, g, b = (c >> 11) & 31, (c >> 5) & 63, c & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def colour_block(block):
    """DXT colour block in four-colour mode: the two extreme colours and the nearest of the
    four palette entries for each pixel."""
    codes = sorted({rgb565(p) for p in block})
    c0, c1 = codes[-1], codes[0]
    if c0 == c1:
        return struct.pack("<HHI", c0, c1, 0)
    e0, e1 = expand565(c0), expand565(c1)
    palette = [e0, e1, tuple((2 * a + b) // 3 for a, b in zip(e0, e1)), tuple((a + 2 * b) // 3 for a, b in zip(e0, e1))]
    bits = 0
    for i, p in enumerate(block):
        rgb = (p[2], p[1], p[0])
        best = min(range(4), key=lambda k: sum((u - v) ** 2 for u, v in zip(rgb, palette[k])))
        bits |= best << (2 * i)
    return struct.pack("<HHI", c0, c1, bits)


def alpha_block(block):
    """DXT5 alpha block in eight-level mode."""
    alphas = [p[3] for p in block]
    a0, a1 = max(alphas), min(alphas)
    if a0 == a1:
        return struct.pack("<BB", a0, a1) + bytes(6)
    levels = [a0, a1] + [((7 - k) * a0 + k * a1) // 7 for k in range(1, 7)]
    bits = 0
    for i, a in enumerate(alphas):
        best = min(range(8), key=lambda k: abs(a - levels[k]))
        bits |= best << (3 * i)
    return struct.pack("<BB", a0, a1) + bits.to_bytes(6, "little")


def encode_level(rows, fmt):
    height, width = len(rows), len(rows[0])
    if fmt == ARGB32:
        return b"".join(struct.pack("<4B", *p) for row in rows for p in row)
    out = bytearray()
    for by in range(0, height, 4):
        for bx in range(0, width, 4):
            block = [rows[min(by + y, height - 1)][min(bx + x, width - 1)] for y in range(4) for x in range(4)]
            if fmt == DXT5:
                out += alpha_block(block)
            out += colour_block(block)
    return bytes(out)


class TextureRecord(bytes):
    """A texture record's bytes with what its picture is made of, for the manifest."""
    picture = None


def texture(name, fmt, width, height, seed, pattern=None):
    """An image-data record: one face with its whole mip chain, stored inside the record."""
    rows = PATTERNS[pattern](width, height, seed) if pattern else picture(width, height, seed)
    levels = [encode_level(rows, fmt)]
    w, h = width, height
    while (w & (w - 1)) == 0 and (h & (h - 1)) == 0 and (w > 1 or h > 1):
        rows = halve(rows)
        w, h = max(w // 2, 1), max(h // 2, 1)
        levels.append(encode_level(rows, fmt))
    record = texture_of_levels(name, fmt, width, height, levels)
    record.picture = {"format": fmt, "width": width, "height": height, "seed": seed}
    if pattern:
        record.picture["pattern"] = pattern
    return record


def texture_of_levels(name, fmt, width, height, levels):
    """The image-data record of a mip chain already encoded (the largest level first)."""
    block = class_header("cImageData", TEXTURE, 9) + class_header("cSGResource", 0, 2) + stream_string(name)
    block += struct.pack("<IIII", width, height, fmt, len(levels)) + struct.pack("<f", 1.0)
    block += struct.pack("<II", 1, 0) + stream_string(name)
    face = struct.pack("<I", len(levels))
    for level in reversed(levels):  # the smallest first
        face += struct.pack("<?I", False, len(level)) + level
    face += struct.pack("<I", 0xFFFFFFFF) + struct.pack("<f", 10.0)
    return TextureRecord(persist_record(TEXTURE, block + face))


def crc(data, width, poly, init):
    """A CRC without reflection or final xor, the scene graph's name hashes."""
    top, mask = 1 << (width - 1), (1 << width) - 1
    value = init
    for byte in data:
        value ^= byte << (width - 8)
        for _ in range(8):
            value = ((value << 1) ^ poly) & mask if value & top else (value << 1) & mask
    return value


def texture_key(name):
    """The key the game gives a texture record of the name: the scene graph's group, the
    name's hashes (without case) as instance and high instance, as a lookup by name finds it."""
    folded = bytes(c + 32 if 65 <= c <= 90 else c for c in name.encode("cp1252"))
    return (TEXTURE, SCENE_GROUP, crc(folded, 24, 0x864CFB, 0xB704CE) | 0xFF000000,
            crc(folded, 32, 0x04C11DB7, 0xFFFFFFFF))


def texture_record(name, fmt, width, height, seed, pattern=None):
    """{key: record} of a texture record keyed by its name."""
    return {texture_key(name): texture(name, fmt, width, height, seed, pattern)}


# ---- expected string-set texts (what a reader shows for each language) ----

def decoded(text):
    try:
        return text.decode("utf-8")
    except UnicodeDecodeError:
        return text.decode("cp1252")


def printable(text):
    out = []
    for ch in text.replace("\r\n", "\r"):
        code = ord(ch)
        if ch == "\r":
            out.append("\\r")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\\":
            out.append("\\\\")
        elif code < 0x20 or code == 0x7F:
            out.append("\\x%02x" % code)
        else:
            out.append(ch)
    return "".join(out)


def strings_listing(name, entries, form):
    """The lines "packtool strings" prints for a table written by string_table."""
    lines = ["name: %s" % name]
    if form == 0xFFFD:
        for language in range(44):
            texts = [decoded(t) for code, t, _ in entries if code == language + 1]
            lines += ["language %d %d: %s" % (language, i + 1, printable(t)) for i, t in enumerate(texts)]
        comments = [c.decode("latin-1") for code, _, c in entries if code == 1]
        lines += ["comment 0 %d: %s" % (i + 1, printable(c)) for i, c in enumerate(comments)]
    else:
        lines += ["language 0 %d: %s" % (i + 1, printable(decoded(t))) for i, t in enumerate(entries)]
    return "\n".join(lines) + "\n"


# ---- the content ----

class Content:
    def __init__(self, folder, packtool, work):
        self.folder = folder
        self.packtool = packtool
        self.work = work
        self.files = []
        self.jobs = []  # packtool runs, made at the end, a few at a time

    def pack(self):
        def create(command):
            return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
        with concurrent.futures.ThreadPoolExecutor(max_workers=PACKING_RUNS) as pool:
            for command, result in zip(self.jobs, pool.map(create, self.jobs)):
                if result.returncode != 0:
                    raise RuntimeError("%s failed: %s" % (" ".join(command), result.stderr.decode(errors="replace")))

    def package(self, relative, records, expect, strings=None, describe=None):
        """records: {key4: bytes}; packed by packtool; the manifest entry gets the checksum."""
        source = os.path.join(self.work, "records%d" % len(self.files))
        packedfile.write_records(source, records)
        target = os.path.join(self.folder, *relative.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        self.jobs.append([self.packtool, "create", target, source, "--replace"])
        entry = {"path": relative, "checksum": checksum.package_checksum(
            {k if len(k) == 4 else k + (0,): v for k, v in records.items()}),
            "records": ["%08x-%08x-%08x-%08x" % k for k in sorted(records)]}
        # The pictures of its texture records, in key order: what the preview shows.
        pictures = [records[k].picture for k in sorted(records) if isinstance(records[k], TextureRecord)]
        if pictures:
            entry["pictures"] = pictures
        entry.update(expect)
        if strings:
            entry["strings"] = strings
        if describe:
            entry["describe"] = describe
        self.files.append(entry)

    def raw(self, relative, data, expect):
        target = os.path.join(self.folder, *relative.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(data)
        entry = {"path": relative}
        entry.update(expect)
        self.files.append(entry)


def item(kind, sub_kind, kind_label, name, enabled=True, names=None, description=None, web_checkable=False):
    """What the program's item record holds for a file it reads; the kind label is the text
    of the labels listed, one after the other (none: an empty text). names and description
    give, per item language, the display name (default: name) and the description without
    its last line (the file line), labels written {table,index}."""
    entry = {"read": True, "kind": kind, "sub_kind": sub_kind, "kind_label": kind_label, "name": name,
             "enabled_label": ENABLED if enabled else DISABLED, "web_label": WEB_UNCHECKED,
             "names": {language: (names or {}).get(language, name) for language in ITEM_LANGUAGES},
             "web_checkable": web_checkable}
    if description is not None:
        entry["descriptions"] = {language: description(code) for language, code in ITEM_LANGUAGES.items()}
    return entry


# The languages the items are checked in: name -> the locale's language number (the
# string tables' language code).
ITEM_LANGUAGES = {"English": ENGLISH, "French": FRENCH}
# The program's own label of a file that is not a readable package.
DAMAGED_LABEL = (1000, 1)


def label(table_index):
    return "{%d,%d}" % table_index


def table_text(entries, code, number):
    """String number (from 1) of a multi-language table in the language with the code: an
    empty or missing translation gives the default language's text; none gives ""."""
    def texts(language):
        out = []
        for entry_code, text, _ in entries:
            if entry_code == language:
                out.append(decoded(text).replace("\r\n", "\r"))
        return out
    if code != ENGLISH:
        own = texts(code)
        if number <= len(own) and own[number - 1]:
            return own[number - 1]
    default = texts(ENGLISH)
    return default[number - 1] if number <= len(default) else ""


def name_lines(name, description):
    """The name and description lines of a catalog or object item."""
    return "%s %s\n\n%s %s\n\n" % (label((18, 45)), name, label((18, 46)), description)


def object_line(type_index, name, description):
    return '%s %s\n%s ""\n%s "%s"\n%s "%s"\n\n' % (label((18, 52)), label((32, type_index)), label((18, 53)),
                                                    label((18, 54)), name, label((18, 55)), description)


def semiglobal_lines(names):
    return label((18, 51)) + " \n" + "".join("\t%s. \n" % n for n in names)


def passed_over(reason):
    return {"read": False, "reason": reason}


def damaged(error, name):
    """A file that is not a readable package: still an item, of kind 5, marked damaged."""
    return {"read": False, "reason": "damaged", "error": error,
            "item": {"kind": 5, "sub_kind": 9, "kind_label": [DAMAGED_LABEL], "name": name}}


def catalog_table(name, entries):
    """A catalog-text table (name, description, third text per language) and its listing."""
    return string_table(name, entries), strings_listing(name, entries, 0xFFFD)


def key_name(key):
    return "%08x-%08x-%08x" % key[:3] if len(key) == 3 or not key[3] else "%08x-%08x-%08x-%08x" % key


# Object types of the definitions -> index of their type label in table 32.
OBJECT_TYPE_LABELS = {1: 24, 4: 27, 5: 28, 8: 30}


def object_item(name, texts, object_types, globals_=(), pairs=None, enabled=True):
    """An object package: the last definition's catalog texts, then the object text (the
    semi-global names, one line per definition)."""
    def description(code):
        shown = pairs or [(table_text(texts, code, 1), table_text(texts, code, 2))] * len(object_types)
        text = name_lines(*shown[-1])
        if globals_:
            text += semiglobal_lines(globals_)
        for object_type, (shown_name, shown_description) in zip(object_types, shown):
            text += object_line(OBJECT_TYPE_LABELS[object_type], shown_name, shown_description)
        return text
    names = {language: (pairs[-1][0] if pairs else table_text(texts, code, 1))
             for language, code in ITEM_LANGUAGES.items()}
    return item(0, 9, [(18, 20)], name, enabled, names=names, description=description, web_checkable=True)


def objects(c):
    chair_texts = [
        (ENGLISH, b"Leather Armchair", b"name"),
        (ENGLISH, b"A worn leather armchair.\r\nComfort +3", b"description"),
        (ENGLISH, b"", b"third"),
        (FRENCH, "Fauteuil en cuir usé".encode("cp1252"), b""),
        (FRENCH, "Un fauteuil très confortable.".encode("cp1252"), b""),
        (GERMAN, "Ledersessel für Großväter".encode("cp1252"), b""),
        (GERMAN, "Bequem und äußerst robust.".encode("utf-8"), b""),
        (SPANISH, "Sillón de cuero".encode("utf-8"), b""),
    ]
    ctss, listing = catalog_table("Leather Armchair catalog", chair_texts)
    chair = (OBJD, LOCAL_GROUP, 0x1000, 0)
    c.package("Downloads/Leather Armchair.package", {
        chair: object_definition("Leather Armchair", 1, 0x81),
        (CTSS, LOCAL_GROUP, 0x81, 0): ctss,
        **texture_record("leather_armchair_txtr", DXT1, 64, 64, 1),
        # A second picture, to step to: another format, shape and pattern.
        **texture_record("leather_armchair_back_txtr", ARGB32, 32, 64, 10),
        (BCON, LOCAL_GROUP, 0x1001, 0): constants("Tuning", [3, -1, 250]),
        (GLOB, LOCAL_GROUP, 0x1002, 0): semiglobal("SeatingGlobals"),
    }, object_item("Leather Armchair", chair_texts, [1], globals_=["SeatingGlobals"]),
        strings={key_name((CTSS, LOCAL_GROUP, 0x81)): listing},
        describe=['%s constants "Tuning": 3 values' % key_name((BCON, LOCAL_GROUP, 0x1001))])

    # Older catalog texts, and the enabled and disabled copies of one object (a name clash).
    for path, enabled, seed in (("Downloads/Lamp.package", True, 2), ("Downloads/Lamp.packagedisabled", False, 3)):
        c.package(path, {
            (OBJD, LOCAL_GROUP, 0x2000, 0): object_definition("Lamp", 7, 0x82, kind_choice=seed - 2),
            (CATS, LOCAL_GROUP, 0x82, 0): catalog_texts("Lamp catalog", "A brass reading lamp.", "Brass Lamp"),
            **texture_record("brass_lamp_txtr", ARGB32, 32, 32, seed),
        }, item(0, 9, [(18, 20)], "Brass Lamp", enabled, web_checkable=True,
                description=lambda code, choice=seed - 2: name_lines("Brass Lamp", "A brass reading lamp.") +
                object_line(22 if choice else 23, "Brass Lamp", "A brass reading lamp.")))

    # Two definitions: the one listed last gives the texts.
    first, listing_first = catalog_table("First", [(ENGLISH, b"Kitchen Chair", b""), (ENGLISH, b"Plain.", b"")])
    second, listing_second = catalog_table("Second", [(ENGLISH, b"Dining Chair", b""), (ENGLISH, b"Polished.", b"")])
    c.package("Downloads/Furniture/Two Chairs.package", {
        (OBJD, LOCAL_GROUP, 0x3000, 0): object_definition("Kitchen Chair", 1, 0x83),
        (OBJD, LOCAL_GROUP, 0x3001, 0): object_definition("Dining Chair", 1, 0x84),
        (CTSS, LOCAL_GROUP, 0x83, 0): first,
        (CTSS, LOCAL_GROUP, 0x84, 0): second,
    }, object_item("Dining Chair", None, [1, 1], pairs=[("Kitchen Chair", "Plain."), ("Dining Chair", "Polished.")]),
        strings={key_name((CTSS, LOCAL_GROUP, 0x83)): listing_first,
                 key_name((CTSS, LOCAL_GROUP, 0x84)): listing_second})

    kitchen_texts = [
        (ENGLISH, b"Kitchen Counter", b""), (ENGLISH, b"Tiled counter.", b""),
        (GERMAN, "Küchentheke".encode("cp1252"), b""), (GERMAN, "Gefliest, für große Töpfe.".encode("cp1252"), b"")]
    kitchen, listing = catalog_table("Kitchen", kitchen_texts)
    c.package("Downloads/Furniture/Möbel Küche/Küchentheke groß.package", {
        (OBJD, LOCAL_GROUP, 0x4000, 0): object_definition("Counter", 4, 0x85),
        (CTSS, LOCAL_GROUP, 0x85, 0): kitchen,
        **texture_record("counter_txtr", DXT5, 32, 16, 4),
    }, object_item("Kitchen Counter", kitchen_texts, [4]),
        strings={key_name((CTSS, LOCAL_GROUP, 0x85)): listing})

    stool_texts = [(ENGLISH, b"Wooden Stool", b""), (ENGLISH, b"Three legs.", b""),
                   (JAPANESE, "木の椅子".encode("utf-8"), b""), (JAPANESE, "三本脚の椅子です。".encode("utf-8"), b"")]
    japanese, listing = catalog_table("Stool", stool_texts)
    c.package("Downloads/椅子.package", {
        (OBJD, LOCAL_GROUP, 0x5000, 0): object_definition("Stool", 1, 0x86),
        (CTSS, LOCAL_GROUP, 0x86, 0): japanese,
    }, object_item("Wooden Stool", stool_texts, [1]),
        strings={key_name((CTSS, LOCAL_GROUP, 0x86)): listing})

    sofa_texts = [(ENGLISH, b"Teleported Sofa", b""), (ENGLISH, b"From a friend.", b"")]
    sofa, listing = catalog_table("Sofa", sofa_texts)
    c.package("Teleport/Teleported Sofa.package", {
        (OBJD, LOCAL_GROUP, 0x6000, 0): object_definition("Sofa", 1, 0x87),
        (CTSS, LOCAL_GROUP, 0x87, 0): sofa,
    }, object_item("Teleported Sofa", sofa_texts, [1]), strings={key_name((CTSS, LOCAL_GROUP, 0x87)): listing})

    # A picture to be seen through: a transparent border and an alpha ramp. Only the walk
    # that looks at it asks for it (SEE_THROUGH_ITEM in the environment), so that the list
    # every other walk compares with reviewed pictures keeps its rows.
    if os.environ.get(SEE_THROUGH_ITEM) == "1":
        c.package("Teleport/Frosted Window.package", {
            (OBJD, LOCAL_GROUP, 0x8000, 0): object_definition("Frosted Window", 7, 0x8A),
            (CATS, LOCAL_GROUP, 0x8A, 0): catalog_texts("Window catalog", "Frosted glass.", "Frosted Window"),
            **texture_record("frosted_window_txtr", ARGB32, 64, 64, 8, SEE_THROUGH),
        }, item(0, 9, [(18, 20)], "Frosted Window", web_checkable=True,
                description=lambda code: name_lines("Frosted Window", "Frosted glass.") +
                object_line(23, "Frosted Window", "Frosted glass.")))

    plant_texts = [(ENGLISH, b"Potted Fern", b""), (ENGLISH, b"Needs water.", b"")]
    plant, listing = catalog_table("Plant", plant_texts)
    c.package("SavedZums/Potted Fern.packagedisabled", {
        (OBJD, LOCAL_GROUP, 0x7000, 0): object_definition("Fern", 5, 0x88),
        (CTSS, LOCAL_GROUP, 0x88, 0): plant,
    }, object_item("Potted Fern", plant_texts, [5], enabled=False), strings={key_name((CTSS, LOCAL_GROUP, 0x88)): listing})


def catalog_description(sub_kind, values):
    """What the catalog item of the sub-kind shows of its properties."""
    if sub_kind == 6:
        return "%s %u\n%s %s\n\n%s %f\n\n%s %s\n\n%s %s\n\n" % (
            label((32, 8)), values["cost"], label((18, 46)), values["description"], label((32, 11)), values["height"],
            label((32, 9)), values["post"], label((32, 10)), values["rail"])
    if sub_kind == 7:
        return "%s %s\n\n%s %s\n\n" % (label((18, 45)), values["modelName"], label((32, 12)), values["subsetName"])
    return name_lines(values["name"], values["description"])


def patterns(c):
    def pattern(path, type_, sub_kind, label, properties, name, seed, fmt=DXT1, as_xml=False):
        instance = 0x9000 + seed
        c.package(path, {
            (type_, LOCAL_GROUP, instance, 0): property_set(properties, as_xml),
            (KEY_LIST, LOCAL_GROUP, instance, 0): key_list([texture_key("pattern%d_txtr" % seed)]),
            **texture_record("pattern%d_txtr" % seed, fmt, 16, 16, seed),
        }, item(2, sub_kind, [label], name, description=lambda code: catalog_description(sub_kind, dict(
            (k, v) for k, _, v in properties))))

    pattern("Downloads/Patterns/Tiled Floor.package", FLOOR_WALL, 8, (18, 22),
            [("name", "AnyString", "Blue Tiled Floor"), ("description", "AnyString", "Glazed tiles."),
             ("cost", "AnyUint32", 12)], "Blue Tiled Floor", 1, DXT5)
    pattern("Downloads/Patterns/Slate Roof.package", ROOF, 4, (18, 23),
            [("name", "AnyString", "Slate Roof"), ("description", "AnyString", "Grey slate.")], "Slate Roof", 2,
            as_xml=True)
    pattern("Downloads/Patterns/Picket Fence.package", FENCE, 6, (18, 24),
            [("name", "AnyString", "Picket Fence"), ("description", "AnyString", "White pickets."),
             ("cost", "AnyUint32", 35), ("height", "AnyFloat32", 1.5), ("post", "AnyString", "fencepost_white"),
             ("rail", "AnyString", "fencerail_white")], "Picket Fence", 3)
    pattern("Downloads/Patterns/Stair Rail.package", CANH, 5, (18, 25),
            [("modelname", "AnyString", "stairrail_oak"), ("name", "AnyString", "Oak Stair Rail"),
             ("description", "AnyString", "Carved oak.")], "stairrail_oak", 4, ARGB32)
    pattern("Downloads/Patterns/Meadow Paint.package", TERRAIN_PAINT, 3, (32, 1),
            [("name", "AnyString", "Meadow Grass"), ("description", "AnyString", "Soft green.")], "Meadow Grass", 5)
    pattern("Downloads/Patterns/Velvet Sofa Recolour.package", MATERIAL, 7, (32, 43),
            [("modelName", "AnyString", "sofa_velvet"), ("subsetName", "AnyString", "cushions"),
             ("name", "AnyString", "Velvet")], "sofa_velvet", 6, as_xml=True)


def areas(c):
    area = area_record(3, 2, "Garden", "A small walled garden.")
    c.package("Downloads/Garden Area.package", {
        (AREA, LOCAL_GROUP, 0xA000, 0): area,
        (AREA_PLACEMENT, LOCAL_GROUP, 0xA001, 0): area_placement(area_record(4, 5, "Courtyard", "Paved."), 2, 3,
                                                                 "Placed by hand"),
    }, item(3, 9, [(18, 27)], "Garden", description=lambda code: "%s Garden\n%s A small walled garden.\n%s 3 x 2\n" % (
        label((18, 45)), label((18, 46)), label((18, 47)))),
        describe=['%s area "Courtyard" (Paved.): 4 x 5' % key_name((AREA_PLACEMENT, LOCAL_GROUP, 0xA001))])


def characters(c):
    def part(path, type_, properties, expect, name, seed, extra=None, as_xml=False, text=lambda code: ""):
        instance = 0xC000 + seed
        records = {
            (type_, LOCAL_GROUP, instance, 0): property_set(properties, as_xml),
            (KEY_LIST, LOCAL_GROUP, instance, 0): key_list([texture_key("part%d_txtr" % seed),
                                                            (GEOMETRY_NODE, SCENE_GROUP, 0x5A410000 + seed, 0)]),
            **texture_record("part%d_txtr" % seed, DXT1, 32, 32, seed),
        }
        strings = None
        entries = []
        if name:
            entries = [(ENGLISH, name[0].encode("cp1252"), b""), (ENGLISH, name[1].encode("cp1252"), b""),
                       (FRENCH, name[2].encode("cp1252"), b""), (FRENCH, name[3].encode("cp1252"), b"")]
            records[(STRS, LOCAL_GROUP, instance, 0)] = string_table(name[0], entries)
            strings = {key_name((STRS, LOCAL_GROUP, instance)): strings_listing(name[0], entries, 0xFFFD)}
        records.update(extra or {})
        # The first string set names the item, in the item's language.
        names = {language: table_text(entries, code, 1) for language, code in ITEM_LANGUAGES.items()}
        if name:
            expect["names"] = names

        def description(code):
            out = ""
            if name:
                out += "%s %s\n\n" % (label((18, 45)), table_text(entries, code, 1))
                second = table_text(entries, code, 2)
                if second:
                    out += "%s %s\n\n" % (label((18, 46)), second)
            return out + text(code)
        expect["descriptions"] = {language: description(code) for language, code in ITEM_LANGUAGES.items()}
        c.package(path, records, expect, strings=strings)

    def skin_lines(code):
        """A skin of category flags 0x08, gender 0x01, fitness 1, outfit 0x04 and ages 0x21."""
        return "%s {20,6}\n%s {20,2}\n%s {32,58}\n%s%s{24,1}\n%s {24,5}1, {24,6}\n\n" % (
            label((18, 61)), label((18, 62)), label((18, 63)), label((32, 37)), " : " if code == FRENCH else ": ",
            label((32, 48)))

    common = [("version", "AnyUint32", 2), ("age", "AnyUint32", 0x08), ("gender", "AnyUint32", 0x01)]
    part("Downloads/Characters/Summer Dress.package", SKIN,
         common + [("outfit", "AnyUint32", 0x04), ("category", "AnyUint32", 0x21), ("fitness", "AnyUint32", 1)],
         item(1, 9, [(25, 22)], "Summer Dress"), ("Summer Dress", "Light cotton.", "Robe d'été", "Coton léger."), 1,
         text=skin_lines)
    part("Downloads/Characters/Auburn Hair.package", HAIR_TONE, common, item(1, 2, [(18, 49)], "Auburn"),
         ("Auburn", "", "Auburn", "Châtain roux"), 2, as_xml=True)
    part("Downloads/Characters/Tanned Skin Tone.package", SKIN_TONE,
         common + [("species", "AnyUint32", 1), ("name", "AnyString", "Tanned")],
         item(1, 9, [], "Tanned Skin Tone"), None, 3,
         text=lambda code: "%s Tanned | %s {20,6} | %s {32,54} | %s {20,2}\n\n" % (
             label((18, 45)), label((18, 61)), label((32, 15)), label((18, 62))))
    part("Downloads/Characters/Deeper/Zum Character.package", CHARACTER,
         common + [("type", "AnyUint32", 1), ("name", "AnyString", "Ada")], item(1, 1, [(18, 48)], "Ada Zum"),
         ("Ada Zum", "A neighbour.", "Ada Zum", "Une voisine."), 4,
         # No fitness, species or active category of its own: their defaults (0, 0, 1).
         text=lambda code: "%s {20,6}\n%s {20,2}\n%s {32,57}\n%s {32,18}\n%s {24,5}1\n\n" % (
             label((18, 61)), label((18, 62)), label((18, 63)), label((32, 15)), label((32, 48))))
    part("Downloads/Characters/Eye Overlay.package", TEXTURE_OVERLAY,
         common + [("subtype", "AnyUint32", 2), ("category", "AnyUint32", 0x08)],
         item(1, 9, [(19, 6)], "Eye Overlay"), None, 5)
    part("Downloads/Characters/Glasses Mesh.package", MESH_OVERLAY,
         common + [("subtype", "AnyUint32", 5), ("category", "AnyUint32", 0x08)],
         item(1, 9, [(32, 13)], "Glasses Mesh"), None, 6)
    # A catalog object together with a character part.
    part("Downloads/Mirror With Outfit.package", SKIN,
         common + [("outfit", "AnyUint32", 0x01), ("category", "AnyUint32", 0x81)],
         item(4, 9, [(20, 8)], "Dressing Mirror", web_checkable=True), ("Dressing Mirror", "Try outfits on.", "Miroir",
                                                                         "Essayez."), 7,
         extra={(OBJD, LOCAL_GROUP, 0xC100, 0): object_definition("Mirror", 8, 0x89)},
         # Ages 0x81 name no label of its own; the definition has no catalog texts.
         text=lambda code: object_line(30, "", ""))
    c.package("Downloads/Lone Mesh.package", {
        (GEOMETRY_NODE, SCENE_GROUP, 0x5A420001, 0): geometry_node("lone_mesh_gmnd"),
    }, item(1, 0, [(34, 3)], "Lone Mesh", description=lambda code: ""))


def odd_files(c):
    c.package("Downloads/nothing-inside.package", {}, item(5, 9, [WEB_UNCHECKED], "nothing-inside",
                                                          description=lambda code: ""))
    c.package("Downloads/Unknown Records.package", {
        (UNRELATED, LOCAL_GROUP, 1, 0): b"records no reader knows",
    }, item(5, 9, [WEB_UNCHECKED], "Unknown Records", description=lambda code: ""))
    # Read only with the extension written exactly ".package".
    c.package("Downloads/X.PACKAGE", {
        (OBJD, LOCAL_GROUP, 0x1, 0): object_definition("Capitals", 1, 0x90),
    }, passed_over("extension in capitals"))
    c.raw("Downloads/readme.txt", b"Put the .package files into Downloads.\r\n", passed_over("not a package"))
    c.raw("Downloads/notes.package.txt", b"not a package\n", passed_over("not a package"))


def damaged_files(c):
    good = os.path.join(c.work, "good.package")
    data = packedfile.content(5, 600)
    packedfile.write_package(good, [((OBJD, LOCAL_GROUP, 1, 0), object_definition("Broken", 1, 0x91), None),
                                    ((UNRELATED, LOCAL_GROUP, 2, 0), data, None)])
    with open(good, "rb") as f:
        whole = f.read()
    index_offset = struct.unpack_from("<I", whole, 40)[0]
    c.raw("Downloads/Damaged/truncated.package", whole[:index_offset + 10], damaged("ends past the file length",
                                                                                          "truncated"))
    c.raw("Downloads/Damaged/wrong magic.package", b"PFBD" + whole[4:], damaged('is not "DBPF"', "wrong magic"))
    past = bytearray(whole)
    struct.pack_into("<I", past, 40, len(whole) + 4096)
    c.raw("Downloads/Damaged/index past the end.package", bytes(past), damaged("is not below the file length",
                                                                                "index past the end"))
    c.raw("Downloads/Damaged/empty.package", b"", damaged("the file is empty", "empty"))
    c.raw("Downloads/Damaged/text.package", b"Just some text that is not a package at all.\n" * 3,
          damaged('is not "DBPF"', "text"))
    folder = os.path.join(c.folder, "Downloads", "Damaged", "folder.package")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "inside.txt"), "w") as f:
        f.write("a folder named like a package\n")
    c.files.append({"path": "Downloads/Damaged/folder.package", "read": False, "reason": "damaged",
                    "error": "the path is not a regular file", "item": None})
    fifo = os.path.join(c.folder, "Downloads", "Damaged", "pipe.package")
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    c.files.append({"path": "Downloads/Damaged/pipe.package", "read": False, "reason": "damaged",
                    "error": "the path is not a regular file", "item": None})


def make_user_content(folder, packtool):
    """Writes the content below the user-data folder and answers the manifest."""
    for sub in ("Downloads", "Teleport", "SavedZums"):
        path = os.path.join(folder, sub)
        if os.path.isdir(path):
            shutil.rmtree(path)
        os.makedirs(path)
    with tempfile.TemporaryDirectory(prefix="user_content_") as work:
        c = Content(folder, packtool, work)
        objects(c)
        patterns(c)
        areas(c)
        characters(c)
        odd_files(c)
        damaged_files(c)
        c.pack()
    c.files.sort(key=lambda e: e["path"])
    # In the form the manifest file has (labels as lists).
    return json.loads(json.dumps({"languages": {"English": ENGLISH - 1, "French": FRENCH - 1, "German": GERMAN - 1,
                          "Spanish": SPANISH - 1, "Japanese": JAPANESE - 1},
            "files": c.files}))


def write_manifest(path, manifest):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        json.dump(manifest, out, indent=1, sort_keys=True, ensure_ascii=False)
        out.write("\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("folder", help="the user-data folder to fill")
    ap.add_argument("--packtool", required=True, help="the project's packtool")
    ap.add_argument("--manifest", help="where to write the manifest (default: beside the folder)")
    args = ap.parse_args()
    folder = os.path.abspath(args.folder)
    manifest = make_user_content(folder, args.packtool)
    write_manifest(args.manifest or folder.rstrip("/") + ".manifest.json", manifest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
