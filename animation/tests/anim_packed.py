"""Records of packed animations (cAnimResourceConst) with hand-built blobs.

       anim_packed.py record <format 3-6> [bad=<rule>] [version=<class version>] [grow=<n>] [junk=1]
Prints the hex of the record of one resource "x" whose blob, in that format, holds:
label "abc", empty property text (3 + 0 + 2: one padding byte), duration 1000, targets
"Bone" (kind 1: channels l_arm and root, one IK chain of two IK targets) and "F" (kind 7:
channel r_eye, keys 0 and 1 one frame apart), names 5 + 2 bytes (three padding bytes 00 01 02), two event keys
(0 ms id 3 "", 50 ms id 7 "a=1\\n"). Keys are in the formats' records with values chosen
so that numpy's float32 gives the expected floats. Rules (each damages one field): see BAD.
grow lengthens the second event text by n bytes; junk puts other bytes in the pointer
fields and the target names' padding; facelink=1 links r_eye (format 6) to the chain of
the other target.

       anim_packed.py blob <format> [bad=<rule>]
Prints the hex of the blob alone.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scenegraph", "tests"))
import numpy as np  # noqa: E402
import sgrecord  # noqa: E402

FILLER = 0x11BA05F0
TAG = 0xFB00791E
STRATEGY_7DOF = 0x48EE7A41
CHANNEL_TYPES = {"F1": 0x3C163443, "F3": 0x9B071A30, "F4": 0x1B115A91, "Q": 0x1B115B24, "XYZ": 0x5B0AFF38,
                 "F2": 0x6D41B703}
TYPE_CODES = {"F1": 0, "F3": 1, "F4": 2, "Q": 3, "XYZ": 4, "F2": 5}
ATTRIBUTES = {0: 0x9B5B3506, 1: 0xFB5B3383, 2: 0x69C7EB40}
BAD = ["bytecount", "labelnul", "targetcount", "targetname", "strategy", "channeltype", "componenttype",
       "tangent3", "encoding5", "components", "chainowner", "iktargetchain", "linked", "attribute",
       "versionbyte", "keys", "eventtext", "truncated", "channelowner"]


def pad(length):
    return bytes(range(length % 4))


def fixed(value, scale):
    """The raw number of a value (numpy float32 arithmetic, half away from zero)."""
    q = np.float32(value) / np.float32(scale)
    return int(np.trunc(q + np.float32(0.5) if q >= 0 else q - np.float32(0.5)))


# Channels: (target, name, attribute code, type, linked chain, value flag, constant flag,
# duration, components). A component is (encoding, tangent mode, keys); keys are values
# for mode 0 and (time, value, tangent code(s)) otherwise.
CHANNELS = [
    (0, "l_arm", 0, "Q", 0, 1, 0, 1000,
     [(0, 0, [1.5, -2.25, 255.0]), (0, 0, [0.0]), (0, 0, [10.0, 20.0])]),
    (0, "root", 1, "XYZ", 15, 0, 0, 1000,
     [(1, 1, [(0, 1.0, 0x5A00), (500, 3.0, 0xD600)]), (4, 2, [(0, -7.5, 0x5A00, 0x0000), (900, 40.0, 0, 0x7FFF)]),
      (3, 1, [(100, 0.5, 0)])]),
    (1, "r_eye", 2, "F1", 15, 0, 1, 1000, [(4, 0, [0.0, 1.0])]),
]
SCALES16 = {0: 2.0 ** -7, 1: 2.0 ** -10, 3: 2.0 ** -12}
SCALES17 = {0: 2.0 ** -7, 1: 2.0 ** -11, 3: 2.0 ** -13}
# Formats 4 and 5: 8.7, 5.11, 8.8, 3.13 and 12.4 in the word's top 17 bits.
OLD_SCALES = {0: 2.0 ** -7, 1: 2.0 ** -11, 2: 2.0 ** -8, 3: 2.0 ** -13, 4: 2.0 ** -4}


def frame_time(index):
    """Baked keys of formats 3 to 5 still store their times: frame i at floor(100 i / 3)."""
    return 100 * index // 3


def key_bytes(fmt, encoding, mode, keys):
    out = b""
    for index, key in enumerate(keys):
        if fmt == 3:
            time, value = (key if mode else (frame_time(index), key))[:2]
            out += struct.pack("<ffff", float(time), float(value), 0.0, 0.0)
        elif mode == 0 and fmt == 6:
            out += struct.pack("<f", key) if encoding == 4 else struct.pack("<h", fixed(key, SCALES16[encoding]))
        elif encoding == 4 and fmt == 6:
            out += struct.pack("<Hf", key[0], key[1]) + b"".join(struct.pack("<H", c) for c in key[2:])
        else:
            time, value = (key[0], key[1]) if mode else (frame_time(index), key)
            raw = fixed(value, SCALES17[encoding] if fmt == 6 else OLD_SCALES[encoding])
            out += struct.pack("<I", ((raw << 15) | (time & 0x7FFF)) & 0xFFFFFFFF)
            out += b"".join(struct.pack("<H", c) for c in key[2:]) if mode else b""
    return out


def blob(fmt, bad="", grow=0, facelink=False):
    label, prop = b"abc", b""
    targets = [(1, b"Bone", 1), (7, b"F", 0)]
    events = [(0, 3, b""), (50, 7, b"a=1\n" + b"x" * grow)]
    out = struct.pack("<HHHBBBBBB", 1000, 0xFFFF if bad == "targetcount" else len(targets), len(events), len(prop),
                      5 if bad == "versionbyte" else (0 if fmt == 5 else fmt), 0b101, 4, 11, len(label))
    out += struct.pack("<IIII", FILLER, FILLER, FILLER, FILLER)
    out += struct.pack("<9f", 0.25, 1.5, 0.5, 2.0, 3.0, 0.0035, -0.78539819, 1.0, -1.0)
    out += label + (b"x" if bad == "labelnul" else b"\0") + prop + b"\0" + pad(len(label) + len(prop) + 2)
    names = b""
    for t, (kind, name, chains) in enumerate(targets):
        count = sum(1 for c in CHANNELS if c[0] == t)
        length = 0x7000 if bad == "targetname" and t == 1 else len(name)
        out += struct.pack("<IIHHBBHIII", FILLER, FILLER, kind, count, chains, 1 if fmt == 6 else 0, length,
                           FILLER, FILLER, FILLER)
        names += name + b"\0"
    out += names + pad(len(names))
    channel_names, entries, keys = b"", b"", b""
    for target, name, attr, ctype, linked, vflag, cflag, duration, comps in CHANNELS:
        ncomp = len(comps) - (1 if bad == "components" and ctype == "Q" else 0)
        if fmt == 6:
            attr_code = 20 if bad == "attribute" else attr
            linked = 3 if bad == "linked" and linked != 15 else linked
            linked = 0 if facelink and name == "r_eye" else linked
            word = duration | vflag << 15 | cflag << 16 | attr_code << 17 | TYPE_CODES[ctype] << 22 | linked << 25
            out += struct.pack("<IIIIII", FILLER, FILLER, sgrecord.name_id(name), FILLER, word | ncomp << 29, FILLER)
            channel_names += name.encode() + b"\0"
        else:
            names3 = [name.encode(), sgrecord.mirrored(name).encode(), b"neck" if linked != 15 else b""]
            type_id = 0x12345678 if bad == "channeltype" else CHANNEL_TYPES[ctype]
            owner = 9 if bad == "channelowner" else target
            out += struct.pack("<IIHHHHHBBIIIIIIIIHBBI", FILLER, FILLER, 0, owner, *[len(n) for n in names3], cflag, 0,
                               sgrecord.name_id(name), sgrecord.name_id(names3[1].decode()), 0, ATTRIBUTES[attr], type_id,
                               FILLER, FILLER, FILLER, duration, vflag, ncomp, FILLER)
            channel_names += b"".join(n + b"\0" for n in names3)
        for encoding, mode, values in comps[:ncomp]:
            count = len(values)
            if bad == "keys" and not keys:
                count = 0xFFFF
            if fmt == 6:
                enc = 2 if bad == "componenttype" else encoding
                entries += struct.pack("<II", count | mode << 16 | enc << 18 | 1 << 21, FILLER)
            elif fmt == 3:
                entries += struct.pack("<II", count, FILLER)
            else:
                m = 3 if bad == "tangent3" else mode
                enc = 5 if bad == "encoding5" else encoding
                entries += struct.pack("<HHI", count, m | enc << 2, FILLER)
            keys += key_bytes(fmt, encoding, mode, values)
    out += channel_names + pad(len(channel_names)) + entries + keys
    strategy = 0x5AFEED72 if bad == "strategy" else STRATEGY_7DOF
    ids = [sgrecord.name_id(n) for n in ["l_leg", "r_leg", "l_thigh", "r_thigh", "l_calf", "r_calf", "l_pole",
                                         "aux"]]
    out += struct.pack("<IIHHIBIBIIBIBIBIBIBIBIBIBI", FILLER, FILLER, 9 if bad == "chainowner" else 0, 2, ids[0], 0,
                       ids[1], 0, strategy, ids[2], 0, ids[3], 0, ids[4], 0, ids[5], 0, ids[6], 0, ids[7], 0,
                       0xABCDEF01, 0, sgrecord.name_id("l_arm"), 0, FILLER)
    for index in (1, 2):
        chain = 5 if bad == "iktargetchain" else 0
        out += struct.pack("<IIHHBIBIBIBIBIBIB", FILLER, FILLER, 0, chain, index, sgrecord.name_id("foot"), 0,
                           0x01020304, 0, sgrecord.name_id("o1"), 0, sgrecord.name_id("o2"), 0,
                           sgrecord.name_id("pos"), 0, sgrecord.name_id("l_arm"), 0)
    texts = b""
    for time, event, text in events:
        out += struct.pack("<IHhHI", FILLER, time, event, len(text), FILLER)
        texts += text + (b"!" if bad == "eventtext" and text else b"\0")
    out += texts
    return out[:-1] if bad == "truncated" else out


def junk(data):
    """The blob with other bytes in its pointer fields and padding, as a reader must not mind."""
    filler = struct.pack("<I", FILLER)
    data = data.replace(b"F\0\0\1\2" + filler, b"F\0\7\7\7" + filler)
    return data.replace(filler, struct.pack("<I", 0xDEADBEEF))


def record(fmt, bad="", version=None, grow=0, dirty=False, facelink=False):
    data = blob(fmt, bad, grow, facelink)
    data = junk(data) if dirty else data
    count = len(data) + 1000 if bad == "bytecount" else len(data)
    block = sgrecord.header("cAnimResourceConst", TAG, fmt if version is None else version)
    block += sgrecord.header("cSGResource", 0, 2) + sgrecord.string("x") + struct.pack("<I", count) + data
    return sgrecord.graph_record(TAG, block)


if __name__ == "__main__":
    given = dict(a.split("=", 1) for a in sys.argv[3:])
    fmt = int(sys.argv[2])
    if sys.argv[1] == "blob":
        sys.stdout.write(blob(fmt, given.get("bad", "")).hex())
    else:
        version = int(given["version"]) if "version" in given else None
        sys.stdout.write(record(fmt, given.get("bad", ""), version, int(given.get("grow", "0")),
                                "junk" in given, "facelink" in given).hex())
