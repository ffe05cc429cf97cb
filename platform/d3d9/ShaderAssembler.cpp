/*
 * Turns Direct3D 9 shader assembly text into the token stream of a vertex or pixel program. The
 * text passes through comment removal and macro replacement, then goes line by line through one
 * assembler object, which keeps the output vector, the line number for messages and the shader
 * version. The version has to come first, because register names, opcode lookup, length fields and
 * the permitted declarations all depend on it. Each later line becomes an instruction, a
 * declaration or a constant definition, whose operands are turned into parameter tokens through a
 * shared register parser. The first error ends the run with a message and leaves the caller an
 * empty token vector.
 */
#include "platform/d3d9/ShaderAssembler.h"

#include "platform/d3d9/ShaderTokens.h"

#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace nKRShaderTokens;

namespace {

// Longest identifier a macro may replace, and how often replacement may recurse: a macro
// list that names itself must not loop.
constexpr size_t kMaxMacroPasses = 8;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Digits are excluded here but allowed in IsIdentifierChar, so "r0" is one word, while a digit
// outside a word is copied by ApplyMacros and never starts a macro name.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Comments removed (//, ; and /* */), line breaks kept so that line numbers hold.
std::string StripComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') break;  // callers may pass the terminating zero
        // Stops on the line break itself and puts it back, so the line count in messages stays
        // right. A comment that ends with the text adds nothing.
        if (c == ';' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            while (i < text.size() && text[i] != '\n') ++i;
            if (i < text.size()) out += '\n';
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i += 2;
            // Both the star and the slash must be present to close the comment. One that is never
            // closed swallows the rest of the text without an error, and its line breaks are still
            // copied.
            while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')) {
                if (text[i] == '\n') out += '\n';
                ++i;
            }
            ++i;
            out += ' ';
            continue;
        }
        out += c;
    }
    return out;
}

// Replaces whole identifiers only: with a macro N, "c[N]" changes but "cN" does not, being a
// different word. Passes repeat so that a definition may use other macros: with A as B and B as 1,
// the first pass gives B, the second 1, and the third finds nothing and stops. A macro that names
// itself ends after the eighth pass with whatever text it has by then.
std::string ApplyMacros(const std::string& text, const D3DXMACRO* macros) {
    if (!macros) return text;
    std::string current = text;
    for (size_t pass = 0; pass < kMaxMacroPasses; ++pass) {
        std::string out;
        bool changed = false;
        for (size_t i = 0; i < current.size();) {
            if (!IsIdentifierStart(current[i])) {
                out += current[i++];
                continue;
            }
            size_t end = i;
            while (end < current.size() && IsIdentifierChar(current[end])) ++end;
            const std::string_view word(current.data() + i, end - i);
            const char* replacement = nullptr;
            // The list ends at an entry with a null Name, so the caller's array must have one. The
            // first entry of a given name wins, and a null Definition removes the word.
            for (const D3DXMACRO* macro = macros; macro->Name; ++macro)
                if (word == macro->Name) {
                    replacement = macro->Definition ? macro->Definition : "";
                    break;
                }
            if (replacement) {
                out += replacement;
                changed = true;
            } else {
                out += word;
            }
            i = end;
        }
        // Scanning continues behind the original word, so inserted text is not looked at until the
        // next pass.
        current = std::move(out);
        if (!changed) break;
    }
    return current;
}

// Returns a view into the same characters, so the result lives no longer than the text it came
// from. It also takes off the carriage return of a line that ends in CR LF.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Cuts at commas outside square brackets and trims each piece. Blank text gives no operands, but
// an empty piece is kept: "r0,,c1" yields three, so the count checks see it and the operand
// parsers reject it. The pieces are views into the argument.
std::vector<std::string_view> SplitOperands(std::string_view text) {
    std::vector<std::string_view> parts;
    if (Trim(text).empty()) return parts;
    size_t start = 0;
    int depth = 0;
    // Runs one step past the end so that the last operand, which no comma follows, is stored by
    // the same branch.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '[') ++depth;
        if (i < text.size() && text[i] == ']') --depth;
        if (i == text.size() || (text[i] == ',' && depth == 0)) {
            parts.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// Takes the whole line, in either case, and refuses trailing text. "ps_2_x" gives major 2 and
// minor 1, the same as "ps_2_1"; "sw" gives kSoftwareMinor.
std::optional<sShaderVersion> ParseVersion(std::string_view word) {
    const std::string text = Lower(word);
    sShaderVersion v;
    // The minimum of six characters is what makes reading positions 3 and 4 and taking the text
    // from position 5 valid below.
    if (text.size() < 6 || (text.compare(0, 3, "vs_") != 0 && text.compare(0, 3, "ps_") != 0)) return std::nullopt;
    v.pixel = text[0] == 'p';
    if (!std::isdigit(static_cast<unsigned char>(text[3])) || text[4] != '_') return std::nullopt;
    v.major = static_cast<uint32_t>(text[3] - '0');
    const std::string minor = text.substr(5);
    if (minor == "sw") v.minor = kSoftwareMinor;
    else if (minor == "x") v.minor = 1;
    else if (minor.size() == 1 && std::isdigit(static_cast<unsigned char>(minor[0]))) v.minor = static_cast<uint32_t>(minor[0] - '0');
    else return std::nullopt;
    // Pixel programs may be 1.0 to 1.4 and vertex programs 1.0 or 1.1. For both, major 2 allows
    // minors 0, 1 and software, and major 3 allows 0 and software.
    const bool ok = v.pixel ? ((v.major == 1 && v.minor <= 4) || ((v.major == 2 || v.major == 3) && (v.minor == 0 || v.minor == kSoftwareMinor || (v.major == 2 && v.minor == 1))))
                            : ((v.major == 1 && v.minor <= 1) || ((v.major == 2 || v.major == 3) && (v.minor == 0 || v.minor == kSoftwareMinor || (v.major == 2 && v.minor == 1))));
    // "x" was stored as minor 1, so "vs_1_x" would otherwise pass as 1.1.
    if (minor == "x" && v.major != 2) return std::nullopt;
    return ok ? std::optional(v) : std::nullopt;
}

// One spelling of a register, in lower case. Names with a fixed index stand for a single register
// and are written without a number, such as vPos and vFace, which share one type and differ by
// index.
struct sRegisterName {
    const char* prefix;
    uint32_t type;
    int32_t fixedIndex;  // -1: digits follow
};

// Longer prefixes first so that "odepth" is not read as "od" + "epth".
constexpr sRegisterName kVertexRegisters[] = {
    {"opos", kRegRastOut, 0}, {"ofog", kRegRastOut, 1}, {"opts", kRegRastOut, 2}, {"od", kRegAttrOut, -1},
    {"ot", kRegOutput, -1},  {"o", kRegOutput, -1},     {"r", kRegTemp, -1},      {"v", kRegInput, -1},
    {"c", kRegConst, -1},    {"a", kRegAddress, -1},    {"i", kRegConstInt, -1},  {"b", kRegConstBool, -1},
    {"al", kRegLoop, 0},     {"p", kRegPredicate, -1},  {"s", kRegSampler, -1},   {"l", kRegLabel, -1},
};
// The same letter can mean another type than in a vertex program. "t" uses kRegAddress, the type
// that "a" has there, so code testing for kRegAddress must also look at the program kind.
constexpr sRegisterName kPixelRegisters[] = {
    {"odepth", kRegDepthOut, 0}, {"oc", kRegColorOut, -1}, {"vpos", kRegMisc, 0}, {"vface", kRegMisc, 1},
    {"r", kRegTemp, -1},         {"v", kRegInput, -1},     {"c", kRegConst, -1},  {"t", kRegAddress, -1},
    {"i", kRegConstInt, -1},     {"b", kRegConstBool, -1}, {"s", kRegSampler, -1}, {"al", kRegLoop, 0},
    {"p", kRegPredicate, -1},    {"l", kRegLabel, -1},
};

// Holds the state of one assembly. It does not own the token vector or the message string; the
// vector must exist, while the string may be null. Parsing methods return false once a message has
// been written, and their callers pass that straight up.
class cAssembler {
public:
    cAssembler(std::vector<uint32_t>* tokens, std::string* messages) : mTokens(tokens), mMessages(messages) {}
    bool Run(std::string_view text, const D3DXMACRO* macros);

private:
    // Returns false so that callers can report and leave in one statement. Messages are appended,
    // so text already in the string stays.
    bool Fail(const std::string& reason) {
        if (mMessages) *mMessages += "line " + std::to_string(mLine) + ": " + reason + "\n";
        return false;
    }
    bool Line(std::string_view line);
    bool Instruction(std::string_view mnemonic, std::string_view operandText, uint32_t extraBits,
                     std::optional<uint32_t> predicate);
    bool Declaration(std::string_view suffix, std::string_view operandText);
    bool Definition(uint32_t opcode, std::string_view operandText);
    // Register name and index (and relative address); rest is what follows it.
    bool Register(std::string_view text, uint32_t* param, std::optional<uint32_t>* relative, std::string_view* rest);
    bool Destination(std::string_view text, uint32_t modifiers, std::vector<uint32_t>* out);
    bool Source(std::string_view text, std::vector<uint32_t>* out);
    void Emit(uint32_t instruction, const std::vector<uint32_t>& operands);

    std::vector<uint32_t>* mTokens;
    std::string* mMessages;
    // Set by Run from the first non-blank line, before any other method reads it.
    sShaderVersion mVersion;
    size_t mLine = 0;
};

bool cAssembler::Run(std::string_view text, const D3DXMACRO* macros) {
    // Comments go first, so macro names inside them are not replaced, while a semicolon brought in
    // by a definition is not treated as a comment. The string must outlive the loop because every
    // line and operand is a view into it.
    const std::string source = ApplyMacros(StripComments(text), macros);
    mTokens->clear();
    bool versioned = false;
    size_t start = 0;
    // The bound includes size() so that the last line is handled when no line break ends it. After
    // that line start is size() + 1, which ends the loop.
    for (mLine = 1; start <= source.size(); ++mLine) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        const std::string_view line = Trim(std::string_view(source).substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        // The first line with content must hold the version and nothing else; blank and comment
        // lines may come before it.
        if (!versioned) {
            const auto version = ParseVersion(line);
            if (!version) return Fail("expected a shader version (vs_1_1, ps_2_0 ...), got '" + std::string(line) + "'");
            mVersion = *version;
            mTokens->push_back(mVersion.Token());
            versioned = true;
            continue;
        }
        if (!Line(line)) return false;
    }
    if (!versioned) return Fail("no shader version");
    // The end token is written only after every line has been accepted.
    mTokens->push_back(kEndToken);
    return true;
}

// Strips the optional prefixes in a fixed order, "+" for co-issue and then a predicate in
// parentheses, and splits the remainder at the first white space into mnemonic and operands. Each
// prefix becomes a bit of the instruction token.
bool cAssembler::Line(std::string_view line) {
    uint32_t extra = 0;
    if (line.front() == '+') {
        if (!(mVersion.pixel && mVersion.major == 1)) return Fail("co-issue needs a pixel shader 1.x");
        extra |= kCoissueBit;
        line = Trim(line.substr(1));
    }
    std::optional<uint32_t> predicate;
    if (!line.empty() && line.front() == '(') {
        if (mVersion.major < 2) return Fail("predication needs version 2 or later");
        const size_t close = line.find(')');
        if (close == std::string_view::npos) return Fail("unclosed predicate");
        std::vector<uint32_t> operand;
        // Parsed as an ordinary source, so "(!p0)" gets its negation and a swizzle may follow. A
        // relatively addressed register would give two tokens and is refused by the size test.
        if (!Source(Trim(line.substr(1, close - 1)), &operand)) return false;
        if (operand.size() != 1 || RegisterTypeOf(operand[0]) != kRegPredicate) return Fail("predicate must be p0");
        predicate = operand[0];
        extra |= kPredicatedBit;
        line = Trim(line.substr(close + 1));
    }
    size_t split = 0;
    while (split < line.size() && !std::isspace(static_cast<unsigned char>(line[split]))) ++split;
    return Instruction(line.substr(0, split), line.substr(split), extra, predicate);
}

// The mnemonic is cut at its first underscore: "mul_x2_sat" is looked up as "mul" with "x2_sat"
// left as modifiers. Declarations and definitions branch off before the opcode lookup because
// their operands have other forms.
bool cAssembler::Instruction(std::string_view mnemonicText, std::string_view operandText, uint32_t extraBits,
                             std::optional<uint32_t> predicate) {
    const std::string mnemonic = Lower(mnemonicText);
    const size_t underscore = mnemonic.find('_');
    const std::string name = mnemonic.substr(0, underscore);
    const std::string suffix = underscore == std::string::npos ? "" : mnemonic.substr(underscore + 1);
    if (name == "dcl") return extraBits == 0 ? Declaration(suffix, operandText) : Fail("dcl takes no prefix");
    if (name == "def" || name == "defi" || name == "defb") {
        if (extraBits != 0 || !suffix.empty()) return Fail("malformed " + name);
        return Definition(name == "def" ? kOpDef : name == "defi" ? kOpDefI : kOpDefB, operandText);
    }
    uint32_t control = 0;
    std::string base = name;
    if (name == "texldp" || name == "texldb") {
        if (!mVersion.pixel || mVersion.major < 2) return Fail(name + " needs a pixel shader 2.0 or later");
        // Both spellings share the texld opcode and differ only in the control field at bit 16:
        // texldb, for example, adds 2 << 16, or 0x20000.
        control = name == "texldp" ? 1 : 2;
        base = "texld";
    }
    const sOpcodeInfo* info = FindOpcodeByName(base, mVersion);
    if (!info) return Fail("unknown instruction '" + std::string(mnemonicText) + "'");
    uint32_t modifiers = 0;  // result modifier << 20 | shift << 24, on the destination
    std::string rest = suffix;
    const bool compares = info->opcode == kOpIfc || info->opcode == kOpBreakc || info->opcode == kOpSetp;
    // Takes the modifiers one by one in any order. The shift field is a signed four-bit power of
    // two: _x8 is 3, for 2 to the third, and _d2 is 0xF, or -1. A second shift replaces the first,
    // so _x2_d2 leaves only _d2, while _sat, _pp and _centroid add up.
    while (!rest.empty()) {
        const size_t next = rest.find('_');
        const std::string part = rest.substr(0, next);
        rest = next == std::string::npos ? "" : rest.substr(next + 1);
        const int32_t comparison = FindComparison(part);
        // Only the first comparison is taken. With control already set, a second one falls through
        // to the modifier names and is refused as unknown.
        if (compares && comparison > 0 && control == 0) control = static_cast<uint32_t>(comparison);
        else if (part == "sat") modifiers |= 1u << 20;
        else if (part == "pp") modifiers |= 2u << 20;
        else if (part == "centroid") modifiers |= 4u << 20;
        else if (part == "x2") modifiers = (modifiers & ~(0xFu << 24)) | 1u << 24;
        else if (part == "x4") modifiers = (modifiers & ~(0xFu << 24)) | 2u << 24;
        else if (part == "x8") modifiers = (modifiers & ~(0xFu << 24)) | 3u << 24;
        else if (part == "d2") modifiers = (modifiers & ~(0xFu << 24)) | 0xFu << 24;
        else if (part == "d4") modifiers = (modifiers & ~(0xFu << 24)) | 0xEu << 24;
        else if (part == "d8") modifiers = (modifiers & ~(0xFu << 24)) | 0xDu << 24;
        else return Fail("unknown modifier '_" + part + "' of " + name);
    }
    if (compares && control == 0) return Fail(name + " needs a comparison (_gt, _eq ...)");
    if (modifiers != 0 && info->dests == 0) return Fail(name + " has no destination to modify");
    const auto operands = SplitOperands(operandText);
    // The count must match exactly. The predicate is not included, since Line has already taken it
    // off the text.
    if (operands.size() != size_t{info->dests} + info->sources)
        return Fail(name + " takes " + std::to_string(info->dests + info->sources) + " operands, got " +
                    std::to_string(operands.size()));
    std::vector<uint32_t> params;
    // The token order is destination, predicate, sources. An instruction without a destination has
    // the predicate first.
    size_t at = 0;
    if (info->dests && !Destination(operands[at++], modifiers, &params)) return false;
    if (predicate) params.push_back(*predicate);
    for (; at < operands.size(); ++at)
        if (!Source(operands[at], &params)) return false;
    Emit(info->opcode | control << 16 | extraBits, params);
    return true;
}

// The length counts the tokens after the instruction, not the instruction itself: "mov r0, c0" in
// version 2 has two, so 0x02000000 is added. The extra token of a relative source counts as well.
void cAssembler::Emit(uint32_t instruction, const std::vector<uint32_t>& operands) {
    // Lengths from version 2 on; operands are at most a handful, far below the 4-bit field.
    if (mVersion.HasLengths()) instruction |= static_cast<uint32_t>(operands.size()) << 24;
    mTokens->push_back(instruction);
    mTokens->insert(mTokens->end(), operands.begin(), operands.end());
}

// The result modifiers a declaration may end with, in either order.
constexpr struct {
    const char* name;
    // Already in place for the destination token, with the same bits that Instruction uses for
    // _centroid and _pp.
    uint32_t bits;
} kDeclarationModifiers[] = {{"centroid", 4u << 20}, {"pp", 2u << 20}};

// Takes the modifiers off the end of a dcl suffix ("texcoord0_centroid_pp", "pp"); false
// for one given twice.
bool TakeDeclarationModifiers(std::string* rest, uint32_t* modifiers) {
    // Repeats until a pass removes nothing, which allows either order. "texcoord0_centroid_pp"
    // loses "_pp" in the first pass and "_centroid" in the second, leaving "texcoord0".
    for (bool found = true; found && !rest->empty();) {
        found = false;
        for (const auto& m : kDeclarationModifiers) {
            const std::string whole = m.name, tail = std::string("_") + m.name;
            // A suffix may be nothing but a modifier, as in "dcl_pp", and then has no underscore
            // in front. The size test on the next line must come before compare, which throws when
            // its start lies beyond the end.
            const bool alone = *rest == whole;
            const bool last = rest->size() > tail.size() && rest->compare(rest->size() - tail.size(), tail.size(), tail) == 0;
            if (!alone && !last) continue;
            if (*modifiers & m.bits) return false;
            *modifiers |= m.bits;
            rest->erase(alone ? 0 : rest->size() - tail.size());
            found = true;
        }
    }
    return true;
}

// What the shader model lets a declaration name: pixel programs declare from 2.0 on,
// with a usage only from 3.0; vertex programs declare inputs with a usage, outputs and
// samplers only from 3.0; modifiers belong to pixel inputs. An empty answer allows it.
std::string DeclarationRefusal(const sShaderVersion& v, uint32_t type, bool usage, uint32_t modifiers) {
    const bool sampler = type == kRegSampler;
    if (v.pixel && v.major < 2) return "pixel programs before 2.0 declare nothing";
    if (sampler && !v.pixel && v.major < 3) return "vertex programs before 3.0 have no samplers";
    if (sampler && modifiers != 0) return "sampler declarations take no modifiers";
    if (v.pixel && v.major < 3 && usage) return "pixel declarations before 3.0 carry no usage";
    if (!v.pixel && modifiers != 0) return "vertex declarations take no modifiers";
    // Samplers are settled at this point, so the tests below need only consider the other register
    // types.
    if (sampler) return "";
    if (v.pixel) {
        // Before 3.0 kRegAddress is the t registers; from 3.0 on kRegMisc admits vPos and vFace
        // instead.
        const bool allowed = type == kRegInput || (v.major < 3 ? type == kRegAddress : type == kRegMisc);
        return allowed ? "" : v.major < 3 ? "pixel programs before 3.0 declare only v, t and s registers"
                                          : "pixel programs of 3.0 declare only v, s, vPos and vFace";
    }
    const bool allowed = type == kRegInput || (v.major >= 3 && type == kRegOutput);
    return allowed ? "" : v.major < 3 ? "vertex programs before 3.0 declare only v registers"
                                      : "vertex programs of 3.0 declare only v, o and s registers";
}

// Builds a token for the usage or texture type, followed by the register as a destination token
// that carries the modifiers. The suffix is read from its end: modifiers first, and what is left
// is either a sampler type or a usage with an optional index.
bool cAssembler::Declaration(std::string_view suffix, std::string_view operandText) {
    const auto operands = SplitOperands(operandText);
    if (operands.size() != 1) return Fail("dcl takes one register");
    uint32_t usageToken = kParamBit;
    std::string rest(suffix);
    uint32_t modifiers = 0;
    // Kept for the messages, because rest is cut down as it is parsed.
    const std::string written = "dcl" + std::string(suffix.empty() ? "" : "_") + std::string(suffix);
    if (!TakeDeclarationModifiers(&rest, &modifiers)) return Fail("a modifier given twice in '" + written + "'");
    bool usage = false;
    if (!rest.empty()) {
        const int32_t sampler = FindSamplerType(rest);
        if (sampler > 0) {
            usageToken |= static_cast<uint32_t>(sampler) << kSamplerTypeShift;
        } else {
            // Splits the index off the usage: "texcoord3" becomes "texcoord" and 3, and the 3 goes
            // to bit 16. Without digits the index is 0.
            size_t digits = rest.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(rest[digits - 1]))) --digits;
            const int32_t found = FindUsage(rest.substr(0, digits));
            if (found < 0) return Fail("unknown declaration usage '" + rest + "'");
            const std::string indexText = rest.substr(digits);
            // The length is tested before std::stoul, so a long run of digits cannot make it
            // throw. Values up to 15 fit in four bits.
            if (indexText.size() > 2 || (!indexText.empty() && std::stoul(indexText) > 15))
                return Fail("usage index " + indexText + " above 15");
            const uint32_t index = indexText.empty() ? 0 : static_cast<uint32_t>(std::stoul(indexText));
            usageToken |= static_cast<uint32_t>(found) | index << 16;
            usage = true;
        }
    }
    std::vector<uint32_t> params{usageToken};
    if (!Destination(operands[0], modifiers, &params)) return false;
    const uint32_t type = RegisterTypeOf(params[1]);
    // Both must agree: "dcl s0" has a sampler but no texture type, "dcl_2d v0" the reverse, and
    // both are refused.
    if ((type == kRegSampler) != ((usageToken >> kSamplerTypeShift & 0xF) != 0))
        return Fail("sampler declarations need a sampler register and a texture type");
    // Comes after the operand is parsed because the rules depend on the type of the register.
    if (const std::string refusal = DeclarationRefusal(mVersion, type, usage, modifiers); !refusal.empty())
        return Fail(refusal + ": '" + written + " " + std::string(operands[0]) + "'");
    Emit(kOpDcl, params);
    return true;
}

// The whole text must be a number, so "1.0f" fails on its last letter. Overflow and words such as
// "inf" still return true; Definition turns them away with its finite test.
bool ParseFloat(std::string_view text, float* out) {
    const std::string copy(Trim(text));
    if (copy.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *out = std::strtof(copy.c_str(), &end);
    return end == copy.c_str() + copy.size();
}

bool ParseInt(std::string_view text, int32_t* out) {
    const std::string copy(Trim(text));
    if (copy.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Parsing into a wider type lets the
    // range test catch values that do not fit 32 bits.
    const long long value = std::strtoll(copy.c_str(), &end, 0);
    if (end != copy.c_str() + copy.size() || errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Writes the constant's register followed by its raw values: four floats for def, four integers
// for defi, one truth value for defb. The tokens are appended only after every value has parsed.
bool cAssembler::Definition(uint32_t opcode, std::string_view operandText) {
    const auto operands = SplitOperands(operandText);
    const size_t values = opcode == kOpDefB ? 1 : 4;
    if (operands.size() != values + 1) return Fail("definition takes a register and " + std::to_string(values) + " values");
    std::vector<uint32_t> params;
    if (!Destination(operands[0], 0, &params)) return false;
    const uint32_t type = RegisterTypeOf(params[0]);
    const uint32_t wanted = opcode == kOpDef ? kRegConst : opcode == kOpDefI ? kRegConstInt : kRegConstBool;
    // The register type must fit the mnemonic and the write mask must be full, so "def c0.x, ..."
    // is refused.
    if (type != wanted || (params[0] >> 16 & 0xF) != 0xF) return Fail("definition of the wrong register kind");
    for (size_t i = 1; i < operands.size(); ++i) {
        uint32_t bits = 0;
        if (opcode == kOpDef) {
            float value = 0;
            if (!ParseFloat(operands[i], &value)) return Fail("not a number: '" + std::string(operands[i]) + "'");
            if (!std::isfinite(value)) return Fail("not a finite number: '" + std::string(operands[i]) + "'");
            // Copies the bit pattern instead of converting the value: 1.0 becomes 0x3F800000.
            std::memcpy(&bits, &value, sizeof bits);
        } else if (opcode == kOpDefI) {
            int32_t value = 0;
            if (!ParseInt(operands[i], &value)) return Fail("not an integer: '" + std::string(operands[i]) + "'");
            bits = static_cast<uint32_t>(value);
        } else {
            const std::string word = Lower(operands[i]);
            if (word != "true" && word != "false") return Fail("not true or false: '" + std::string(operands[i]) + "'");
            bits = word == "true" ? 1 : 0;
        }
        params.push_back(bits);
    }
    // def and defi carry five tokens, defb two.
    mTokens->push_back(opcode | (mVersion.HasLengths() ? static_cast<uint32_t>(params.size()) << 24 : 0));
    mTokens->insert(mTokens->end(), params.begin(), params.end());
    return true;
}

// Accepts digits only, with no sign or space. Five digits give at most 99999, so neither the
// arithmetic here nor the sum of two indices in Register can overflow.
bool ParseIndex(std::string_view text, uint32_t* out) {
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    *out = value;
    return true;
}

// Reads the name, the index and an optional bracket, and leaves any mask, swizzle or suffix in
// rest as a view into text. The token it stores has only the parameter bit, type and index;
// Destination and Source add the other fields. relative is set only when there is a bracket.
bool cAssembler::Register(std::string_view text, uint32_t* param, std::optional<uint32_t>* relative,
                          std::string_view* rest) {
    size_t letters = 0;
    while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters]))) ++letters;
    // The whole run of letters is compared, in lower case, so "oDepth" can match only "odepth" and
    // never a shorter name.
    const std::string prefix = Lower(text.substr(0, letters));
    const sRegisterName* found = nullptr;
    const auto search = [&](const auto& table) {
        for (const sRegisterName& entry : table)
            if (prefix == entry.prefix) return &entry;
        return static_cast<const sRegisterName*>(nullptr);
    };
    found = mVersion.pixel ? search(kPixelRegisters) : search(kVertexRegisters);
    if (!found) return Fail("unknown register '" + std::string(text) + "'");
    size_t at = letters;
    uint32_t index = 0;
    if (found->fixedIndex >= 0) {
        index = static_cast<uint32_t>(found->fixedIndex);
    } else {
        size_t digits = at;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        // The digits may be left out only before a bracket: "c[a0.x]" starts from index 0.
        if (digits == at && !(digits < text.size() && text[digits] == '[')) return Fail("register '" + std::string(text) + "' needs an index");
        if (digits > at && !ParseIndex(text.substr(at, digits - at), &index)) return Fail("bad register index in '" + std::string(text) + "'");
        at = digits;
    }
    if (at < text.size() && text[at] == '[') {
        const size_t close = text.find(']', at);
        if (close == std::string_view::npos) return Fail("unclosed '[' in '" + std::string(text) + "'");
        std::string inside;
        for (char c : text.substr(at + 1, close - at - 1))
            if (!std::isspace(static_cast<unsigned char>(c))) inside += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Forms: a0.x, al, a0.x+N, N+a0.x.
        std::string addressPart = inside;
        uint32_t offset = 0;
        // The number may stand on either side of the plus sign, so "a0.x+5" and "5+a0.x" mean the
        // same. Without a plus the whole text must name an address register, so "c[5]" is refused.
        const size_t plus = inside.find('+');
        if (plus != std::string::npos) {
            const std::string left = inside.substr(0, plus), right = inside.substr(plus + 1);
            uint32_t number = 0;
            if (ParseIndex(left, &number)) addressPart = right;
            else if (ParseIndex(right, &number)) addressPart = left;
            else return Fail("bad relative address '" + inside + "'");
            offset = number;
        }
        uint32_t addressType = 0, addressIndex = 0, component = 0;
        if (addressPart == "al") {
            addressType = kRegLoop;
        } else if (addressPart.size() >= 2 && addressPart[0] == 'a' && std::isdigit(static_cast<unsigned char>(addressPart[1]))) {
            addressType = kRegAddress;
            size_t dot = addressPart.find('.');
            if (!ParseIndex(addressPart.substr(1, dot == std::string::npos ? std::string::npos : dot - 1), &addressIndex) || addressIndex != 0)
                return Fail("relative addressing needs a0 or aL");
            if (dot != std::string::npos) {
                const std::string c = addressPart.substr(dot + 1);
                const size_t pos = std::string_view("xyzw").find(c);
                // The size test is needed besides the search, since find places both an empty
                // string and "xy" at 0.
                if (c.size() != 1 || pos == std::string_view::npos) return Fail("bad address component '" + c + "'");
                component = static_cast<uint32_t>(pos);
            }
        } else {
            return Fail("relative addressing needs a0 or aL, got '" + addressPart + "'");
        }
        if (mVersion.major == 1 && (addressType != kRegAddress || component != 0))
            return Fail("version 1 programs address relative to a0.x only");
        // A number before the bracket and one inside it add up: "c4[a0.x+5]" has index 9. In the
        // address token, multiplying by 0x55 repeats the two-bit component in all four swizzle
        // places, so z, which is 2, gives 0xAA.
        index += offset;
        *relative = kParamBit | RegisterTypeBits(addressType) | addressIndex | (component * 0x55u) << 16;
        at = close + 1;
    }
    // Tested after the offset has been added, so the sum is held to the limit as well.
    if (index > kMaxRegisterIndex) return Fail("register index " + std::to_string(index) + " out of range");
    *param = kParamBit | RegisterTypeBits(found->type) | index;
    *rest = text.substr(at);
    return true;
}

// Adds the write mask at bit 16 and the caller's modifiers, which are already in position. Without
// a mask all four components are written.
bool cAssembler::Destination(std::string_view text, uint32_t modifiers, std::vector<uint32_t>* out) {
    uint32_t param = 0;
    std::optional<uint32_t> relative;
    std::string_view rest;
    if (!Register(text, &param, &relative, &rest)) return false;
    if (relative) return Fail("relative destinations are not supported: '" + std::string(text) + "'");
    uint32_t mask = 0xF;
    if (!rest.empty()) {
        if (rest.front() != '.' || rest.size() < 2 || rest.size() > 5) return Fail("bad write mask in '" + std::string(text) + "'");
        mask = 0;
        int last = -1;
        for (char c : Lower(rest.substr(1))) {
            const size_t pos = std::string_view("xyzw").find(c);
            const size_t rgba = std::string_view("rgba").find(c);
            const int component = static_cast<int>(pos != std::string_view::npos ? pos : rgba);
            // Letters must rise in x, y, z, w order without repeats: ".xz" gives 1 | 4 = 5, while
            // ".zx" and ".xx" are refused. A letter in neither set was turned from npos into -1
            // and fails here too.
            if (component < 0 || component > 3 || component <= last) return Fail("bad write mask in '" + std::string(text) + "'");
            mask |= 1u << component;
            last = component;
        }
    }
    out->push_back(param | mask << 16 | modifiers);
    return true;
}

// Appends one token, or two for a relative source from version 2 on. A prefix and a suffix share
// the single modifier field at bit 24, so they have to be merged into one code.
bool cAssembler::Source(std::string_view text, std::vector<uint32_t>* out) {
    uint32_t modifier = 0;
    if (text.size() > 1 && text[0] == '-') {
        modifier = 1;
        text = Trim(text.substr(1));
    } else if (text.size() > 2 && text[0] == '1' && text[1] == '-') {
        modifier = 6;
        text = Trim(text.substr(2));
    } else if (text.size() > 1 && text[0] == '!') {
        modifier = 13;
        text = Trim(text.substr(1));
    }
    uint32_t param = 0;
    std::optional<uint32_t> relative;
    std::string_view rest;
    if (!Register(text, &param, &relative, &rest)) return false;
    const size_t underscore = rest.find('_');
    std::string suffix = underscore == std::string_view::npos ? "" : Lower(rest.substr(underscore + 1));
    std::string_view swizzleText = rest.substr(0, underscore);
    if (!suffix.empty()) {
        struct sSuffix {
            const char* name;
            uint32_t plain, negated;
        };
        constexpr sSuffix kSuffixes[] = {{"bias", 2, 3}, {"bx2", 4, 5}, {"x2", 7, 8}, {"dz", 9, 9},
                                         {"db", 9, 9},   {"dw", 10, 10}, {"da", 10, 10}, {"abs", 11, 12}};
        const sSuffix* found = nullptr;
        for (const sSuffix& s : kSuffixes)
            if (suffix == s.name) found = &s;
        // Only a minus sign can be joined with a suffix, and only where the table has a separate
        // negated code. "-c0_bx2" turns modifier 1 into 5, while "-t0_dz" is refused because both
        // of its codes are 9.
        if (!found || (modifier != 0 && modifier != 1) || (modifier == 1 && found->plain == found->negated))
            return Fail("bad source modifier in '" + std::string(text) + "'");
        modifier = modifier == 1 ? found->negated : found->plain;
    }
    uint32_t swizzle = 0xE4;  // .xyzw
    if (!swizzleText.empty()) {
        if (swizzleText.front() != '.' || swizzleText.size() < 2 || swizzleText.size() > 5)
            return Fail("bad swizzle in '" + std::string(text) + "'");
        const std::string letters = Lower(swizzleText.substr(1));
        uint32_t components[4] = {};
        for (size_t i = 0; i < 4; ++i) {
            // A short swizzle repeats its last letter: ".x" reads as xxxx and ".xy" as xyyy, which
            // packs to 0x54.
            const char c = letters[std::min(i, letters.size() - 1)];
            size_t pos = std::string_view("xyzw").find(c);
            if (pos == std::string_view::npos) pos = std::string_view("rgba").find(c);
            if (pos == std::string_view::npos) return Fail("bad swizzle in '" + std::string(text) + "'");
            components[i] = static_cast<uint32_t>(pos);
        }
        swizzle = components[0] | components[1] << 2 | components[2] << 4 | components[3] << 6;
    }
    param |= swizzle << 16 | modifier << 24;
    // In version 1 this bit is all that marks relative addressing. Register has already made sure
    // that the address is a0.x there, so no second token is needed.
    if (relative) param |= kRelativeBit;
    out->push_back(param);
    // From version 2 on, the address register follows as a token of its own.
    if (relative && mVersion.major >= 2) out->push_back(*relative);
    return true;
}

}  // namespace

// tokens must not be null, while messages may be. Old tokens are discarded, but messages are added
// to what the string already holds.
bool KRAssembleShader(std::string_view text, const D3DXMACRO* macros, std::vector<uint32_t>* tokens,
                      std::string* messages) {
    cAssembler assembler(tokens, messages);
    if (assembler.Run(text, macros)) return true;
    // Drops what was written before the error, so that a failed call cannot leave a partial
    // program behind.
    tokens->clear();
    return false;
}
