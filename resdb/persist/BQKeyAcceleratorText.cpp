/*
 * Turns one line of accelerator text into key codes paired with a command and its parameters. The
 * line is split at its separating equals sign; the left side is read token by token into a key and
 * modifier flags, the right side into up to four integers. The two are then joined by adding the
 * modifier bits to the key. Tokens are views into the caller's line, so nothing here outlives the
 * call except the numbers appended to the output.
 */
#include "resdb/persist/BQKeyAcceleratorText.h"

#include "framework/text/KRNumberText.h"
#include "platform/AsciiCase.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The table's order decides between names that contain each other: "pageup" and "pagedown" stand
// before "up" and "down", or they would name the arrow keys 38 and 40.
struct sKeyName {
    const char* name;
    int32_t key;
};

// Matched as substrings of a token, in this order ("backspace" is "back", "escape" "esc").
constexpr sKeyName kKeyNames[] = {
    {"numlock", 144}, {"capslock", 20}, {"scrolllock", 145}, {"back", 8},      {"tab", 9},
    {"return", 13},   {"enter", 13},    {"pause", 19},       {"break", 3},     {"cancel", 3},
    {"esc", 27},      {"space", 32},    {"pageup", 33},      {"pagedown", 34}, {"end", 35},
    {"home", 36},     {"left", 37},     {"up", 38},          {"right", 39},    {"down", 40},
    {"printscreen", 44}, {"insert", 45}, {"delete", 46},     {"help", 47},
};

struct sPunctuation {
    const char* characters;
    int32_t key;
};

// A token beginning with one of the characters names the key.
constexpr sPunctuation kPunctuation[] = {
    {"`~", 192}, {"-_", 189}, {"=+", 187}, {"[{", 219}, {"]}", 221}, {"\\|", 220},
    {";:", 186}, {"'\"", 222}, {",<", 188}, {".>", 190}, {"/?", 191},
};
constexpr int32_t kSemicolonKey = 186;

constexpr int32_t kFunctionKeyBase = 111;  // f1 = 112
// Digits 0 to 9 of the numpad are 96 to 105, apart from 48 to 57 for the main row.
constexpr int32_t kNumpadDigitBase = 96;
constexpr int32_t kControlKey = 17;
constexpr int32_t kShiftKey = 16;
constexpr int32_t kAltKey = 18;

// The modifier combinations "all" defines, in the order they are added.
constexpr int32_t kAllModifiers[] = {0,
                                     kBQKeyControl,
                                     kBQKeyShift,
                                     kBQKeyControl | kBQKeyShift,
                                     kBQKeyAlt,
                                     kBQKeyControl | kBQKeyAlt,
                                     kBQKeyShift | kBQKeyAlt,
                                     kBQKeyControl | kBQKeyShift | kBQKeyAlt};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The views point into text, which must outlive them. Runs of blanks produce no empty tokens.
std::vector<std::string_view> Tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

// The whole token as a C integer of automatic base, cut to 32 bits; false when any of it
// is not part of the number.
bool ParseInteger(std::string_view token, int32_t& value) {
    // Copied because the C conversion functions need a terminated string, which a view does not
    // promise.
    const std::string text(token);
    char* end = nullptr;
    errno = 0;
    long long number = 0;
    if (text[0] == '-') {
        number = std::strtoll(text.c_str(), &end, 0);
    } else {
        number = static_cast<long long>(std::strtoull(text.c_str(), &end, 0));
    }
    if (end == text.c_str() || *end != '\0') return false;
    // Base 0 follows the C prefixes, so "010" is 8 and "0x10" is 16. The cut keeps the low 32
    // bits: "0xFFFFFFFF" becomes -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(number));
    return true;
}

bool AllDigits(std::string_view token) {
    for (char c : token)
        if (!IsDigit(c)) return false;
    return !token.empty();
}

// The key a numpad token's rest names.
std::optional<int32_t> NumpadKey(std::string_view rest) {
    rest = Trimmed(rest);
    if (rest.size() != 1) return std::nullopt;
    if (IsDigit(rest[0])) return kNumpadDigitBase + (rest[0] - '0');
    switch (rest[0]) {
        case '*': return 106;
        case '+': return 107;
        case '-': return 109;
        case '.': return 110;
        case '/': return 111;
        default: return std::nullopt;
    }
}

// The key a lower-cased token names.
std::optional<int32_t> KeyOfToken(const std::string& token) {
    // Must come before the all-digits test: a single digit names the key with that character, so
    // "5" is 53, while "13" further down is the key code 13 itself.
    if (token.size() == 1 && (platform::IsAsciiLetter(token[0]) || IsDigit(token[0])))
        return platform::UpperAscii(token[0]);
    if (token.rfind("0x", 0) == 0) return static_cast<int32_t>(KRHexToUint32(token.c_str()));
    if (AllDigits(token)) return static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(token.c_str(), nullptr, 10)));
    for (const sKeyName& name : kKeyNames)
        if (token.find(name.name) != std::string::npos) return name.key;
    // The key needs a spelled-out name because a line that starts with ";" is taken as a comment.
    if (token == "semicolon") return kSemicolonKey;
    // Only the first character counts here, so "numpad+" passes this test and reaches the numpad
    // case, where "+" is 107 instead of 187.
    for (const sPunctuation& punctuation : kPunctuation)
        if (std::string_view(punctuation.characters).find(token[0]) != std::string_view::npos) return punctuation.key;
    // "f12" gives 111 + 12 = 123. A lone "f" was already answered as a letter.
    if (token.size() >= 2 && token[0] == 'f' && IsDigit(token[1]))
        return static_cast<int32_t>(uint32_t(kFunctionKeyBase) + uint32_t(std::strtoull(token.c_str() + 1, nullptr, 10)));
    if (token.rfind("numpad", 0) == 0) return NumpadKey(std::string_view(token).substr(6));
    return std::nullopt;
}

// What the left side of a line has named so far. An empty key means that no token named one, which
// the caller resolves from the modifiers.
struct sKeyPart {
    std::optional<int32_t> key;
    bool control = false, shift = false, alt = false, released = false, all = false;
};

sKeyPart ReadKeyPart(std::string_view text) {
    sKeyPart part;
    for (std::string_view raw : Tokens(text)) {
        const std::string token = platform::FoldedAscii(Trimmed(raw));
        if (token.empty()) continue;
        // "up" and "down" are states only after a key has been named; before that they are the
        // arrow keys. So "a up" is the release of A, "up" alone is the arrow, and "up up" is the
        // arrow's release.
        if (token == "down" && part.key) {
            part.released = false;
        } else if (token == "up" && part.key) {
            part.released = true;
        } else if (token == "control") {
            part.control = true;
        } else if (token == "shift") {
            part.shift = true;
        } else if (token == "alt") {
            part.alt = true;
        } else if (token == "all") {
            part.all = true;
        } else if (const std::optional<int32_t> key = KeyOfToken(token)) {
            // A later key replaces an earlier one, and a token that names nothing is ignored
            // without dropping the key already found.
            part.key = key;
        }
    }
    return part;
}

sBQKeyAcceleratorEntry ReadValuePart(std::string_view text) {
    const size_t quote = text.find('"');
    // Text from the first quote on is not read for numbers, so digits inside a quoted text cannot
    // become parameters.
    if (quote != std::string_view::npos) text = text.substr(0, quote);
    int32_t numbers[4] = {0, 0, 0, 0};
    size_t count = 0;
    for (std::string_view token : Tokens(text)) {
        if (count == 4) break;
        // A token that is not a number is skipped without using up a slot: "0x10 save 5" gives
        // command 16 and first parameter 5. Slots never filled stay 0.
        if (ParseInteger(token, numbers[count])) ++count;
    }
    sBQKeyAcceleratorEntry entry;
    entry.command = numbers[0];
    for (int i = 0; i < 3; ++i) entry.parameters[i] = numbers[i + 1];
    return entry;
}

}  // namespace

// For "control s = 0x1234 5" the key is 83 (0x53) and control adds 0x20000, so the code is
// 0x20053, with command 0x1234 and parameters 5, 0, 0.
void BQParseKeyAcceleratorLine(std::string_view line, std::vector<sBQKeyAcceleratorBinding>& out) {
    line = Trimmed(line);
    if (line.size() < 2 || line[0] == ';' || line.rfind("//", 0) == 0) return;
    const size_t hexAt = line.find("0x");
    const size_t firstEquals = line.find('=');
    // The line needs a lower-case "0x" somewhere, so "s = 16" defines nothing although 16 alone
    // would parse as a number.
    if (hexAt == std::string_view::npos || firstEquals == std::string_view::npos) return;

    // "= = 0x10" names the key "=" itself: the second "=" separates.
    std::string_view keyText = line.substr(0, firstEquals);
    std::string_view valueText = line.substr(firstEquals + 1);
    const size_t secondEquals = line.find('=', firstEquals + 1);
    // A second "=" separates only when it stands before the first "0x"; a later one belongs to the
    // value part, where it is skipped as a non-number.
    if (secondEquals != std::string_view::npos && secondEquals < hexAt) {
        keyText = line.substr(0, secondEquals - 1);
        valueText = line.substr(secondEquals + 1);
    }

    sKeyPart part = ReadKeyPart(keyText);
    const sBQKeyAcceleratorEntry entry = ReadValuePart(valueText);
    // The first modifier in the order control, shift, alt becomes the key and its flag is cleared
    // so that it is not added twice. "control shift" is therefore key 17 with the shift bit,
    // 0x10011.
    if (!part.key) {
        // A modifier alone is the key itself.
        if (part.control) {
            part.key = kControlKey;
            part.control = false;
        } else if (part.shift) {
            part.key = kShiftKey;
            part.shift = false;
        } else if (part.alt) {
            part.key = kAltKey;
            part.alt = false;
        } else {
            return;
        }
    }
    // Codes are added as the 32-bit words they are stored in: a huge key wraps, it never
    // overflows.
    uint32_t code = uint32_t(*part.key);
    if (part.released) code += uint32_t(kBQKeyReleased);
    // Every combination is added here, so modifiers also named on the line make no difference. The
    // released bit is already in the code and applies to all eight.
    if (part.all) {
        for (int32_t modifiers : kAllModifiers) out.push_back({int32_t(code + uint32_t(modifiers)), entry});
        return;
    }
    if (part.control) code += uint32_t(kBQKeyControl);
    if (part.shift) code += uint32_t(kBQKeyShift);
    if (part.alt) code += uint32_t(kBQKeyAlt);
    out.push_back({int32_t(code), entry});
}
