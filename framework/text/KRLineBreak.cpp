/*
 * Finds where UTF-16 text may break into lines and how many units form one cell. KRWordLength
 * walks forward with the previous unit's properties in sBreakState, and BreaksBefore weighs them
 * against the next unit using the character classes and two bitmaps. For Thai, KRThaiClass feeds
 * the pair rules, while the cell functions use the mark ranges. KRNextClusterLength and
 * KRPrevClusterLength decode UTF-8 first, read UTF-16 directly and leave other encodings to
 * KRCharByteLength and KRPrevCharByteLength. The bitmaps and the class table are built on first
 * use.
 */
#include "framework/text/KRLineBreak.h"

#include "framework/text/KRTextEncoding.h"

#include <algorithm>
#include <array>
#include <bitset>

namespace {

// A set of 16-bit units as a bitmap: built once, read without a lock afterwards.
class cUnitSet {
public:
    // Setting a bit twice changes nothing, so the lists may overlap or repeat a unit: 0x3001 is in
    // four of the no-start lists.
    template <size_t N>
    void Add(const char16_t (&units)[N]) {
        for (char16_t unit : units) mBits.set(unit);
    }
    bool Has(char16_t unit) const { return mBits.test(unit); }

private:
    std::bitset<0x10000> mBits;
};

constexpr char16_t kNoStartList1[] = {
    0x00B0, 0x2019, 0x201D, 0x2030, 0x2032, 0x2033, 0x2103, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D,
    0x300F, 0x3011, 0x3015, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E,
    0x309B, 0x309C, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7,
    0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A,
    0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF67, 0xFF68, 0xFF69, 0xFF6A, 0xFF6B,
    0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0};
constexpr char16_t kNoStartList2[] = {0x3001, 0x3002, 0x00B7, 0x02C9, 0x02C7, 0x00A8, 0x3003, 0x3005, 0x2016,
                                      0x2026, 0x2019, 0x201D, 0x3015, 0x3009, 0x300B, 0x300D, 0x300F, 0x3017,
                                      0x3011, 0x2236, 0xFF01, 0xFF02, 0xFF07, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A,
                                      0xFF1B, 0xFF1F, 0xFF3D, 0xFF40, 0xFF5C, 0x2015};
constexpr char16_t kNoStartList3[] = {
    0xFE4B, 0xFE34, 0xFE6B, 0xFE5F, 0xFE69, 0x222B, 0xFE6A, 0xFE3F, 0xFE3D, 0x039B, 0x2566, 0x252C, 0x2565,
    0xFE60, 0x203B, 0x2606, 0xFE35, 0x25CB, 0x25CF, 0xFE36, 0x02CD, 0xFE62, 0x2640, 0x2642, 0x2295, 0x00B1,
    0x253C, 0x256A, 0x256C, 0x256A, 0x256B, 0xFE31, 0xFE33, 0x2502, 0x2551, 0x2595, 0x2191, 0xFE59, 0xFE5A,
    0x2225, 0xFE37, 0xFE5B, 0xFE38, 0xFE5C, 0x201D, 0x301D, 0x3003, 0xFE54, 0x3124, 0xFE50, 0x3001, 0xFE51,
    0x311D, 0xFE64, 0x3008, 0x2266, 0x2190, 0x2220, 0x300A, 0xFE3D, 0xFE3F, 0x2196, 0x25E3, 0x25E4, 0x0394,
    0x250C, 0x256D, 0x2554, 0x2552, 0x2553, 0x256D, 0x221F, 0x2199, 0x2514, 0x2570, 0x255A, 0x2558, 0x2559,
    0x2570, 0x3002, 0xFE52, 0x2027, 0x00B7, 0x3121, 0x00F7, 0x2252, 0x2235, 0x2234, 0x2299, 0x2026, 0x2025,
    0xFE65, 0x3009, 0x2267, 0x2192, 0x300B, 0xFE3E, 0x2518, 0x256F, 0x255D, 0x255B, 0x255C, 0x2198, 0x2197,
    0xFE40, 0x22BF, 0x2524, 0x2561, 0x2563, 0x2561, 0x2562, 0x25E2, 0x25E5, 0xFE56};
constexpr char16_t kNoStartList4[] = {0x3001, 0x3002, 0x00B7, 0x2025, 0x2026, 0x00A8, 0x3003, 0x2019,
                                      0x201D, 0x3015, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0xFF09,
                                      0xFF3D, 0xFF5D, 0xBCA0, 0xC2A4, 0xC774, 0xD2B8, 0xD3F0};
constexpr char16_t kNoStartList5[] = {0x0021, 0x0025, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D};
// The sizes count repeated entries too, such as 0x256A twice in list 3. Adding or removing a unit
// needs the matching number changed here, or the build stops.
static_assert(std::size(kNoStartList1) == 73 && std::size(kNoStartList2) == 33 && std::size(kNoStartList3) == 114 &&
              std::size(kNoStartList4) == 23 && std::size(kNoStartList5) == 10);

constexpr char16_t kNoEndList1[] = {0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014,
                                    0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFF62, 0xFFE1, 0xFFE5};
constexpr char16_t kNoEndList2[] = {0x2018, 0x201C, 0x3014, 0x3008, 0x300A, 0x300C,
                                    0x300E, 0x3016, 0x3010, 0xFF08, 0xFF3A};
constexpr char16_t kNoEndList3[] = {0xFE5B, 0xFE5D, 0x2018, 0x201C, 0x301D, 0x2035};
constexpr char16_t kNoEndList4[] = {0x2018, 0x201C, 0x3014, 0x3008, 0x300A, 0x300C,
                                    0x300E, 0x3010, 0xFF08, 0xFF3B, 0xFF5B};
constexpr char16_t kNoEndList5[] = {0x0024, 0x0028, 0x005B, 0x005C, 0x007B, 0x00A3, 0x00A5};
static_assert(std::size(kNoEndList1) == 15 && std::size(kNoEndList2) == 11 && std::size(kNoEndList3) == 6 &&
              std::size(kNoEndList4) == 11 && std::size(kNoEndList5) == 7);

const cUnitSet& NoStartSet() {
    static const cUnitSet set = [] {
        cUnitSet s;
        s.Add(kNoStartList1);
        s.Add(kNoStartList2);
        s.Add(kNoStartList3);
        s.Add(kNoStartList4);
        s.Add(kNoStartList5);
        return s;
    }();
    return set;
}

const cUnitSet& NoEndSet() {
    static const cUnitSet set = [] {
        cUnitSet s;
        s.Add(kNoEndList1);
        s.Add(kNoEndList2);
        s.Add(kNoEndList3);
        s.Add(kNoEndList4);
        s.Add(kNoEndList5);
        return s;
    }();
    return set;
}

bool InRange(char16_t unit, char16_t first, char16_t last) { return unit >= first && unit <= last; }

// Not one of the units KRIsThaiMark accepts, so the cell and pair rules have to test for it
// separately.
constexpr char16_t kThaiSaraAm = 0x0E33;
constexpr char16_t kThaiMaiYamok = 0x0E46;  // the repetition mark; a line may break after it
constexpr uint32_t kUTF16 = kKREncodingUTF16;
constexpr uint32_t kLastAsciiUnit = 0x7F;

// Thai classes by offset from U+0E00 (0 where the unit has none).
const std::array<uint8_t, 0x80>& ThaiClassTable() {
    static const std::array<uint8_t, 0x80> table = [] {
        std::array<uint8_t, 0x80> t{};
        // The ranges do not overlap, so the order of the calls below does not matter. Both ends
        // must lie in U+0E00-U+0E7F, because the offset indexes the 128 entries unchecked.
        auto set = [&t](char16_t first, char16_t last, uint8_t value) {
            for (char16_t u = first; u <= last; ++u) t[u - 0x0E00] = value;
        };
        set(0x0E01, 0x0E23, 1);
        set(0x0E25, 0x0E25, 1);
        set(0x0E27, 0x0E2E, 1);
        set(0x0E40, 0x0E44, 2);
        set(0x0E30, 0x0E30, 3);
        set(0x0E32, 0x0E33, 3);
        set(0x0E45, 0x0E45, 4);
        set(0x0E24, 0x0E24, 5);
        set(0x0E26, 0x0E26, 5);
        set(0x0E38, 0x0E38, 6);
        set(0x0E39, 0x0E39, 7);
        set(0x0E3A, 0x0E3A, 8);
        set(0x0E48, 0x0E4B, 9);
        set(0x0E4C, 0x0E4D, 10);
        set(0x0E47, 0x0E47, 11);
        set(0x0E4E, 0x0E4E, 12);
        set(0x0E34, 0x0E34, 13);
        set(0x0E31, 0x0E31, 14);
        set(0x0E36, 0x0E36, 14);
        set(0x0E35, 0x0E35, 15);
        set(0x0E37, 0x0E37, 15);
        set(0x0E50, 0x0E59, 16);
        for (char16_t u : {0x0E2F, 0x0E3F, 0x0E46, 0x0E4F, 0x0E5A, 0x0E5B}) t[u - 0x0E00] = 17;
        return t;
    }();
    return table;
}

// Hangul lies inside the CJK range but is taken out here, so Korean text breaks at its spaces and
// not between any two syllables.
bool IsIdeographic(char16_t unit) { return KRIsCJKChar(unit) && !KRIsHangulChar(unit); }

// The properties of the previous unit that decide whether a line may break after it.
struct sBreakState {
    char16_t unit;
    bool canEnd, lineBreak, breakSpace, ideographic;
    explicit sBreakState(char16_t u)
        : unit(u), canEnd(KRCanEndLine(u)), lineBreak(KRIsLineBreakChar(u)), breakSpace(KRIsBreakSpace(u)),
          ideographic(IsIdeographic(u)) {}
};

// Order matters: the repetition mark and the line-break units settle the answer before the
// no-start and no-end sets are asked. After that both sets must allow the break, and it takes an
// ideograph on either side, or a break space followed by something else. A run of blanks therefore
// stays with the word before it.
bool BreaksBefore(const sBreakState& previous, char16_t c) {
    if (previous.unit == kThaiMaiYamok) return true;
    if (previous.lineBreak || KRIsLineBreakChar(c)) return true;
    if (KRCanStartLine(c) && previous.canEnd)
        return previous.ideographic || IsIdeographic(c) || (previous.breakSpace && !KRIsBreakSpace(c));
    return false;
}

}  // namespace

bool KRIsCJKChar(char16_t u) {
    return InRange(u, 0x2E80, 0xE000) || InRange(u, 0xF900, 0xFAFF) || InRange(u, 0xFE30, 0xFE4F) ||
           InRange(u, 0xFF10, 0xFFEE);
}

bool KRIsHangulChar(char16_t u) { return InRange(u, 0x3130, 0x318F) || InRange(u, 0xAC00, 0xD7A3); }

bool KRIsThaiChar(char16_t u) { return InRange(u, 0x0E00, 0x0E7F); }

bool KRIsLineBreakChar(char16_t u) { return u == 0x000A || u == 0x000D || u == 0x0085 || u == 0x2028 || u == 0x2029; }

bool KRIsBreakSpace(char16_t u) {
    if (u <= 0x0020) return u != 0x000A && u != 0x000D;
    // U+2011, the non-breaking hyphen, falls in the gap between 0x2010 below and 0x2012 here, and
    // U+00A0 is not listed either, so neither opens a break.
    if (InRange(u, 0x2002, 0x200B) || InRange(u, 0x2012, 0x2015)) return true;
    switch (u) {
        case 0x0082: case 0x002D: case 0x2010: case 0x203E: case 0x3000: case 0x301C:
        case 0xFE31: case 0xFE32: case 0xFE58:
            return true;
        default:
            return false;
    }
}

bool KRIsThaiMark(char16_t u) { return u == 0x0E31 || InRange(u, 0x0E34, 0x0E3A) || InRange(u, 0x0E47, 0x0E4E); }

bool KRCanStartLine(char16_t u) { return !NoStartSet().Has(u); }

bool KRCanEndLine(char16_t u) { return !NoEndSet().Has(u); }

int32_t KRThaiClass(char16_t u) { return KRIsThaiChar(u) ? ThaiClassTable()[u - 0x0E00] : 0; }

// The class of c picks the rule and the class of previous picks the answer; next matters only for
// class 9. In 0x0E19 0x0E49 0x0E33 the middle unit has class 9 after class 1 with 0x0E33 next,
// which gives 2; 0x0E33 after class 9 then gives 4.
int32_t KRThaiPairRule(char16_t c, char16_t previous, char16_t next) {
    const int32_t prevClass = KRThaiClass(previous);
    const bool afterUpperVowel = prevClass >= 13 && prevClass <= 15;
    switch (KRThaiClass(c)) {
        case 6: case 7: case 8:
            return prevClass == 1 ? 5 : 0;
        case 9:
            if (afterUpperVowel) return 2;
            if (prevClass == 1) return next == kThaiSaraAm ? 2 : 3;
            return (prevClass == 6 || prevClass == 7) ? 3 : 0;
        case 10: case 11:
            if (prevClass == 1 || prevClass == 6 || prevClass == 7) return 3;
            return afterUpperVowel ? 2 : 0;
        case 12: case 13: case 14: case 15:
            return prevClass == 1 ? 3 : 0;
        default:
            // Class 3 has no case of its own, so 0x0E33 arrives here and gets 4 only after class 1
            // or 9. The other units that reach the default, non-Thai ones included, return 4.
            if (c == kThaiSaraAm) return (prevClass == 1 || prevClass == 9) ? 4 : 0;
            return 4;
    }
}

// The first unit is taken as the base without a check; KRNextClusterLength tests it for Thai
// beforehand. Up to two marks and then 0x0E33 may follow: 0x0E19 0x0E49 0x0E33 gives 3, and a
// third mark would start the next cell.
uint32_t KRThaiClusterLength(const char16_t* text, uint32_t count) {
    if (count <= 1) return count;
    if (text[1] == kThaiSaraAm) return 2;
    if (!KRIsThaiMark(text[1])) return 1;
    if (count == 2) return 2;
    if (text[2] == kThaiSaraAm) return 3;
    if (!KRIsThaiMark(text[2])) return 2;
    return (count > 3 && text[3] == kThaiSaraAm) ? 4 : 3;
}

uint32_t KRWordLength(const char16_t* text, uint32_t count) {
    if (count == 0) return 0;
    sBreakState previous(text[0]);
    // The first unit is taken untested, so a caller looping over the text moves on. For "ab cd"
    // the result is 3: no break comes before the blank, one comes before c.
    uint32_t taken = 1;
    for (; taken < count; ++taken) {
        const char16_t c = text[taken];
        if (BreaksBefore(previous, c)) break;
        previous = sBreakState(c);
    }
    return taken;
}

// available counts bytes for UTF-8 and 16-bit units for UTF-16, and the result is in the same
// measure.
uint32_t KRNextClusterLength(const void* text, uint32_t available, int32_t encoding) {
    if (available == 0) return 0;
    if (encoding == kKREncodingUTF8) {
        const auto* bytes = static_cast<const uint8_t*>(text);
        if (bytes[0] <= kLastAsciiUnit) return 1;
        char16_t units[3];
        uint32_t decoded = 0, offset = 0;
        while (decoded < 3 && offset < available) {
            // length goes in as the bytes left and comes back as the bytes used; 0 means nothing
            // was decoded, and the loop stops with the units it has.
            uint32_t length = available - offset;
            units[decoded] = KRDecodeChar(bytes + offset, length, kKREncodingUTF8);
            if (length == 0) break;
            offset += length;
            ++decoded;
        }
        // The cell is measured in decoded units and has to be turned back into bytes: a Thai
        // letter with one mark is 2 units but 6 bytes.
        if (decoded > 0 && KRIsThaiChar(units[0]))
            return KRCharsToBytes(text, KRThaiClusterLength(units, decoded), kKREncodingUTF8);
        return KRCharByteLength(text, available, encoding);
    }
    if (uint32_t(encoding) == kUTF16) {
        const auto* units = static_cast<const char16_t*>(text);
        return KRIsThaiChar(units[0]) ? KRThaiClusterLength(units, available) : 1;
    }
    return KRCharByteLength(text, available, encoding);
}

// end points just past the text, so reads use negative offsets; the zero test must come first, or
// bytes[-1] would lie before the text.
uint32_t KRPrevClusterLength(const void* end, uint32_t available, int32_t encoding) {
    if (available == 0) return 0;
    if (encoding == kKREncodingUTF8) {
        const auto* bytes = static_cast<const uint8_t*>(end);
        if (bytes[-1] <= kLastAsciiUnit) return 1;
        uint32_t stepped = 0;
        while (stepped < available) {
            uint32_t length = available - stepped;
            const char16_t unit = KRDecodePrevChar(bytes - stepped, length, kKREncodingUTF8);
            // When the bytes before do not decode, the step comes from KRPrevCharByteLength; if
            // that is 0 too, the loop ends instead of spinning in place, and the result is raised
            // to 1 so that the caller still moves back.
            if (length == 0) length = KRPrevCharByteLength(bytes - stepped, available - stepped, encoding);
            if (length == 0) break;
            stepped += length;
            if (!KRIsThaiMark(unit)) break;
        }
        return std::max<uint32_t>(stepped, 1);
    }
    if (uint32_t(encoding) == kUTF16) {
        const auto* units = static_cast<const char16_t*>(end);
        if (units[-1] <= kLastAsciiUnit) return 1;
        uint32_t stepped = 0;
        while (stepped < available) {
            // stepped is unsigned, so the subtraction is done in 64 bits: with stepped at 1 the
            // index is -2, where 32-bit unsigned arithmetic would wrap to 4294967294.
            const char16_t unit = units[-1 - int64_t(stepped)];
            ++stepped;
            // The unit that ends the walk is the base and is already counted: a consonant with two
            // marks gives 3.
            if (!KRIsThaiMark(unit)) break;
        }
        return stepped;
    }
    return KRPrevCharByteLength(end, available, encoding);
}
