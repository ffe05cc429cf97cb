"""The program's labels as data/Text/Labels.txt keeps them, and the string-table records
they become.

A label is (group, table, index). Its texts, one per language, become entries of the table's
record {'STR#', group, table, 0} in the per-language form (0xFFFD): a 64-byte name, the
form, a count, then per entry the language code (language index + 1), the text and an
empty comment, each zero-terminated UTF-8. A table holds, for every language, one entry
per index from 1 to its highest, in index order, with empty texts for the indexes that
carry no label, since entries are numbered per language in body order.
"""
import re
import struct

LABEL_GROUP = 0xDEADBEEF
STRING_TABLE = 0x53545223
PER_LANGUAGE_FORM = 0xFFFD
NAME_FIELD = 64
# Indexes and tables are 16-bit halves of a label's instance.
MAX_NUMBER = 0xFFFF
# Entries of one record: the count is 16 bits.
MAX_ENTRIES = 0xFFFF

SECTION = re.compile(r"^\[(?:(0x[0-9A-Fa-f]{1,8})\s+)?(\d+)\s+(\d+)\]$")
TEXT_LINE = re.compile(r"^([a-z]{2})\s*=\s?(.*)$")
LANGUAGE_LINE = re.compile(r"^([a-z]{2})\s*=\s*(\d+)\s+(\S.*)$")


class LabelError(Exception):
    pass


class Labels:
    def __init__(self):
        self.languages = {}  # code -> (language number, name), in file order
        self.texts = {}      # (group, table, index) -> {code: text}, in file order


def parse(path):
    """Reads the labels file; raises LabelError naming the line of any fault."""
    labels = Labels()
    section = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            where = "%s:%d" % (path, number)
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line == "[Languages]":
                section = "languages"
                continue
            m = SECTION.match(line)
            if m:
                group = int(m.group(1), 16) if m.group(1) else LABEL_GROUP
                table, index = int(m.group(2)), int(m.group(3))
                if not (1 <= table <= MAX_NUMBER and 1 <= index <= MAX_NUMBER):
                    raise LabelError("%s: table and index must be 1-%d" % (where, MAX_NUMBER))
                key = (group, table, index)
                if key in labels.texts:
                    raise LabelError("%s: label %s given twice" % (where, name(key)))
                labels.texts[key] = {}
                section = key
                continue
            if section == "languages":
                m = LANGUAGE_LINE.match(line)
                if not m:
                    raise LabelError("%s: a language is 'code = number name'" % where)
                labels.languages[m.group(1)] = (int(m.group(2)), m.group(3))
                continue
            m = TEXT_LINE.match(line)
            if not m or section is None:
                raise LabelError("%s: expected a section or 'code = text'" % where)
            code, text = m.group(1), m.group(2).replace("\\n", "\n")
            if code not in labels.languages:
                raise LabelError("%s: unknown language %r" % (where, code))
            if code in labels.texts[section]:
                raise LabelError("%s: %s given twice for %s" % (where, code, name(section)))
            labels.texts[section][code] = text
    return labels


def name(key):
    group, table, index = key
    return "(%d, %d)" % (table, index) if group == LABEL_GROUP else "0x%08X (%d, %d)" % key


def missing(labels):
    """Every (label, language) that has no text or an empty one."""
    return [(key, code) for key, texts in labels.texts.items() for code in labels.languages
            if not texts.get(code)]


def table_record(group, table, texts_by_index, languages):
    """The record of one table: texts_by_index {index: {code: text}}."""
    highest = max(texts_by_index)
    entries = bytearray()
    count = 0
    for index in range(1, highest + 1):
        texts = texts_by_index.get(index, {})
        for code, (number, _) in languages.items():
            entries += struct.pack("<B", number) + texts.get(code, "").encode("utf-8") + b"\0" + b"\0"
            count += 1
    if count > MAX_ENTRIES:
        raise LabelError("table %d of group 0x%08X needs %d entries" % (table, group, count))
    title = ("KPText %08X %d" % (group, table)).encode("ascii").ljust(NAME_FIELD, b"\0")
    return title + struct.pack("<HH", PER_LANGUAGE_FORM, count) + bytes(entries)


def records(labels):
    """{(type, group, table, 0): record} of every table."""
    tables = {}
    for (group, table, index), texts in labels.texts.items():
        tables.setdefault((group, table), {})[index] = texts
    return {(STRING_TABLE, group, table, 0): table_record(group, table, indexes, labels.languages)
            for (group, table), indexes in sorted(tables.items())}


def read_table(record, language_number):
    """The texts of one language of a per-language table record, numbered from 1 (an
    independent reader of what table_record writes)."""
    if len(record) < NAME_FIELD + 4:
        raise LabelError("record shorter than its header")
    form, count = struct.unpack_from("<HH", record, NAME_FIELD)
    if form != PER_LANGUAGE_FORM:
        raise LabelError("form 0x%04X" % form)
    at, texts = NAME_FIELD + 4, []
    for _ in range(count):
        if at >= len(record):
            raise LabelError("entry past the record's end")
        code = record[at]
        end = record.index(b"\0", at + 1)
        text = record[at + 1:end].decode("utf-8")
        at = record.index(b"\0", end + 1) + 1
        if code == language_number:
            texts.append(text)
    return {i + 1: t for i, t in enumerate(texts)}
