#pragma once
#include "framework/readers/KRMarkupReader.h"
#include "framework/text/KRString.h"
#include "framework/types/KRRect.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <string>

// How property applications read an element's attribute list. Every reader takes the first
// attribute with the id whose value has the kind it needs; parenthesised and braced forms
// are read like the C scanf conversions "%d" and "%x", with each number range-checked.

// Resource types the keys of scripts name.
inline constexpr uint32_t kKRWinScriptImageType = 0x856ddbac;
inline constexpr uint32_t kKRWinScriptStringType = 0x2026960b;

// Reads numbers from text by a format of literal characters, blanks (skipping any blanks
// of the text) and the conversions "%d" (optional sign, decimal, 32-bit signed range) and
// "%x" (optional sign and "0x", hexadecimal, 32-bit range). Stops at the first mismatch, at
// a number out of range or after the format; answers how many numbers were read (the rest
// of values is left alone).
int32_t KRWinScriptScan(const char* text, const char* format, int32_t* values, int32_t capacity);

// The characters of a text value; false for any other kind of value.
bool KRWinScriptVariantText(const cIKRVariant* value, cKRString& out);

bool KRWinScriptHas(const tKRMarkupAttributeList& attributes, uint32_t id);
bool KRWinScriptReadNumber(const tKRMarkupAttributeList& attributes, uint32_t id, uint32_t& out);
// The value is a text.
const cIKRVariant* KRWinScriptFindText(const tKRMarkupAttributeList& attributes, uint32_t id);
bool KRWinScriptReadText(const tKRMarkupAttributeList& attributes, uint32_t id, cKRString& out);

// The first number value of each id first .. first + count - 1 (count <= 32), in one walk
// of the list, as KRWinScriptReadNumber reads each: bit i of the answer tells whether
// numbers[i] was read. For properties read together, such as the flags of a table.
uint32_t KRWinScriptReadNumbers(const tKRMarkupAttributeList& attributes, uint32_t first, uint32_t count,
                                uint32_t* numbers);
// The first text value of each id first .. first + count - 1 (count <= 32), in one walk, as
// KRWinScriptFindText finds each (null where there is none).
void KRWinScriptFindTexts(const tKRMarkupAttributeList& attributes, uint32_t first, uint32_t count,
                          const cIKRVariant** texts);

// A text value's characters with a zero byte after them, for the readers that need one:
// held in the object itself when short, as script values mostly are, so that reading one
// takes nothing from the heap.
class cKRWinScriptText {
public:
    cKRWinScriptText() = default;
    cKRWinScriptText(const cKRWinScriptText&) = delete;
    cKRWinScriptText& operator=(const cKRWinScriptText&) = delete;

    // False (and empty) for a value that is absent or not a text.
    bool Assign(const cIKRVariant* value);
    // The first text attribute with the id, as KRWinScriptReadText finds it.
    bool Read(const tKRMarkupAttributeList& attributes, uint32_t id) {
        return Assign(KRWinScriptFindText(attributes, id));
    }
    const char* CStr() const { return mText; }
    uint32_t Length() const { return mLength; }

private:
    static constexpr uint32_t kInlineChars = 119;

    char mInline[kInlineChars + 1] = {};
    std::string mLong;
    const char* mText = mInline;
    uint32_t mLength = 0;
};

struct sKRWinScriptColor {
    uint8_t red = 0, green = 0, blue = 0;
};
// "(%d,%d,%d)", each number kept as its low byte; all three must be read.
bool KRWinScriptReadColor(const tKRMarkupAttributeList& attributes, uint32_t id, sKRWinScriptColor& out);
// "(%d,%d)"; both must be read.
bool KRWinScriptReadPair(const tKRMarkupAttributeList& attributes, uint32_t id, int32_t& x, int32_t& y);
// "(%d,%d,%d,%d)" as {left, top, right, bottom}; all four must be read.
bool KRWinScriptReadRect(const tKRMarkupAttributeList& attributes, uint32_t id, cKRRect& out);
// The base window's area, "( %d, %d, %d, %d)": present as a text is enough, numbers that
// cannot be read stay 0.
bool KRWinScriptReadArea(const tKRMarkupAttributeList& attributes, uint32_t id, cKRRect& out);
// "{%x,%x}": group and instance of an image (or, for string keys, a string) resource.
bool KRWinScriptReadImageKey(const tKRMarkupAttributeList& attributes, uint32_t id, cKRResKey& out);
bool KRWinScriptReadStringKey(const tKRMarkupAttributeList& attributes, uint32_t id, cKRResKey& out);
// "{%x,%x,%x}": type, group and instance.
bool KRWinScriptReadFullImageKey(const tKRMarkupAttributeList& attributes, uint32_t id, cKRResKey& out);

// (property id, bit) pairs applied to a bit word: a property present as a number sets the
// bit when it is 1 and clears it otherwise.
struct sKRWinScriptFlagBit {
    uint32_t property;
    uint32_t bit;
};
uint32_t KRWinScriptApplyFlagTable(const tKRMarkupAttributeList& attributes, const sKRWinScriptFlagBit* table,
                                   uint32_t count, uint32_t bits);

// A typed value "id,type,value": the id in C notation (decimal, "0x" hexadecimal, leading 0
// octal) that must fit in 32 bits and not be 0, a type name compared exactly, and the rest
// converted to that type. False when the entry is void.
bool KRWinScriptParseTypedValue(const char* text, uint32_t& id, cKRVariant& value);
