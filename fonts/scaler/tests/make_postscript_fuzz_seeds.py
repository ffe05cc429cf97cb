#!/usr/bin/python3
"""Writes the seed fonts of fuzz/corpus/Type1ReaderFuzz (small Type 1 fonts encrypted
here, in .pfb, binary and hex eexec forms) and fuzz/corpus/CFFReaderFuzz (small
OpenType CFF fonts written by fontTools, and their bare 'CFF ' data)."""
import io
import sys
from pathlib import Path


def number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        return bytes([(v - 108) // 256 + 247, (v - 108) % 256])
    if -1131 <= v <= -108:
        return bytes([(-v - 108) // 256 + 251, (-v - 108) % 256])
    return b"\xff" + (v & 0xFFFFFFFF).to_bytes(4, "big")


def cs(*items):
    """Numbers are operands; strings name operators ('12 x' for escapes)."""
    out = b""
    ops = {"hstem": 1, "vstem": 3, "vmoveto": 4, "rlineto": 5, "hlineto": 6, "vlineto": 7, "rrcurveto": 8,
           "closepath": 9, "callsubr": 10, "return": 11, "hsbw": 13, "endchar": 14, "rmoveto": 21,
           "hmoveto": 22, "vhcurveto": 30, "hvcurveto": 31}
    esc = {"dotsection": 0, "vstem3": 1, "hstem3": 2, "seac": 6, "sbw": 7, "div": 12, "callothersubr": 16,
           "pop": 17, "setcurrentpoint": 33}
    for item in items:
        if isinstance(item, int):
            out += number(item)
        elif item in ops:
            out += bytes([ops[item]])
        else:
            out += bytes([12, esc[item]])
    return out


def encrypt(plain, state):
    out = bytearray()
    for p in plain:
        c = p ^ (state >> 8)
        state = ((c + state) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def type1_font():
    subrs = [cs(3, 0, "callothersubr", "pop", "pop", "setcurrentpoint", "return"),
             cs(0, 1, "callothersubr", "return"), cs(0, 2, "callothersubr", "return"), cs("return"),
             cs(3, 1, 3, "callothersubr", "pop", "callsubr", "return")]
    flex = [0, 1000, "hsbw", 0, 20, "hstem", 0, 0, "rmoveto", 300, 0, "rlineto", 1, "callsubr"]
    for dx, dy in [(50, 10), (-25, -10), (50, 20), (50, 0), (50, 0), (50, -20), (25, 0)]:
        flex += [dx, dy, "rmoveto", 2, "callsubr"]
    flex += [20, 500, 0, 0, "callsubr", 0, 300, "rlineto", "closepath", "endchar"]
    glyphs = [(".notdef", cs(0, 500, "hsbw", "endchar")),
              ("A", cs(20, 600, "hsbw", 0, 500, "hstem", 0, 100, "vstem", 0, 0, "rmoveto", 400, "hlineto",
                       500, "vlineto", 4, "callsubr", -400, "hlineto", 30, 40, 50, 60, 70, 80, "rrcurveto",
                       "closepath", "endchar")),
              ("acute", cs(70, 300, "hsbw", 0, 600, "rmoveto", 100, 50, 20, 100, "hvcurveto", "closepath",
                           "endchar")),
              ("Aacute", cs(20, 600, "hsbw", 20, 150, 0, 65, 194, "seac")),
              ("f", bytes(cs(*flex))),
              ("g", cs(0, 400, "sbw", 10, 20, 30, 40, 50, 60, "hstem3", 7, 2, "div", 0, "rmoveto",
                       -100, "vlineto", 100, "hlineto", "closepath", "endchar")),
              ("unencoded", cs(0, 300, "hsbw", 1, 2, 3, 2, 14, "callothersubr", "pop", "pop", "endchar"))]
    clear = (b"%!PS-AdobeFont-1.0: KRSeed 001\n/FontName /KRSeed def\n/FontInfo 2 dict dup begin\n"
             b"/FullName (KR Seed) readonly def\n/isFixedPitch false def\nend readonly def\n"
             b"/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding StandardEncoding def\n"
             b"currentfile eexec\n")
    private = (b"dup /Private 8 dict dup begin\n/lenIV 4 def\n/BlueValues [-10 0 500 520] def\n"
               b"/BlueScale 0.039625 def\n/StdHW [50] def\n/StdVW [60] def\n/StemSnapV [60 80] def\n")
    private += b"/Subrs %d array\n" % len(subrs)
    for i, s in enumerate(subrs):
        e = encrypt(b"\0\0\0\0" + s, 4330)
        private += b"dup %d %d RD " % (i, len(e)) + e + b" NP\n"
    private += b"ND\n2 index /CharStrings %d dict dup begin\n" % len(glyphs)
    for name, s in glyphs:
        e = encrypt(b"\0\0\0\0" + s, 4330)
        private += b"/%s %d RD " % (name.encode(), len(e)) + e + b" ND\n"
    private += b"end\nend\nreadonly put\nput\nmark currentfile closefile\n"
    for seed in range(256):
        section = encrypt(bytes([seed] * 4) + private, 55665)
        if not all(chr(b) in "0123456789abcdefABCDEF" for b in section[:1]):
            break
    return clear, section


def pfb(clear, section):
    out = b""
    for kind, payload in ((1, clear), (2, section)):
        out += bytes([0x80, kind]) + len(payload).to_bytes(4, "little") + payload
    return out + b"\x80\x03"


def cff_fonts():
    from fontTools.fontBuilder import FontBuilder
    from fontTools.misc.psCharStrings import T2CharString
    fonts = {}
    for name, with_subrs in (("simple", False), ("subrs-and-masks", True)):
        fb = FontBuilder(1000, isTTF=False)
        order = [".notdef", "A", "B", "uni0416"]
        fb.setupGlyphOrder(order)
        fb.setupCharacterMap({65: "A", 66: "B", 0x416: "uni0416"})
        box = [500, 0, 0, "rmoveto", 400, "hlineto", 500, "vlineto", -400, "hlineto", "endchar"]
        masked = [600, 0, 50, 400, 50, "hstemhm", 0, 60, 300, 60, "hintmask", b"\xf0", 0, 0, "rmoveto",
                  100, 200, 300, 400, 500, 600, "rrcurveto", 0, 100, 50, 20, 30, "vvcurveto",
                  10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 50, "flex", "endchar"]
        global_subrs = []
        if with_subrs:
            global_subrs = [T2CharString(program=[0, 0, "rmoveto", 100, "hlineto", 100, "vlineto", "return"])]
        charstrings = {".notdef": T2CharString(program=[300, "endchar"]),
                       "A": T2CharString(program=box),
                       "B": T2CharString(program=masked),
                       "uni0416": T2CharString(program=[400, -107, "callgsubr", "endchar"] if with_subrs
                                               else [400, "endchar"])}
        fb.setupCFF("KRSeed", {"FullName": "KR Seed"}, charstrings, {})
        if global_subrs:
            cff = fb.font["CFF "].cff
            for s in global_subrs:
                cff.GlobalSubrs.append(s)
            for c in charstrings.values():
                c.globalSubrs = cff.GlobalSubrs
        fb.setupHorizontalMetrics({n: (500, 0) for n in order})
        fb.setupHorizontalHeader(ascent=800, descent=-200)
        fb.setupNameTable({"familyName": "KR Seed", "styleName": "Regular"})
        fb.setupOS2()
        fb.setupPost()
        data = io.BytesIO()
        fb.save(data)
        fonts[name + ".otf"] = data.getvalue()
        from fontTools.ttLib import TTFont
        font = TTFont(io.BytesIO(data.getvalue()))
        fonts[name + ".cff"] = font.getTableData("CFF ")
    return fonts


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[3] / "fuzz" / "corpus"
    type1 = root / "Type1ReaderFuzz"
    type1.mkdir(parents=True, exist_ok=True)
    clear, section = type1_font()
    (type1 / "font.pfb").write_bytes(pfb(clear, section))
    (type1 / "binary-eexec.t1").write_bytes(clear + section)
    hexed = b"\n".join(section[i:i + 32].hex().encode() for i in range(0, len(section), 32))
    (type1 / "hex-eexec.pfa").write_bytes(clear + hexed + b"\n")
    cff = root / "CFFReaderFuzz"
    cff.mkdir(parents=True, exist_ok=True)
    for name, data in cff_fonts().items():
        (cff / name).write_bytes(data)


if __name__ == "__main__":
    main()
