/*
 * Holds one constant table of character and glyph-name pairs and offers two views of it.
 * KRGlyphNamePairs hands out the raw table, repeats included, for code that goes through it
 * itself; KRGlyphNameOf answers for a single character from a map built out of the same table on
 * its first call. Both views read the same array, so a pair added there reaches both without
 * further work. For the lookup, position matters only where a character occurs more than once: the
 * earlier pair decides the answer, so a new alias belongs after the preferred name.
 */
#include "fonts/KRGlyphNameTable.h"

#include <map>

namespace {

// The names are those of the standard PostScript glyph list for the characters the
// program's texts use; a few characters are listed twice, and the first name counts.
constexpr cKRGlyphNamePair kPairs[] = {
    {0x0020, "space"}, {0x0021, "exclam"}, {0x0022, "quotedbl"}, {0x0023, "numbersign"}, {0x0024, "dollar"},
    {0x0025, "percent"}, {0x0026, "ampersand"}, {0x2019, "quoteright"}, {0x0028, "parenleft"},
    {0x0029, "parenright"}, {0x002A, "asterisk"}, {0x002B, "plus"}, {0x002C, "comma"}, {0x002D, "hyphen"},
    {0x002E, "period"}, {0x002F, "slash"}, {0x0030, "zero"}, {0x0031, "one"}, {0x0032, "two"},
    {0x0033, "three"}, {0x0034, "four"}, {0x0035, "five"}, {0x0036, "six"}, {0x0037, "seven"},
    {0x0038, "eight"}, {0x0039, "nine"}, {0x003A, "colon"}, {0x003B, "semicolon"}, {0x003C, "less"},
    {0x003D, "equal"}, {0x003E, "greater"}, {0x003F, "question"}, {0x0040, "at"}, {0x0041, "A"},
    {0x0042, "B"}, {0x0043, "C"}, {0x0044, "D"}, {0x0045, "E"}, {0x0046, "F"}, {0x0047, "G"}, {0x0048, "H"},
    {0x0049, "I"}, {0x004A, "J"}, {0x004B, "K"}, {0x004C, "L"}, {0x004D, "M"}, {0x004E, "N"}, {0x004F, "O"},
    {0x0050, "P"}, {0x0051, "Q"}, {0x0052, "R"}, {0x0053, "S"}, {0x0054, "T"}, {0x0055, "U"}, {0x0056, "V"},
    {0x0057, "W"}, {0x0058, "X"}, {0x0059, "Y"}, {0x005A, "Z"}, {0x005B, "bracketleft"},
    {0x005C, "backslash"}, {0x005D, "bracketright"}, {0x005E, "asciicircum"}, {0x005F, "underscore"},
    {0x0061, "a"}, {0x0062, "b"}, {0x0063, "c"}, {0x0064, "d"}, {0x0065, "e"}, {0x0066, "f"}, {0x0067, "g"},
    {0x0068, "h"}, {0x0069, "i"}, {0x006A, "j"}, {0x006B, "k"}, {0x006C, "l"}, {0x006D, "m"}, {0x006E, "n"},
    {0x006F, "o"}, {0x0070, "p"}, {0x0071, "q"}, {0x0072, "r"}, {0x0073, "s"}, {0x0074, "t"}, {0x0075, "u"},
    {0x0076, "v"}, {0x0077, "w"}, {0x0078, "x"}, {0x0079, "y"}, {0x007A, "z"}, {0x011C, "Gcircumflex"},
    {0x011D, "gcircumflex"}, {0x0124, "Hcircumflex"}, {0x0125, "hcircumflex"}, {0x0174, "Wcircumflex"},
    {0x0175, "wcircumflex"}, {0x0176, "Ycircumflex"}, {0x0177, "ycircumflex"}, {0x007B, "braceleft"},
    {0x007C, "bar"}, {0x007D, "braceright"}, {0xFB01, "fi"}, {0xFB02, "fl"}, {0x00A3, "sterling"},
    {0x00A2, "cent"}, {0x0192, "florin"}, {0x2030, "perthousand"}, {0x2044, "fraction"},
    {0x00B7, "periodcentered"}, {0x2018, "quoteleft"}, {0x201C, "quotedblleft"}, {0x201D, "quotedblright"},
    {0x201A, "quotesinglbase"}, {0x201E, "quotedblbase"}, {0x2020, "dagger"}, {0x2021, "daggerdbl"},
    {0x00A7, "section"}, {0x2013, "endash"}, {0x00C5, "Aring"}, {0x00C6, "AE"}, {0x00D8, "Oslash"},
    {0x0152, "OE"}, {0x00E5, "aring"}, {0x00E6, "ae"}, {0x00F8, "oslash"}, {0x0153, "oe"},
    {0x00DF, "germandbls"}, {0x0131, "dotlessi"}, {0x2039, "guilsinglleft"}, {0x203A, "guilsinglright"},
    {0x00AB, "guillemotleft"}, {0x00BB, "guillemotright"}, {0x00BF, "questiondown"}, {0x00A1, "exclamdown"},
    {0x00B4, "acute"}, {0x0060, "grave"}, {0x02C6, "circumflex"}, {0x00A8, "dieresis"}, {0x02DC, "tilde"},
    {0x02C7, "caron"}, {0x00B8, "cedilla"}, {0x00AF, "macron"}, {0x02D8, "breve"}, {0x02DA, "ring"},
    {0x00C7, "Ccedilla"}, {0x00E7, "ccedilla"}, {0x00BC, "onequarter"}, {0x00BD, "onehalf"},
    {0x00BE, "threequarters"}, {0x00B9, "onesuperior"}, {0x00B2, "twosuperior"}, {0x00B3, "threesuperior"},
    {0x00D0, "Eth"}, {0x0141, "Lslash"}, {0x0104, "Aogonek"}, {0x0118, "Eogonek"}, {0x0111, "dcroat"},
    {0x0142, "lslash"}, {0x013D, "Lcaron"}, {0x0105, "aogonek"}, {0x0119, "eogonek"}, {0x02D9, "dotaccent"},
    {0x02DD, "hungarumlaut"}, {0x02DB, "ogonek"}, {0x0144, "nacute"}, {0x0143, "Nacute"}, {0x00F1, "ntilde"},
    {0x00D1, "Ntilde"}, {0x0148, "ncaron"}, {0x0147, "Ncaron"}, {0x00F3, "oacute"}, {0x00D3, "Oacute"},
    {0x014E, "Obreve"}, {0x014F, "obreve"}, {0x00F2, "ograve"}, {0x00D2, "Ograve"}, {0x00F4, "ocircumflex"},
    {0x00D4, "Ocircumflex"}, {0x00F6, "odieresis"}, {0x00D6, "Odieresis"}, {0x00F5, "otilde"},
    {0x00D5, "Otilde"}, {0x00FA, "uacute"}, {0x00DA, "Uacute"}, {0x016C, "Ubreve"}, {0x016D, "ubreve"},
    {0x00F9, "ugrave"}, {0x00D9, "Ugrave"}, {0x00FB, "ucircumflex"}, {0x00DB, "Ucircumflex"},
    {0x00FC, "udieresis"}, {0x00DC, "Udieresis"}, {0x0326, "commaaccent"}, {0x016E, "Uring"},
    {0x016F, "uring"}, {0x00FF, "ydieresis"}, {0x0178, "Ydieresis"}, {0x00FD, "yacute"}, {0x00DD, "Yacute"},
    {0x013E, "lcaron"}, {0x00CF, "Idieresis"}, {0x00EF, "idieresis"}, {0x00CE, "Icircumflex"},
    {0x00EE, "icircumflex"}, {0x00CC, "Igrave"}, {0x00EC, "igrave"}, {0x00CD, "Iacute"}, {0x00ED, "iacute"},
    {0x011A, "Ecaron"}, {0x011B, "ecaron"}, {0x00CB, "Edieresis"}, {0x00EB, "edieresis"},
    {0x00CA, "Ecircumflex"}, {0x00EA, "ecircumflex"}, {0x00C8, "Egrave"}, {0x00E8, "egrave"},
    {0x00C9, "Eacute"}, {0x00E9, "eacute"}, {0x00C3, "Atilde"}, {0x00E3, "atilde"}, {0x00C4, "Adieresis"},
    {0x00E4, "adieresis"}, {0x00C2, "Acircumflex"}, {0x00E2, "acircumflex"}, {0x00C0, "Agrave"},
    {0x00E0, "agrave"}, {0x00C1, "Aacute"}, {0x00E1, "aacute"}, {0x00BA, "ordmasculine"},
    {0x00AA, "ordfeminine"}, {0x0027, "quotesingle"}, {0x2014, "emdash"}, {0x2026, "ellipsis"},
    {0x00DE, "Thorn"}, {0x00FE, "thorn"}, {0x00F0, "eth"}, {0x00A5, "yen"}, {0x00A6, "brokenbar"},
    {0x00A4, "currency"}, {0x00B6, "paragraph"}, {0x2212, "minus"}, {0x00D7, "multiply"}, {0x00F7, "divide"},
    {0x00B1, "plusminus"}, {0x2261, "equivalence"}, {0x2260, "notequal"}, {0x2248, "approxequal"},
    {0x2265, "greaterequal"}, {0x2264, "lessequal"}, {0x2193, "arrowdown"}, {0x2190, "arrowleft"},
    {0x2192, "arrowright"}, {0x2191, "arrowup"}, {0x2194, "arrowboth"}, {0x2208, "element"},
    {0x2229, "intersection"}, {0x222A, "union"}, {0x222B, "integral"}, {0x2320, "integraltp"},
    {0x2321, "integralbt"}, {0x221A, "radical"}, {0x221E, "infinity"}, {0x00AC, "logicalnot"},
    {0x0391, "Alpha"}, {0x0392, "Beta"}, {0x0393, "Gamma"}, {0x2206, "increment"}, {0x0395, "Epsilon"},
    {0x0396, "Zeta"}, {0x0397, "Eta"}, {0x0398, "Theta"}, {0x0399, "Iota"}, {0x039A, "Kappa"},
    {0x039B, "Lambda"}, {0x039C, "Mu"}, {0x039D, "Nu"}, {0x039E, "Xi"}, {0x039F, "Omicron"}, {0x03A0, "Pi"},
    {0x03A1, "Rho"}, {0x03A3, "Sigma"}, {0x03A4, "Tau"}, {0x03A5, "Upsilon"}, {0x03A6, "Phi"},
    {0x03A7, "Chi"}, {0x03A8, "Psi"}, {0x2126, "Omega"}, {0x03B1, "alpha"}, {0x03B2, "beta"},
    {0x03B3, "gamma"}, {0x03B4, "delta"}, {0x03B6, "zeta"}, {0x03B7, "eta"}, {0x03B8, "theta"},
    {0x03B9, "iota"}, {0x03BA, "kappa"}, {0x03BB, "lambda"}, {0x00B5, "mu"}, {0x03BD, "nu"}, {0x03BE, "xi"},
    {0x03BF, "omicron"}, {0x03C0, "pi"}, {0x03C1, "rho"}, {0x03C3, "sigma"}, {0x03C2, "sigma1"},
    {0x03C4, "tau"}, {0x03C5, "upsilon"}, {0x03C6, "phi"}, {0x03C7, "chi"}, {0x03C8, "psi"},
    {0x03C9, "omega"}, {0x22C5, "dotmath"}, {0x2122, "trademark"}, {0x2032, "minute"}, {0x2033, "second"},
    {0x00B0, "degree"}, {0x2022, "bullet"}, {0x2665, "heart"}, {0x2663, "club"}, {0x2666, "diamond"},
    {0x2660, "spade"}, {0x2592, "graybox"}, {0x0165, "tcaron"}, {0x017A, "zacute"}, {0x0179, "Zacute"},
    {0x017E, "zcaron"}, {0x017D, "Zcaron"}, {0x017C, "zdotaccent"}, {0x017B, "Zdotaccent"},
    {0x0103, "abreve"}, {0x0102, "Abreve"}, {0x0107, "cacute"}, {0x0106, "Cacute"}, {0x0108, "Ccircumflex"},
    {0x0109, "ccircumflex"}, {0x010D, "ccaron"}, {0x010C, "Ccaron"}, {0x010F, "dcaron"}, {0x010E, "Dcaron"},
    {0x0115, "ebreve"}, {0x0114, "Ebreve"}, {0x011F, "gbreve"}, {0x011E, "Gbreve"}, {0x0130, "Idotaccent"},
    {0x013A, "lacute"}, {0x0139, "Lacute"}, {0x0151, "ohungarumlaut"}, {0x0150, "Ohungarumlaut"},
    {0x0155, "racute"}, {0x0154, "Racute"}, {0x0159, "rcaron"}, {0x0158, "Rcaron"}, {0x015B, "sacute"},
    {0x015A, "Sacute"}, {0x0161, "scaron"}, {0x0160, "Scaron"}, {0x015C, "Scircumflex"},
    {0x015D, "scircumflex"}, {0x0219, "scommaaccent"}, {0x0218, "Scommaaccent"}, {0x0164, "Tcaron"},
    {0x021B, "tcommaaccent"}, {0x021A, "Tcommaaccent"}, {0x0171, "uhungarumlaut"}, {0x0170, "Uhungarumlaut"},
    {0x221D, "proportional"}, {0x0110, "Dcroat"}, {0x203E, "radicalex"}, {0x220B, "suchthat"},
    {0x2295, "circleplus"}, {0x2297, "circlemultiply"}, {0x015F, "scedilla"}, {0x015E, "Scedilla"},
    {0x0163, "tcommaaccent"}, {0x0162, "Tcommaaccent"}, {0x20A3, "franc"}, {0x20AC, "Euro"},
    {0x007E, "asciitilde"}, {0x2245, "congruent"}, {0x2283, "propersuperset"}, {0x2287, "reflexsuperset"},
    {0x2282, "propersubset"}, {0x2286, "reflexsubset"}, {0x2284, "notsubset"}, {0x21D3, "arrowdbldown"},
    {0x21D0, "arrowdblleft"}, {0x21D2, "arrowdblright"}, {0x21D1, "arrowdblup"}, {0x21D4, "arrowdblboth"},
    {0x22A5, "perpendicular"}, {0x2209, "notelement"}, {0x2227, "logicaland"}, {0x2228, "logicalor"},
    {0x2220, "angle"}, {0x2234, "therefore"}, {0x2205, "emptyset"}, {0x2202, "partialdiff"},
    {0xEFDD, "integralex"}, {0x2135, "aleph"}, {0x2200, "universal"}, {0x2203, "existential"},
    {0x2217, "asteriskmath"}, {0x232A, "angleright"}, {0x2329, "angleleft"}, {0x03D1, "theta1"},
    {0x03D6, "omega1"}, {0x03D5, "phi1"}, {0xEFEC, "epsilon"}, {0x2207, "gradient"}, {0x00A9, "copyright"},
    {0x00AE, "registered"}, {0x2118, "weierstrass"}, {0xEFE3, "bracelefttp"}, {0xEFE2, "braceleftmid"},
    {0xEFE1, "braceleftbt"}, {0x2223, "braceex"}, {0xEFE0, "bracerighttp"}, {0xEFDF, "bracerightmid"},
    {0xEFDE, "bracerightbt"}, {0x220F, "product"}, {0x2211, "summation"}, {0x00B7, "middot"},
    {0x0394, "Delta"}, {0x25CA, "lozenge"}, {0x03A5, "Upsilon1"}, {0xEFE8, "arrowhorizex"}, {0xF000, "apple"},
    {0xEFDA, "copyrightserif"}, {0xEFDB, "registerserif"}, {0xEFD9, "trademarkserif"},
    {0xEFD7, "copyrightsans"}, {0xEFD8, "registersans"}, {0xEFD6, "trademarksans"}, {0x2111, "Ifraktur"},
    {0x211C, "Rfraktur"}, {0x223C, "similar"}, {0x21B5, "carriagereturn"}, {0x00AD, "softhyphen"},
    {0x0167, "tbar"}, {0x0166, "Tbar"}, {0x0169, "utilde"}, {0x0168, "Utilde"}, {0x0128, "Itilde"},
    {0x0129, "itilde"}, {0x0138, "kra"}, {0x014A, "Eng"}, {0x014B, "eng"}, {0x0172, "Uogonek"},
    {0x0173, "uogonek"}, {0x0113, "emacron"}, {0x0112, "Emacron"}, {0x0122, "Gcommaaccent"},
    {0x0120, "Gdotaccent"}, {0x0121, "gdotaccent"}, {0x012C, "Ibreve"}, {0x012D, "ibreve"},
    {0x012B, "imacron"}, {0x012A, "Imacron"}, {0x012F, "iogonek"}, {0x012E, "Iogonek"},
    {0x0134, "Jcircumflex"}, {0x0135, "jcircumflex"}, {0x0137, "kcommaaccent"}, {0x0136, "Kcommaaccent"},
    {0x013C, "lcommaaccent"}, {0x013B, "Lcommaaccent"}, {0x0146, "ncommaaccent"}, {0x0145, "Ncommaaccent"},
    {0x0157, "rcommaaccent"}, {0x0156, "Rcommaaccent"}, {0x016B, "umacron"}, {0x016A, "Umacron"},
    {0x0101, "amacron"}, {0x0100, "Amacron"}, {0x0117, "edotaccent"}, {0x0116, "Edotaccent"},
    {0x014D, "omacron"}, {0x014C, "Omacron"}, {0x0123, "gcommaaccent"},
};

}  // namespace

// The span views the constant array itself, so nothing is copied or allocated and it stays valid
// for the whole run. The pairs are not sorted by character: 0x2019 stands between 0x0026 and
// 0x0028, so a binary search over them would miss entries. Going from name to character, a caller
// has to settle repeats too: tcommaaccent stands at 0x021B and again at 0x0163, and a search from
// the front meets 0x021B first. Some names differ by case alone, as Eth at 0x00D0 and eth at
// 0x00F0, so compare them with case, and by text rather than by pointer.
std::span<const cKRGlyphNamePair> KRGlyphNamePairs() { return kPairs; }

// Looks the character up in a map from code to first listed name. The parameter has 16 bits, so a
// caller with wider codes must check the range first: 0x10041 would be narrowed to 0x0041 and come
// back as "A". Only the exact code matches, with no folding of look-alikes: 0x2126 gives Omega,
// while the Greek capital at 0x03A9 is not listed and gives null; likewise 0x00B5 gives mu but
// 0x03BC gives null. The returned text is a string literal, so it stays valid after the call and
// must not be freed.
const char* KRGlyphNameOf(uint16_t character) {
    // Filled on first use; the font library runs on the main thread only, and a static
    // local is initialised once in any case.
    static const std::map<uint16_t, const char*> names = [] {
        // The key is the code and the value is the pointer already in the table, so the map holds
        // no copy of the text. Its source is a constexpr array, which is ready before any dynamic
        // initialisation, so a call made while other globals are still being set up finds the full
        // table too.
        std::map<uint16_t, const char*> m;
        // emplace leaves an existing key alone, which is what makes the order of the table count.
        // 0x00B7 comes first as periodcentered and later as middot: the second emplace does
        // nothing, and the lookup keeps giving periodcentered. 0x03A5 likewise stays Upsilon and
        // does not become Upsilon1. Assigning through m[...] would turn this round and let the
        // last name win. The aliases dropped here remain visible through KRGlyphNamePairs.
        for (const cKRGlyphNamePair& pair : kPairs) m.emplace(pair.character, pair.name);  // first name wins
        // The finished map becomes the static object by move or in place, without copying its
        // nodes. From then on it is const, so later calls only read it.
        return m;
    }();
    // A miss must leave the map as it is, which find guarantees. The cost is a tree search,
    // logarithmic in the number of distinct characters, where a scan of the pairs would be linear.
    const auto found = names.find(character);
    // Null is an ordinary answer, so callers must test for it before using the name as a string.
    // Control codes such as 0x000A give null, and so does the no-break space 0x00A0, although the
    // plain space 0x0020 has a name.
    return found == names.end() ? nullptr : found->second;
}
