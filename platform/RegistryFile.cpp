/*
 * Reads and writes the text form of a registry hive and holds the look-up rules for its keys and
 * values. Loading runs from file to text to lines; each line goes to the parser for a key, a value
 * or an option, which share one context with the current key. Broken lines are reported and
 * skipped, so one of them does not cost the rest of the file. Formatting is the reverse and writes
 * escapes that the reader turns back into the same units. Saving goes through a temporary file
 * that is renamed over the old one.
 */
#include "platform/RegistryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

constexpr std::string_view kFirstLine = "WINE REGISTRY Version 2";
constexpr size_t kMaxSkippedReports = 100;
// A hex line is broken once it has grown past this many characters.
constexpr size_t kHexLineWidth = 76;

// Folds ASCII letters only; any other unit compares exactly.
char16_t FoldUnit(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

bool EqualsFolded(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldUnit(a[i]) != FoldUnit(b[i])) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Also takes off a carriage return, so files with CRLF line ends parse alike.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// One UTF-8 sequence as UTF-16 units; a byte that starts no valid sequence stands for
// itself (as in Latin-1), so no input is ever lost.
size_t DecodeUtf8(std::string_view s, size_t i, std::u16string& out) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    uint32_t cp = 0;
    size_t length = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards would lie beyond U+10FFFF, so
    // these count as invalid.
    if (b0 >= 0xC2 && b0 <= 0xDF) { cp = b0 & 0x1F; length = 2; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { cp = b0 & 0x0F; length = 3; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { cp = b0 & 0x07; length = 4; }
    // This length test must come before the loop, which reads the following bytes without checking
    // bounds itself.
    bool valid = length != 0 && i + length <= s.size();
    for (size_t k = 1; valid && k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) valid = false;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, surrogates and values out of range. E0 80 80, for example, decodes
    // to 0, which is below 0x800.
    if (valid && ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                  (cp >= 0xD800 && cp <= 0xDFFF)))
        valid = false;
    if (!valid) {
        // Only one byte is used up, so decoding resumes at the next: a lone E9 becomes U+00E9.
        out.push_back(char16_t(b0));
        return 1;
    }
    if (cp >= 0x10000) {
        // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
        // whose lower ten bits 0x200 give DE00.
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(char16_t(cp));
    }
    return length;
}

// Reads an escaped text that starts at s[0] and ends at the first unescaped terminator.
// Answers the position after the terminator, or npos when there is none.
size_t ReadEscaped(std::string_view s, char terminator, std::u16string& out) {
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        // An escaped terminator does not get here, because the branch below consumes the character
        // after a backslash.
        if (c == terminator) return i + 1;
        if (c != '\\') {
            i += DecodeUtf8(s, i, out);
            continue;
        }
        // A backslash as the last character leaves the text unclosed.
        if (++i >= s.size()) return std::string_view::npos;
        c = s[i++];
        switch (c) {
        case 'a': out.push_back(7); break;
        case 'b': out.push_back(8); break;
        case 'e': out.push_back(27); break;
        case 'f': out.push_back(12); break;
        case 'n': out.push_back(10); break;
        case 'r': out.push_back(13); break;
        case 't': out.push_back(9); break;
        case 'v': out.push_back(11); break;
        case 'x': {
            // Takes up to four hexadecimal digits, so "\x41" is 0x41; without a digit the letter x
            // itself is meant.
            uint32_t unit = 0;
            int digits = 0;
            while (digits < 4 && i < s.size() && HexDigit(s[i]) >= 0) unit = unit * 16 + HexDigit(s[i++]), ++digits;
            out.push_back(digits ? char16_t(unit) : u'x');
            break;
        }
        default:
            // Up to three octal digits: "\101" is 65, the letter A.
            if (c >= '0' && c <= '7') {
                uint32_t unit = uint32_t(c - '0');
                for (int digits = 1; digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++digits)
                    unit = unit * 8 + uint32_t(s[i++] - '0');
                out.push_back(char16_t(unit));
            } else {
                // Covers the escaped backslash, quote and brackets, which stand for themselves.
                out.push_back(char16_t(static_cast<unsigned char>(c)));
            }
        }
    }
    return std::string_view::npos;
}

void AppendUnitsLE(std::u16string_view units, std::vector<uint8_t>& data) {
    for (char16_t u : units) {
        data.push_back(uint8_t(u & 0xFF));
        data.push_back(uint8_t(u >> 8));
    }
}

// Splits the text into lines, keeping their numbers for messages.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    // The line is a view into the text, which must outlive it. A last line without a newline still
    // counts, while a newline at the very end adds no empty line. Numbers start at 1.
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = TrimRight(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
        ++number_;
        return true;
    }
    int Number() const { return number_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int number_ = 0;
};

// The state of one parse: the current key and the messages of skipped lines.
struct ParseContext {
    RegistryHive& hive;
    LineReader lines;
    // Null before the first key line and after a broken one, so that values with no usable key are
    // skipped instead of landing in the key before.
    RegistryKeyRecord* key = nullptr;
    std::vector<std::string>* skipped = nullptr;
    size_t skippedCount = 0;

    void Skip(int line, const std::string& why) {
        ++skippedCount;
        if (!skipped) return;
        // Caps the list of messages; parsing itself goes on past the cap.
        if (skipped->size() < kMaxSkippedReports)
            skipped->push_back("line " + std::to_string(line) + ": " + why);
    }
};

// "xx,xx,..." with lines continued by a final '\'. Fails with the reason in why.
bool ReadHexBytes(ParseContext& ctx, std::string_view rest, std::vector<uint8_t>& data, std::string& why) {
    for (;;) {
        rest = TrimLeft(rest);
        // LineReader has already cut trailing blanks, so a continuation mark is the last
        // character. "01,02,\" followed by "  03" gives the bytes 01 02 03.
        bool continued = !rest.empty() && rest.back() == '\\';
        if (continued) rest.remove_suffix(1);
        while (!rest.empty()) {
            rest = TrimLeft(rest);
            if (rest.empty()) break;
            int hi = HexDigit(rest[0]);
            if (hi < 0) {
                why = "hex byte '" + std::string(rest.substr(0, 2)) + "' is not hexadecimal";
                return false;
            }
            int value = hi;
            size_t used = 1;
            // One digit is enough for a byte: "f,10" is read as 0F 10.
            if (rest.size() > 1 && HexDigit(rest[1]) >= 0) value = value * 16 + HexDigit(rest[1]), used = 2;
            rest.remove_prefix(used);
            // Checked before each byte is added, so a long run of continued lines cannot grow the
            // data past the limit.
            if (data.size() >= kMaxRegistryValueBytes) {
                why = "value data exceeds the limit of " + std::to_string(kMaxRegistryValueBytes) + " bytes";
                return false;
            }
            data.push_back(uint8_t(value));
            rest = TrimLeft(rest);
            if (!rest.empty()) {
                if (rest[0] != ',') {
                    why = "expected ',' between hex bytes, found '" + std::string(1, rest[0]) + "'";
                    return false;
                }
                // Nothing need follow the comma, which is how a continued line ends.
                rest.remove_prefix(1);
            }
        }
        if (!continued) return true;
        // Moves the reader shared with the main loop, so continuation lines are not parsed again
        // as lines of their own.
        if (!ctx.lines.Next(rest)) {
            why = "hex data continues past the end of the file";
            return false;
        }
    }
}

// "(N):" after "hex" or "str": the type in hexadecimal.
bool ReadTypeInParens(std::string_view& s, uint32_t& type, std::string& why) {
    // Leaves why empty here, which tells the caller to supply a message that fits its own keyword.
    if (s.empty() || s[0] != '(') return false;
    size_t close = s.find(')');
    // The closing bracket's position is one more than the digit count: 1 means no digits, and
    // above 9 means more than the 8 that fit in 32 bits.
    if (close == std::string_view::npos || close == 1 || close > 9) {
        why = "value type in '(...)' is not 1 to 8 hexadecimal digits";
        return false;
    }
    uint32_t value = 0;
    for (size_t i = 1; i < close; ++i) {
        int d = HexDigit(s[i]);
        if (d < 0) {
            why = "value type '" + std::string(s.substr(1, close - 1)) + "' is not hexadecimal";
            return false;
        }
        value = value * 16 + uint32_t(d);
    }
    s.remove_prefix(close + 1);
    if (s.empty() || s[0] != ':') {
        why = "expected ':' after the value type";
        return false;
    }
    s.remove_prefix(1);
    type = value;
    return true;
}

bool ReadStringData(std::string_view s, uint32_t type, RegistryValue& value, std::string& why) {
    std::u16string units;
    // s starts at the opening quote, and end counts from the character after it. For "ab" in
    // quotes, end is 3 and 1 + end is 4, just behind the closing quote.
    size_t end = ReadEscaped(s.substr(1), '"', units);
    if (end == std::string_view::npos) {
        why = "string value not closed by '\"'";
        return false;
    }
    if (!TrimLeft(s.substr(1 + end)).empty()) {
        why = "text after the closing '\"' of a string value";
        return false;
    }
    // Counts the zero added below and two bytes for each unit, in 64 bits so that the product
    // cannot wrap.
    if ((uint64_t(units.size()) + 1) * 2 > kMaxRegistryValueBytes) {
        why = "value data exceeds the limit of " + std::to_string(kMaxRegistryValueBytes) + " bytes";
        return false;
    }
    units.push_back(0);  // the text form leaves out the terminating zero
    value.type = type;
    AppendUnitsLE(units, value.data);
    return true;
}

// Picks the reader by the start of the data: a quote, "str(N):", "dword:", "hex:" or "hex(N):".
// Each failure leaves its reason in why.
bool ReadValueData(ParseContext& ctx, std::string_view s, RegistryValue& value, std::string& why) {
    if (!s.empty() && s[0] == '"') return ReadStringData(s, kRegTypeString, value, why);
    if (s.starts_with("str")) {
        s.remove_prefix(3);
        uint32_t type = 0;
        if (!ReadTypeInParens(s, type, why)) {
            if (why.empty()) why = "expected '(' after 'str'";
            return false;
        }
        if (s.empty() || s[0] != '"') {
            why = "expected '\"' after 'str(" + std::to_string(type) + "):'";
            return false;
        }
        return ReadStringData(s, type, value, why);
    }
    if (s.starts_with("dword:")) {
        s = TrimLeft(s.substr(6));
        // May wrap on a long run of digits, but such a run is refused by the digit count below
        // before the number is used.
        uint32_t number = 0;
        size_t digits = 0;
        while (digits < s.size() && HexDigit(s[digits]) >= 0) number = number * 16 + uint32_t(HexDigit(s[digits++]));
        if (digits == 0 || digits > 8 || !TrimLeft(s.substr(digits)).empty()) {
            why = "dword value '" + std::string(s) + "' is not 1 to 8 hexadecimal digits";
            return false;
        }
        value.type = kRegTypeDword;
        // Stored little-endian: "dword:00000102" becomes 02 01 00 00.
        value.data = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
        return true;
    }
    if (s.starts_with("hex")) {
        s.remove_prefix(3);
        uint32_t type = kRegTypeBinary;
        if (!s.empty() && s[0] == ':') {
            s.remove_prefix(1);
        } else if (!ReadTypeInParens(s, type, why)) {
            if (why.empty()) why = "expected ':' or '(' after 'hex'";
            return false;
        }
        value.type = type;
        return ReadHexBytes(ctx, s, value.data, why);
    }
    why = "unknown value data '" + std::string(s.substr(0, 16)) + "'";
    return false;
}

void ParseValueLine(ParseContext& ctx, std::string_view line) {
    // Taken before the data is read, because continued hex lines advance the reader and a message
    // should name the line where the value began.
    int number = ctx.lines.Number();
    RegistryValue value;
    std::string_view rest;
    if (line[0] == '@') {
        rest = line.substr(1);
    } else {
        size_t end = ReadEscaped(line.substr(1), '"', value.name);
        if (end == std::string_view::npos) {
            ctx.Skip(number, "value name not closed by '\"'");
            return;
        }
        rest = line.substr(1 + end);
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest[0] != '=') {
        ctx.Skip(number, "expected '=' after the value name");
        return;
    }
    rest = TrimLeft(rest.substr(1));
    std::string why;
    if (!ReadValueData(ctx, rest, value, why)) {
        ctx.Skip(number, why);
        return;
    }
    // Tested only after the data has been read, so that the continuation lines of a value without
    // a key are consumed with it.
    if (!ctx.key) {
        ctx.Skip(number, "value outside any key");
        return;
    }
    ctx.key->SetValue(std::move(value));
}

void ParseKeyLine(ParseContext& ctx, std::string_view line) {
    std::u16string path;
    size_t end = ReadEscaped(line.substr(1), ']', path);
    // Cleared before the check, so a broken key line also ends the key before it.
    ctx.key = nullptr;
    if (end == std::string_view::npos) {
        ctx.Skip(ctx.lines.Number(), "key path not closed by ']'");
        return;
    }
    // What follows is the key's time stamp, which the program does not use.
    ctx.key = &ctx.hive.CreateKey(path);
}

void ParseOptionLine(ParseContext& ctx, std::string_view line) {
    if (line == "#arch=win64") ctx.hive.SetWin64(true);
    if (line == "#arch=win32") ctx.hive.SetWin64(false);
    // "#time=", "#class=", "#link" and the like describe keys in ways the program ignores.
}

// Text form of UTF-16 units with the escapes the format reads back.
void AppendEscaped(std::u16string_view units, std::string_view alsoEscape, std::string& out) {
    // Indexed by the character code: entry 10 is 'n', for "\n". A dot marks a code with no letter,
    // which is written in octal.
    static constexpr char kEscapes[33] = ".......abtnvfr.............e....";
    char buffer[16];
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        // The reader takes as many digits as it can, so a short escape before another digit would
        // swallow it. U+00E9 is written "\xe9", but before the letter a it becomes "\x00e9a".
        // Octal escapes are padded in the same way: code 1 before the digit 2 is "\0012".
        bool nextIsHex = i + 1 < units.size() && units[i + 1] < 128 && HexDigit(char(units[i + 1])) >= 0;
        bool nextIsOctal = i + 1 < units.size() && units[i + 1] >= u'0' && units[i + 1] <= u'7';
        if (c > 127) {
            std::snprintf(buffer, sizeof buffer, nextIsHex ? "\\x%04x" : "\\x%x", unsigned(c));
            out += buffer;
        } else if (c < 32) {
            if (kEscapes[c] != '.') {
                out += '\\';
                out += kEscapes[c];
            } else {
                std::snprintf(buffer, sizeof buffer, nextIsOctal ? "\\%03o" : "\\%o", unsigned(c));
                out += buffer;
            }
        } else {
            // The backslash needs an escape everywhere; the caller adds the characters that would
            // end its own text, the quote for names and strings or the brackets for key paths.
            if (c == u'\\' || alsoEscape.find(char(c)) != std::string_view::npos) out += '\\';
            out += char(c);
        }
    }
}

// Strings are written as text only when they are whole UTF-16 ending in one zero.
bool WritesAsText(const RegistryValue& value) {
    if (value.type != kRegTypeString && value.type != kRegTypeExpandString && value.type != kRegTypeMultiString)
        return false;
    size_t n = value.data.size();
    // The reader adds a terminating zero to quoted text. Data that lacks one, or has an odd
    // length, therefore goes out as hex, or it would come back changed.
    return n >= 2 && n % 2 == 0 && value.data[n - 1] == 0 && value.data[n - 2] == 0;
}

void AppendValue(const RegistryValue& value, std::string& out) {
    // Marks where the current output line begins, for the width check on hex data.
    size_t lineStart = out.size();
    if (value.name.empty()) {
        out += '@';
    } else {
        out += '"';
        AppendEscaped(value.name, "\"", out);
        out += '"';
    }
    out += '=';
    char buffer[32];
    if (WritesAsText(value)) {
        // A plain string needs no prefix; the other text types are named by number, as in
        // "str(2):".
        if (value.type != kRegTypeString) {
            std::snprintf(buffer, sizeof buffer, "str(%x):", unsigned(value.type));
            out += buffer;
        }
        std::u16string units;
        // Stops before the last unit, the zero that the text form leaves out: 6 bytes give two
        // units.
        for (size_t i = 0; i + 2 < value.data.size(); i += 2)
            units.push_back(char16_t(value.data[i] | (value.data[i + 1] << 8)));
        out += '"';
        AppendEscaped(units, "\"", out);
        out += "\"\n";
        return;
    }
    // Only four bytes fit the dword form; the type with any other length is written as hex with
    // its type number.
    if (value.type == kRegTypeDword && value.data.size() == 4) {
        uint32_t n = uint32_t(value.data[0]) | uint32_t(value.data[1]) << 8 | uint32_t(value.data[2]) << 16 |
                     uint32_t(value.data[3]) << 24;
        std::snprintf(buffer, sizeof buffer, "dword:%08x\n", unsigned(n));
        out += buffer;
        return;
    }
    if (value.type == kRegTypeBinary) {
        out += "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", unsigned(value.type));
        out += buffer;
    }
    for (size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", unsigned(value.data[i]));
        out += buffer;
        // No comma after the last byte, since the reader would accept it only as the end of a
        // continued line or of the data. Empty data does not enter the loop and leaves just the
        // prefix.
        if (i + 1 == value.data.size()) break;
        out += ',';
        if (out.size() - lineStart > kHexLineWidth) {
            out += "\\\n  ";
            // The new line starts at the two blanks just written, so they count towards its width.
            lineStart = out.size() - 2;
        }
    }
    out += '\n';
}

std::string ErrnoText(const std::string& what, const std::string& path) {
    // Uses the current errno, so call it before anything else that may change it.
    return what + " '" + path + "': " + std::strerror(errno);
}

}  // namespace

const RegistryValue* RegistryKeyRecord::FindValue(std::u16string_view name) const {
    // The pointer goes into the values vector and may dangle once SetValue appends to it.
    for (const RegistryValue& v : values)
        if (EqualsFolded(v.name, name)) return &v;
    return nullptr;
}

void RegistryKeyRecord::SetValue(RegistryValue value) {
    for (RegistryValue& v : values) {
        if (EqualsFolded(v.name, value.name)) {
            // Replaces in place, which keeps the order in the file and takes over the new spelling
            // of the name.
            v = std::move(value);
            return;
        }
    }
    values.push_back(std::move(value));
}

std::u16string NormalizeRegistryPath(std::u16string_view path) {
    std::u16string out;
    size_t start = 0;
    // Runs one step past the end so that the last part is added too. Empty parts vanish: "\A\\B\"
    // becomes "A\B".
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\') {
            if (i > start) {
                if (!out.empty()) out += u'\\';
                out.append(path.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return out;
}

std::u16string FoldRegistryName(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out) c = FoldUnit(c);
    return out;
}

const RegistryKeyRecord* RegistryHive::FindKey(std::u16string_view path) const {
    // Keys are stored under their folded path, while the record keeps the spelling used for
    // writing.
    auto it = keys_.find(FoldRegistryName(NormalizeRegistryPath(path)));
    return it == keys_.end() ? nullptr : &it->second;
}

RegistryKeyRecord& RegistryHive::CreateKey(std::u16string_view path) {
    std::u16string normal = NormalizeRegistryPath(path);
    // A key's parents exist too, even when the file only names the key itself; the root
    // ("") is the parent of every key.
    RegistryKeyRecord* record = &keys_[std::u16string()];
    // Stops at each backslash and at the end: "A\B" makes "A" at i = 1 and "A\B" at i = 3. An
    // empty path skips the loop and answers the root.
    for (size_t i = 1; i <= normal.size(); ++i) {
        if (i != normal.size() && normal[i] != u'\\') continue;
        std::u16string prefix = normal.substr(0, i);
        auto [it, made] = keys_.try_emplace(FoldRegistryName(prefix));
        // The spelling that came first stays, and a key that exists already is answered with its
        // values kept.
        if (made) it->second.path = prefix;
        record = &it->second;
    }
    return *record;
}

// Adds to what the hive already holds. Only a wrong first line makes it fail; later trouble is
// listed in skipped.
bool ParseRegistryText(std::string_view text, RegistryHive& hive, std::string& error,
                       std::vector<std::string>* skipped) {
    // Drops a UTF-8 byte order mark, which would spoil the comparison of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    ParseContext ctx{hive, LineReader(text)};
    ctx.skipped = skipped;
    std::string_view line;
    if (!ctx.lines.Next(line) || line != kFirstLine) {
        error = "not a registry file: first line is '" + std::string(line.substr(0, 40)) + "', expected '" +
                std::string(kFirstLine) + "'";
        return false;
    }
    while (ctx.lines.Next(line)) {
        line = TrimLeft(line);
        if (line.empty() || line[0] == ';') continue;
        switch (line[0]) {
        case '[': ParseKeyLine(ctx, line); break;
        case '@':
        case '"': ParseValueLine(ctx, line); break;
        case '#': ParseOptionLine(ctx, line); break;
        default: ctx.Skip(ctx.lines.Number(), "line begins with neither '[', '\"', '@', '#' nor ';'");
        }
    }
    return true;
}

std::string FormatRegistryText(const RegistryHive& hive, std::string_view relativeTo) {
    std::string out(kFirstLine);
    out += "\n;; All keys relative to ";
    out += relativeTo;
    out += "\n\n";
    if (hive.IsWin64()) out += "#arch=win64\n";
    const auto& keys = hive.Keys();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const RegistryKeyRecord& key = it->second;
        // A key with no values is written only when no sub-key names it as a parent. The
        // hive's own root ("[]") is the parent of every other key.
        std::u16string childPrefix = it->first + u"\\";
        // The first key not below the prefix is a child if there is one. The trailing backslash
        // matters: for "a" the search starts at "a\", so a neighbour such as "ab" is not taken for
        // a child.
        auto child = keys.lower_bound(childPrefix);
        // The root needs its own test, because its prefix would be a lone backslash, with which no
        // normalized path begins.
        bool hasChildren = key.path.empty() ? keys.size() > 1
                                            : child != keys.end() && child->first.starts_with(childPrefix);
        // Such a key is not lost: CreateKey makes it again as a parent when the file is read.
        if (key.values.empty() && hasChildren) continue;
        out += "\n[";
        AppendEscaped(key.path, "[]", out);
        out += "]\n";
        for (const RegistryValue& value : key.values) AppendValue(value, out);
    }
    return out;
}

bool LoadRegistryFile(const std::string& hostPath, RegistryHive& hive, std::string& error,
                      std::vector<std::string>* skipped) {
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file yet means an empty layer, not an error.
        if (errno == ENOENT) return true;
        error = ErrnoText("cannot open", hostPath);
        return false;
    }
    struct stat st{};
    // Opening a folder for reading succeeds, so the kind of file has to be checked here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "'" + hostPath + "' is not a regular file";
        return false;
    }
    // Checked before the text is allocated at this size.
    if (uint64_t(st.st_size) > kMaxRegistryFileBytes) {
        close(fd);
        error = "'" + hostPath + "' size " + std::to_string(st.st_size) + " exceeds the limit of " +
                std::to_string(kMaxRegistryFileBytes) + " bytes";
        return false;
    }
    std::string text;
    text.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Stops on an error or when the file has become shorter; the text is then cut to what was
        // read, and the parser works on that.
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    text.resize(done);
    if (!ParseRegistryText(text, hive, error, skipped)) {
        error = "'" + hostPath + "': " + error;
        return false;
    }
    return true;
}

bool SaveRegistryFile(const std::string& hostPath, const RegistryHive& hive, std::string_view relativeTo,
                      std::string& error) {
    std::string text = FormatRegistryText(hive, relativeTo);
    // In the same folder as the target, since rename works only within one file system. The
    // process number keeps two processes from writing to the same temporary file.
    std::string temporary = hostPath + ".new-" + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = ErrnoText("cannot create", temporary);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    bool ok = done == text.size() && fsync(fd) == 0;
    // Built before close, which may change errno.
    if (!ok) error = ErrnoText("cannot write", temporary);
    // A write error can surface only at close, so its result counts as well; an earlier message is
    // not overwritten.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = ErrnoText("cannot close", temporary);
    }
    // Replaces the old file in one step, so a reader finds either the old contents or the new, and
    // a failure before this point leaves the old file untouched.
    if (ok && rename(temporary.c_str(), hostPath.c_str()) != 0) {
        ok = false;
        error = ErrnoText("cannot rename over", hostPath);
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}

}  // namespace platform
