/*
 * Turns one line of text into a font in three steps: NQReadFontStyle parses the line into a plain
 * style record, the font system creates a font from its face, size and style bits, and
 * NQApplyFontStyle sets the rest on that font. Parsing is strict about the face and the size,
 * where an error refuses the whole definition, and lenient about attributes, where an unreadable
 * item is logged and its default stays. Zero or one, depending on the setting, stands for "not
 * given", and such settings are not passed to the font.
 */
#include "console/NQFontStyle.h"

#include "buffers2d/KRGraphic4App.h"
#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRFieldSplit.h"
#include "framework/text/KRNumberText.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kLogGroup = "NQFontStyle";
// Face, size, up to twelve attribute items (two colours add four commas) and the id.
constexpr uint32_t kMaxFields = 24;
constexpr uint32_t kMaxColorParts = 3;
constexpr uint32_t kMaxColorPart = 255;
// Digits of an integer whose value is checked against its bounds without overflow.
constexpr size_t kMaxIntegerDigits = 9;

void Ignore(std::string_view item, const char* why) {
    // The length goes with the text because a view need not end in a zero.
    cBQDebugMessage(8, "NQFontStyle", __LINE__)
        .Log(kLogGroup, 3, "font style item \"%.*s\" ignored: %s", int(item.size()), item.data(), why);
}

// Optional blanks, an optional sign, then at most kMaxIntegerDigits decimal digits; what
// follows the digits is not read (as the C library's conversion). False when there are no
// digits or too many.
bool ReadInteger(std::string_view text, int64_t& out) {
    // " -12px" gives -12, while "1234567890" is refused for its tenth digit. out is written only
    // on success.
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    size_t digits = 0;
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (++digits > kMaxIntegerDigits) return false;
        value = value * 10 + (text[at++] - '0');
    }
    if (digits == 0) return false;
    out = negative ? -value : value;
    return true;
}

bool ReadFloat(std::string_view text, float& out) {
    // The limit comes before the copy, which is needed because the conversion takes a terminated
    // string. On failure out keeps its value, so the style's default remains.
    if (text.size() > sNQFontStyle::kMaxNumberChars) return false;
    double value = KRStrToDouble(std::string(text).c_str());
    if (!std::isfinite(value) || std::fabs(value) > 1.0e6) return false;
    out = float(value);
    return true;
}

// "r,g,b" in decimal, missing parts 0.
bool ReadColor(std::string_view text, uint8_t (&rgb)[3]) {
    // Collected here first, so that a bad later part leaves the caller's colour untouched.
    uint8_t parts[kMaxColorParts] = {0, 0, 0};
    size_t start = 0;
    // start may equal the size: after the comma of "255," an empty last piece is read as 0.
    // "255,,7" gives 255, 0, 7, and a fourth part is not looked at.
    for (uint32_t part = 0; part < kMaxColorParts && start <= text.size(); ++part) {
        size_t comma = text.find(',', start);
        std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                   : comma - start);
        int64_t value = 0;
        if (!piece.empty() && (!ReadInteger(piece, value) || value < 0 || value > kMaxColorPart)) return false;
        parts[part] = uint8_t(value);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    std::memcpy(rgb, parts, sizeof(parts));
    return true;
}

bool ReadSpacing(std::string_view text, int32_t& out) {
    int64_t value = 0;
    if (!ReadInteger(text, value) || value < -sNQFontStyle::kMaxSpacing || value > sNQFontStyle::kMaxSpacing)
        return false;
    out = int32_t(value);
    return true;
}

// Applies one item to the style. Items add up: style bits are combined, and for the other settings
// a later item replaces an earlier one.
void ReadAttribute(std::string_view item, sNQFontStyle& style) {
    // An item starting with "=" is all key.
    size_t equals = item.find('=');
    if (equals == 0) equals = std::string_view::npos;
    // Only the key is put in lower case; the value is compared as written, so "AA=bg" selects a
    // mode and "aa=BG" does not.
    std::string key(item.substr(0, equals));
    for (char& c : key) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string_view value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);

    struct StyleBit {
        const char* key;
        uint32_t bit;
    };
    static constexpr StyleBit kStyleBits[] = {
        {"bold", kKRFontStyleBold},          {"italic", kKRFontStyleItalic},
        {"under", kKRFontStyleUnderline},    {"underline", kKRFontStyleUnderline},
        {"strike", kKRFontStyleStrikeOut},   {"strikethrough", kKRFontStyleStrikeOut},
        {"shadow", sNQFontStyle::kStyleShadow},
    };
    // The value is not consulted for these keys, so "bold=0" also sets bold.
    for (const StyleBit& entry : kStyleBits) {
        if (key == entry.key) {
            style.style |= entry.bit;
            return;
        }
    }
    if (key == "private") {
        style.shared = false;
    } else if (key == "aa") {
        // Any other value leaves the mode as it was.
        if (value == "none") style.antialias = 1;
        else if (value == "color") style.antialias = 2;
        else if (value == "bg" || value == "background") style.antialias = 3;
    } else if (key == "color" || key == "bgcolor") {
        bool text = key == "color";
        // Returns before the flag is set, so an unreadable colour still counts as not given.
        if (!ReadColor(value, text ? style.color : style.background))
            return Ignore(item, "a colour is up to three decimal numbers 0-255");
        (text ? style.hasColor : style.hasBackground) = true;
    } else if (key == "gamma" || key == "sharpness" || key == "xscale" || key == "yscale") {
        float* targets[] = {&style.gamma, &style.sharpness, &style.xScale, &style.yScale};
        // The indices have to follow the order of targets; a new key needs a place in both and in
        // the condition above.
        float* target = targets[key == "gamma" ? 0 : key == "sharpness" ? 1 : key == "xscale" ? 2 : 3];
        if (!ReadFloat(value, *target)) Ignore(item, "not a number within bounds");
    } else if (key == "linespacing" || key == "charspacing") {
        if (!ReadSpacing(value, key == "linespacing" ? style.lineSpacing : style.charSpacing))
            Ignore(item, "spacing is a whole number from -1000 to 1000");
    } else {
        Ignore(item, "unknown key");
    }
}

// Returns false so that a caller can store the reason and leave in a single statement.
bool Refuse(cKRString* reason, const std::string& why) {
    if (reason) reason->AssignCString(why.c_str());
    return false;
}

}  // namespace

bool NQReadFontStyle(const char* begin, const char* end, sNQFontStyle& out, cKRString* reason) {
    // Resets the style first, so nothing of an earlier definition remains. After a refusal it may
    // already hold the face.
    out = sNQFontStyle();
    if (!begin || end < begin) return Refuse(reason, "no definition");
    cKRString fields[kMaxFields];
    // Goes in as the room in fields and comes back as the number of fields found.
    uint32_t count = kMaxFields;
    if (!KRSplitFields(begin, uint32_t(end - begin), ',', fields, count))
        return Refuse(reason, "more than " + std::to_string(kMaxFields) + " fields");
    if (count < 2 || fields[0].Length() == 0) return Refuse(reason, "no face and size");
    out.face = fields[0];

    std::string_view size(fields[1].Data(), fields[1].Length());
    // Checking for digits and length first keeps std::stoull from throwing on text that is no
    // number or is too large; it also rules out signs and blanks.
    if (size.empty() || size.size() > kMaxIntegerDigits || size.find_first_not_of("0123456789") != size.npos)
        return Refuse(reason, "size \"" + std::string(size) + "\" is not a decimal number of at most " +
                                  std::to_string(kMaxIntegerDigits) + " digits");
    uint64_t value = std::stoull(std::string(size));
    if (value == 0 || value > sNQFontStyle::kMaxSize)
        return Refuse(reason, "size " + std::string(size) + " is not within 1-" + std::to_string(sNQFontStyle::kMaxSize));
    out.size = uint32_t(value);

    // The attributes run from the third field to the one before the id.
    std::string attributes;
    // A colour's commas split it across fields, so these are joined again.
    // "Arial,12,bold|color=255,0,0,1f" has six fields: 2 to 4 become "bold|color=255,0,0" and the
    // last is the id. Three fields mean attributes without an id. A colour with commas therefore
    // needs the id after it: in "Arial,12,color=255,0,0" the final 0 is taken as the id.
    uint32_t lastAttribute = count >= 4 ? count - 2 : count - 1;
    for (uint32_t field = 2; field <= lastAttribute && field < count; ++field) {
        if (field > 2) attributes += ',';
        attributes.append(fields[field].Data(), fields[field].Length());
    }
    if (count >= 4) out.id = KRHexToUint32(fields[count - 1].CStr());

    if (!attributes.empty()) {
        cKRString items[sNQFontStyle::kMaxAttributes];
        uint32_t itemCount = sNQFontStyle::kMaxAttributes;
        if (!KRSplitFields(attributes.data(), uint32_t(attributes.size()), '|', items, itemCount))
            Ignore(attributes, "more than 12 items: the first 12 are read");
        for (uint32_t i = 0; i < itemCount; ++i) ReadAttribute(std::string_view(items[i].Data(), items[i].Length()), out);
    }
    return true;
}

void NQApplyFontStyle(cIKRFont* font, const sNQFontStyle& style, nKRGraphic4::cIApp* graphics) {
    if (!font) return;
    if (style.antialias != 0) font->SetRenderMode(style.antialias);
    if (graphics) {
        auto pack = [graphics](const uint8_t (&rgb)[3]) { return graphics->PackScreenColor(rgb[0], rgb[1], rgb[2]); };
        // When only one of the two colours is given, the other is passed as 0; kOwnBackground is
        // used only when neither is.
        if (style.hasColor || style.hasBackground)
            font->SetColors(style.hasColor ? pack(style.color) : 0, style.hasBackground ? pack(style.background) : 0);
        else
            font->SetColors(graphics->PackScreenColor(0, 0, 0), sNQFontStyle::kOwnBackground);
    }
    if (style.gamma != 0.0f) font->SetGamma(style.gamma);
    if (style.sharpness != 0.0f) font->SetContrast(style.sharpness);
    // Both scales go in one call, so an unset one is passed as 1. The spacings below work the same
    // way with 0, the character spacing first.
    if (style.xScale != 1.0f || style.yScale != 1.0f) font->SetScale(style.xScale, style.yScale);
    if (style.lineSpacing != 0 || style.charSpacing != 0) font->SetSpacing(style.charSpacing, style.lineSpacing);
}

cIKRFont* NQParseFontStyle(const char* begin, const char* end, uint32_t& styleId) {
    cIKRFontSystem* fonts = KRGetFontSystem();
    if (!fonts) return nullptr;
    sNQFontStyle style;
    cKRString reason;
    if (!NQReadFontStyle(begin, end, style, &reason)) {
        // A null or reversed range is logged as empty text, which keeps the printed length from
        // being negative.
        const int shown = begin && end > begin ? int(end - begin) : 0;
        cBQDebugMessage(8, "NQFontStyle", __LINE__)
            .Log(kLogGroup, 2, "font style \"%.*s\" refused: %s", shown, shown ? begin : "", reason.CStr());
        return nullptr;
    }
    // Set before the font is created, so the caller has the id even if that fails; a refused
    // definition leaves it unchanged.
    styleId = style.id;
    cIKRFont* font = fonts->CreateFont(style.face.CStr(), 0, style.size, style.style, style.shared);
    if (!font) {
        cBQDebugMessage(8, "NQFontStyle", __LINE__)
            .Log(kLogGroup, 2, "no font of face \"%s\" at size %u", style.face.CStr(), style.size);
        return nullptr;
    }
    if (KRGetWinRegistry()) NQApplyFontStyle(font, style, KRGetGraphicsSystem());
    return font;
}
