/*
 * Translates between PostScript glyph names, character codes and CFF standard string numbers. The
 * constant arrays are combined into one Tables object on first use, and the public functions only
 * read it afterwards. Number to name is an array access after a range check, while name to number
 * goes through a hash map. A missing name is reported as kNoEncodingCode and a missing number as
 * null.
 */
#include "fonts/scaler/PostScriptNames.h"

#include <string_view>
#include <unordered_map>

namespace nKRScaler {

namespace {

// Codes 32..126 share their names in both encodings except 39 and 96.
constexpr const char* kAscii[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright", "parenleft",
    "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
    "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a",
    "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde"};

// The upper half of StandardEncoding has gaps, so its names are listed with their codes instead of
// by position.
struct CodeName {
    int32_t code;
    const char* name;
};

// Codes absent here, such as 176 and 181, stay null in the finished table. The number of entries
// matters beyond this encoding: these 54 and the 95 ASCII names together fill string numbers 1 to
// 149, so adding or removing one would shift the numbers that follow.
constexpr CodeName kStandardHigh[] = {
    {161, "exclamdown"},     {162, "cent"},           {163, "sterling"},      {164, "fraction"},
    {165, "yen"},            {166, "florin"},         {167, "section"},       {168, "currency"},
    {169, "quotesingle"},    {170, "quotedblleft"},   {171, "guillemotleft"}, {172, "guilsinglleft"},
    {173, "guilsinglright"}, {174, "fi"},             {175, "fl"},            {177, "endash"},
    {178, "dagger"},         {179, "daggerdbl"},      {180, "periodcentered"}, {182, "paragraph"},
    {183, "bullet"},         {184, "quotesinglbase"}, {185, "quotedblbase"},  {186, "quotedblright"},
    {187, "guillemotright"}, {188, "ellipsis"},       {189, "perthousand"},   {191, "questiondown"},
    {193, "grave"},          {194, "acute"},          {195, "circumflex"},    {196, "tilde"},
    {197, "macron"},         {198, "breve"},          {199, "dotaccent"},     {200, "dieresis"},
    {202, "ring"},           {203, "cedilla"},        {205, "hungarumlaut"},  {206, "ogonek"},
    {207, "caron"},          {208, "emdash"},         {225, "AE"},            {227, "ordfeminine"},
    {232, "Lslash"},         {233, "Oslash"},         {234, "OE"},            {235, "ordmasculine"},
    {241, "ae"},             {245, "dotlessi"},       {248, "lslash"},        {249, "oslash"},
    {250, "oe"},             {251, "germandbls"},
};

// ISO 8859-1 names of codes 160..255 (null where the glyph has a name of another code).
constexpr const char* kLatin1High[96] = {
    "nbspace", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis",
    "copyright", "ordfeminine", "guillemotleft", "logicalnot", nullptr, "registered", "macron", "degree",
    "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla",
    "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute",
    "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve",
    "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex",
    "Udieresis", "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis",
    "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex",
    "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash",
    "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};

// Standard strings after the first 150 (SIDs 150..390); SIDs 1..149 are the
// StandardEncoding names in code order.
constexpr const char* kStandardStringsHigh[] = {
    "onesuperior", "logicalnot", "mu", "trademark", "Eth", "onehalf", "plusminus", "Thorn", "onequarter",
    "divide", "brokenbar", "degree", "thorn", "threequarters", "twosuperior", "registered", "minus", "eth",
    "multiply", "threesuperior", "copyright", "Aacute", "Acircumflex", "Adieresis", "Agrave", "Aring", "Atilde",
    "Ccedilla", "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave",
    "Ntilde", "Oacute", "Ocircumflex", "Odieresis", "Ograve", "Otilde", "Scaron", "Uacute", "Ucircumflex",
    "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron", "aacute", "acircumflex", "adieresis", "agrave",
    "aring", "atilde", "ccedilla", "eacute", "ecircumflex", "edieresis", "egrave", "iacute", "icircumflex",
    "idieresis", "igrave", "ntilde", "oacute", "ocircumflex", "odieresis", "ograve", "otilde", "scaron", "uacute",
    "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis", "zcaron", "exclamsmall", "Hungarumlautsmall",
    "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall", "parenleftsuperior",
    "parenrightsuperior", "twodotenleader", "onedotenleader", "zerooldstyle", "oneoldstyle", "twooldstyle",
    "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle", "eightoldstyle",
    "nineoldstyle", "commasuperior", "threequartersemdash", "periodsuperior", "questionsmall", "asuperior",
    "bsuperior", "centsuperior", "dsuperior", "esuperior", "isuperior", "lsuperior", "msuperior", "nsuperior",
    "osuperior", "rsuperior", "ssuperior", "tsuperior", "ff", "ffi", "ffl", "parenleftinferior",
    "parenrightinferior", "Circumflexsmall", "hyphensuperior", "Gravesmall", "Asmall", "Bsmall", "Csmall",
    "Dsmall", "Esmall", "Fsmall", "Gsmall", "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall", "Nsmall",
    "Osmall", "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall", "Wsmall", "Xsmall", "Ysmall",
    "Zsmall", "colonmonetary", "onefitted", "rupiah", "Tildesmall", "exclamdownsmall", "centoldstyle",
    "Lslashsmall", "Scaronsmall", "Zcaronsmall", "Dieresissmall", "Brevesmall", "Caronsmall", "Dotaccentsmall",
    "Macronsmall", "figuredash", "hypheninferior", "Ogoneksmall", "Ringsmall", "Cedillasmall",
    "questiondownsmall", "oneeighth", "threeeighths", "fiveeighths", "seveneighths", "onethird", "twothirds",
    "zerosuperior", "foursuperior", "fivesuperior", "sixsuperior", "sevensuperior", "eightsuperior",
    "ninesuperior", "zeroinferior", "oneinferior", "twoinferior", "threeinferior", "fourinferior",
    "fiveinferior", "sixinferior", "seveninferior", "eightinferior", "nineinferior", "centinferior",
    "dollarinferior", "periodinferior", "commainferior", "Agravesmall", "Aacutesmall", "Acircumflexsmall",
    "Atildesmall", "Adieresissmall", "Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall", "Eacutesmall",
    "Ecircumflexsmall", "Edieresissmall", "Igravesmall", "Iacutesmall", "Icircumflexsmall", "Idieresissmall",
    "Ethsmall", "Ntildesmall", "Ogravesmall", "Oacutesmall", "Ocircumflexsmall", "Otildesmall",
    "Odieresissmall", "OEsmall", "Oslashsmall", "Ugravesmall", "Uacutesmall", "Ucircumflexsmall",
    "Udieresissmall", "Yacutesmall", "Thornsmall", "Ydieresissmall", "001.000", "001.001", "001.002", "001.003",
    "Black", "Bold", "Book", "Light", "Medium", "Regular", "Roman", "Semibold"};
// Ties the length of the list to kStandardStringCount, so a dropped or extra string stops the
// build. It checks the count alone; two swapped names would pass and exchange their string
// numbers.
static_assert(150 + sizeof(kStandardStringsHigh) / sizeof(kStandardStringsHigh[0]) == kStandardStringCount);

// Holds both directions of every lookup. The arrays start out null, which marks a code without a
// name.
struct Tables {
    const char* standard[256] = {};
    const char* strings[kStandardStringCount] = {};
    // The keys are views of string literals, which live as long as the program, so no name is
    // copied.
    std::unordered_map<std::string_view, int32_t> standardCode, isoCode, sid;

    // The order of the steps matters: standard must be complete before strings is numbered from
    // it, and strings before sid is filled.
    Tables() {
        // The array starts at the space character, so code 65 reads entry 33, which is A.
        for (int32_t c = 32; c < 127; ++c) standard[c] = kAscii[c - 32];
        for (const CodeName& e : kStandardHigh) standard[e.code] = e.name;
        int32_t s = 0;
        strings[s++] = ".notdef";
        // Walking the codes upwards and skipping the gaps numbers the names: space becomes 1,
        // asciitilde 95, exclamdown 96 and germandbls 149. The next free number is then 150, where
        // the following list begins.
        for (int32_t c = 0; c < 256; ++c)
            if (standard[c]) strings[s++] = standard[c];
        for (const char* name : kStandardStringsHigh) strings[s++] = name;
        // Codes without a name are skipped, since a string view cannot be built from a null
        // pointer.
        for (int32_t c = 0; c < 256; ++c)
            if (standard[c]) standardCode.emplace(standard[c], c);
        // The two codes where the encodings differ are replaced here: 39 is quotesingle and 96 is
        // grave, whereas StandardEncoding has quoteright and quoteleft there. Those two names
        // therefore have no ISO code.
        for (int32_t c = 32; c < 127; ++c)
            isoCode.emplace(c == 39 ? "quotesingle" : c == 96 ? "grave" : kAscii[c - 32], c);
        // The null entry is code 173; hyphen is found at 45 instead. Codes 127 to 159 get no names
        // at all.
        for (int32_t c = 160; c < 256; ++c)
            if (kLatin1High[c - 160]) isoCode.emplace(kLatin1High[c - 160], c);
        // Includes .notdef as number 0, so 0 is a valid result and must not be read as a failed
        // lookup.
        for (int32_t i = 0; i < kStandardStringCount; ++i) sid.emplace(strings[i], i);
    }
};

// The local static is constructed on the first call, and the language runs that construction once
// even if several threads arrive together. Later calls return the same constant object.
const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

// The name is taken by length and needs no terminator, so it can point into a larger buffer. The
// length must not be negative, as the cast would turn it into a huge size. Matching is exact,
// including case: AE and ae are different names.
int32_t Find(const std::unordered_map<std::string_view, int32_t>& map, const char* name, int32_t length) {
    const auto it = map.find(std::string_view(name, size_t(length)));
    return it == map.end() ? kNoEncodingCode : it->second;
}

}  // namespace

// Null covers both a code outside 0..255 and one the encoding leaves empty: 176 gives null, 177
// gives endash.
const char* StandardEncodingName(int32_t code) { return code >= 0 && code < 256 ? GetTables().standard[code] : nullptr; }

int32_t StandardEncodingCode(const char* name, int32_t length) { return Find(GetTables().standardCode, name, length); }

// Results can differ from StandardEncodingCode for the same name: quotesingle is 39 here and 169
// there.
int32_t IsoLatin1Code(const char* name, int32_t length) { return Find(GetTables().isoCode, name, length); }

// In CFF, string numbers from kStandardStringCount upwards refer to the font's own strings, so
// null for those means the name has to come from the font.
const char* CffStandardString(int32_t sid) {
    return sid >= 0 && sid < kStandardStringCount ? GetTables().strings[sid] : nullptr;
}

// Returns a string number, not a character code: A is 34 here but 65 in StandardEncoding. A name
// outside the standard strings gives kNoEncodingCode, the same value the code lookups use.
int32_t CffStandardSid(const char* name, int32_t length) { return Find(GetTables().sid, name, length); }

}  // namespace nKRScaler
