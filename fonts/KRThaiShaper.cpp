/*
 * Rewrites Thai text so that marks stacked on one consonant do not collide, by swapping characters
 * for private-use forms. KRThaiShape first splits SARA AM when there is one, then walks the text
 * once, choosing a shift for each character from its class, its predecessor and its successor, and
 * fetching the form from a small table. The class numbers come from the framework's line breaking
 * code. Splitting must come first, since the NIKHAHIT it produces is itself a mark that may need
 * shifting.
 */
#include "fonts/KRThaiShaper.h"

#include "framework/text/KRLineBreak.h"

#include <algorithm>

namespace {

constexpr char16_t kSaraAm = 0x0E33;
constexpr char16_t kNikhahit = 0x0E4D;
constexpr char16_t kSaraAa = 0x0E32;
constexpr char16_t kYoYing = 0x0E0D;
constexpr char16_t kThanthakhat = 0x0E4C;

// Thai character classes of the framework.
constexpr int32_t kClassToneMark = 9;
constexpr int32_t kClassFirstBelowVowel = 6;
constexpr int32_t kClassLastBelowVowel = 8;

struct FormRow {
    char16_t character;
    char16_t forms[3];  // shifted left, shifted down, shifted down and left; 0 none
};

// A zero means the face has no such form: U+0E48 shifted down and left gives U+F705, while U+0E31
// has just a left form.
constexpr FormRow kForms[] = {
    {0x0E0D, {0xF70F, 0, 0}},           {0x0E31, {0xF710, 0, 0}},           {0x0E34, {0xF701, 0, 0}},
    {0x0E35, {0xF702, 0, 0}},           {0x0E36, {0xF703, 0, 0}},           {0x0E37, {0xF704, 0, 0}},
    {0x0E47, {0xF712, 0, 0}},           {0x0E48, {0xF713, 0xF70A, 0xF705}}, {0x0E49, {0xF714, 0xF70B, 0xF706}},
    {0x0E4A, {0xF715, 0xF70C, 0xF707}}, {0x0E4B, {0xF716, 0xF70D, 0xF708}}, {0x0E4C, {0xF717, 0xF70E, 0xF709}},
    {0x0E4D, {0xF711, 0, 0}},
};

bool IsShaped(char16_t c) {
    return c == kYoYing || c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E37) || (c >= 0x0E47 && c <= 0x0E4D);
}

// Consonants whose tall stroke pushes marks above them to the left.
bool IsTallConsonant(char16_t c) { return c == 0x0E1B || c == 0x0E1D || c == 0x0E1F || c == 0x0E2C; }

bool IsBelowVowel(int32_t cls) { return cls >= kClassFirstBelowVowel && cls <= kClassLastBelowVowel; }

bool IsAboveMark(int32_t cls) { return (cls >= 9 && cls <= 11) || (cls >= 13 && cls <= 15); }

// Splits every SARA AM into NIKHAHIT and SARA AA; NIKHAHIT goes before a tone mark that
// precedes it.
void SplitSaraAm(std::u16string& text, std::vector<int32_t>* sourceMap) {
    // The map grows in step with the text, so both get the same insertions. For U+0E19 U+0E49
    // U+0E33 the result is U+0E19 U+0E4D U+0E49 U+0E32 with the map 0, 2, 1, 2, 3: indices need
    // not ascend.
    std::u16string out;
    std::vector<int32_t> map;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != kSaraAm) {
            out.push_back(c);
            map.push_back(int32_t(i));
            continue;
        }
        if (!out.empty() && KRThaiClass(out.back()) == kClassToneMark) {
            out.insert(out.end() - 1, kNikhahit);
            map.insert(map.end() - 1, int32_t(i));
        } else {
            out.push_back(kNikhahit);
            map.push_back(int32_t(i));
        }
        out.push_back(kSaraAa);
        map.push_back(int32_t(i));
    }
    // Must be taken before the text is replaced, as it is the source length.
    map.push_back(int32_t(text.size()));
    text = std::move(out);
    if (sourceMap) *sourceMap = std::move(map);
}

}  // namespace

bool KRThaiNeedsShaping(const char16_t* text, uint32_t count) {
    // Every character shaping touches lies in the Thai block: one mask test passes the rest.
    return std::any_of(text, text + count,
                       [](char16_t c) { return (c & 0xFF80) == 0x0E00 && (c == kSaraAm || IsShaped(c)); });
}

char16_t KRThaiPresentationForm(char16_t character, int32_t shift) {
    if (shift < 1 || shift > 3) return character;
    for (const FormRow& row : kForms)
        if (row.character == character) return row.forms[shift - 1] ? row.forms[shift - 1] : character;
    return character;
}

void KRThaiShape(std::u16string& text, std::vector<int32_t>* sourceMap) {
    if (text.find(kSaraAm) != std::u16string::npos) SplitSaraAm(text, sourceMap);
    // Each character is judged by its original predecessor, not by the form that
    // predecessor was given.
    char16_t previous = 0;
    int32_t previousShift = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const int32_t cls = KRThaiClass(c);
        const int32_t nextClass = i + 1 < text.size() ? KRThaiClass(text[i + 1]) : 0;
        const int32_t previousClass = KRThaiClass(previous);
        int32_t shift = 0;
        if (c == kYoYing && IsBelowVowel(nextClass)) {
            text[i] = KRThaiPresentationForm(c, 1);
        } else if ((cls == 6 || cls == 7) && IsTallConsonant(previous)) {
            shift = 1;
        } else if (IsAboveMark(cls)) {
            if (previousShift == 1 || IsTallConsonant(previous)) shift = 1;
            // Adding 2 turns no shift into "down" and a left shift into "down and left", matching
            // the columns of the form table. A predecessor of class 10 or more keeps the mark at
            // its height.
            if ((cls == kClassToneMark || c == kThanthakhat) && previousClass < 10) shift += 2;
            if (shift) text[i] = KRThaiPresentationForm(c, shift);
        }
        previous = c;
        previousShift = shift;
    }
}
