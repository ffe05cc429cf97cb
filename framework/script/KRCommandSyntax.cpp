/*
 * Turns a command's argument description into typed parsing and help text. Define reads
 * description lines and their variadic arguments into positional arguments, options and enum
 * types. Parse then walks the tokens and writes the converted values straight through the stored
 * out pointers, so those variables must still exist at that time. GetHelp prints the same
 * definitions. Errors and help share one message buffer, which ParseCommand uses as the text of
 * the exception it throws.
 */
#include "framework/script/KRCommandSyntax.h"

#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandError.h"
#include "framework/text/KRStringFields.h"
#include "platform/AsciiCase.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kItemSeparators = " \t\n";

struct sTypeName {
    const char* name;
    int32_t code;
};
// Definition names, matched without ASCII case.
constexpr sTypeName kTypeNames[] = {
    {"bool", cKRCommandSyntax::kTypeBool},          {"int", cKRCommandSyntax::kTypeInt},
    {"float", cKRCommandSyntax::kTypeFloat},        {"double", cKRCommandSyntax::kTypeDouble},
    {"cstr", cKRCommandSyntax::kTypeCString},       {"cstring", cKRCommandSyntax::kTypeCString},
    {"string", cKRCommandSyntax::kTypeString},      {"vector2", cKRCommandSyntax::kTypeVector2},
    {"vector3", cKRCommandSyntax::kTypeVector3},    {"vector4", cKRCommandSyntax::kTypeVector4},
    {"colorRGB", cKRCommandSyntax::kTypeColorRGB},  {"colorRGBA", cKRCommandSyntax::kTypeColorRGBA},
    {"colorARGB", cKRCommandSyntax::kTypeColorARGB}};
// These are compared with the whole item and with case, so they take neither a name nor "[]".
constexpr sTypeName kPercentForms[] = {{"%b", cKRCommandSyntax::kTypeBool},
                                       {"%d", cKRCommandSyntax::kTypeInt},
                                       {"%f", cKRCommandSyntax::kTypeFloat},
                                       {"%g", cKRCommandSyntax::kTypeFloat},
                                       {"%s", cKRCommandSyntax::kTypeCString}};
// Help names by type code.
constexpr const char* kHelpNames[] = {"invalid", "bool",    "int",     "float",   "double", "string", "string",
                                      "vector2", "vector3", "vector4", "rgb",     "rgba",   "rgba"};

// The letter is what keeps negative numbers usable as values: "-5" and "-.5" are not switches,
// "-x" is. A lone "-" is a value too.
bool IsSwitch(const char* token) {
    return token[0] == '-' && platform::IsAsciiLetter(token[1]);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[1024];  // each help piece is at most 1023 bytes
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Converts one text into a value of a scalar or vector type. Without an out pointer
// nothing is stored; vector and colour types need a parser.
void ConvertScalar(int32_t code, void* out, const char* text, cIKRCommandParser* parser) {
    if (!out) return;
    switch (code) {
        // The result is written as one byte. Without a parser only a nonzero number counts as
        // true, so the word "true" gives false.
        case cKRCommandSyntax::kTypeBool:
            *static_cast<uint8_t*>(out) = parser ? parser->EvalBool(text) : std::atoi(text) != 0;
            break;
        case cKRCommandSyntax::kTypeInt:
            *static_cast<int32_t*>(out) = parser ? parser->EvalInt(text) : std::atoi(text);
            break;
        case cKRCommandSyntax::kTypeFloat:
            *static_cast<float*>(out) =
                parser ? parser->EvalFloat(text) : static_cast<float>(std::strtod(text, nullptr));
            break;
        case cKRCommandSyntax::kTypeDouble:
            *static_cast<double*>(out) = parser ? parser->EvalFloat(text) : std::strtod(text, nullptr);
            break;
        // Only the pointer is stored, so the variable is good for as long as the token text is.
        case cKRCommandSyntax::kTypeCString: *static_cast<const char**>(out) = text; break;
        case cKRCommandSyntax::kTypeString: *static_cast<std::string*>(out) = text; break;
        default:
            if (!parser) return;
            float* v = static_cast<float*>(out);
            switch (code) {
                case cKRCommandSyntax::kTypeVector2: parser->EvalVector2(v, text, 1); break;
                case cKRCommandSyntax::kTypeVector3: parser->EvalVector3(v, text, 1); break;
                case cKRCommandSyntax::kTypeVector4: parser->EvalVector4(v, text, 1); break;
                case cKRCommandSyntax::kTypeColorRGB: parser->EvalColor3(v, text); break;
                case cKRCommandSyntax::kTypeColorRGBA: parser->EvalColor(v, text); break;
                default: parser->EvalColorARGB(v, text); break;
            }
    }
}

// Element must fit both the code and the caller's variable: out is cast unchecked to a std::vector
// of exactly this type. The element starts zeroed or empty.
template <class Element>
void AppendConverted(void* out, int32_t code, const char* text, cIKRCommandParser* parser) {
    Element element{};
    ConvertScalar(code, &element, text, parser);
    static_cast<std::vector<Element>*>(out)->push_back(element);
}

}  // namespace

cKRCommandSyntax::cKRCommandSyntax(bool helpSwitch) : mHelpSwitch(helpSwitch) {}

// After each line come the arguments it calls for, in reading order, and a null line ends the
// list. For "-size^ <w:int> [h:int]" they are the bit for '^', the pointer for w, the pointer for
// h and the help text. The types are not checked, so a missing or wrong one shifts all that
// follow. Earlier definitions are dropped first.
int32_t cKRCommandSyntax::Define(const char* description, const char* line, ...) {
    mDescription = description ? description : "";
    mArgumentHelp.clear();
    mPositional.clear();
    mOptions.clear();
    mEnums.clear();
    mMessage = "no error";
    va_list args;
    va_start(args, line);
    int32_t result = kDefineOk;
    for (const char* at = line; at && result == kDefineOk; at = va_arg(args, const char*)) {
        result = DefineLine(at, args);
        // Leaves before the loop's va_arg: a failed line may have arguments still unread, so the
        // next one need not be a line.
        if (result != kDefineOk) break;
    }
    va_end(args);
    return result;
}

int32_t cKRCommandSyntax::DefineLine(const char* line, va_list& args) {
    // An enum line takes only its table, no help text. It must precede the lines that name the
    // type, as TypeFromName searches just the enums defined so far. The table must outlive this
    // object, since GetHelp reads it again.
    if (line[0] == ':') {
        const sKRCommandEnumEntry* entries = va_arg(args, const sKRCommandEnumEntry*);
        mEnums.push_back({line + 1, cKRCommandEnumTable(entries), entries});
        return kDefineOk;
    }
    std::string rest = line;
    std::string item = KRNextToken(rest, kItemSeparators);
    sOption option;
    bool isOption = IsSwitch(item.c_str());
    if (isOption) {
        option.name = item.substr(1);
        option.givenBit = -1;
        if (!option.name.empty() && option.name.back() == '^') {
            option.name.pop_back();
            option.givenBit = va_arg(args, int32_t);
        }
        item = KRNextToken(rest, kItemSeparators);
    }
    std::vector<sArgument>& list = isOption ? option.arguments : mPositional;
    int32_t depth = 0;
    for (; !item.empty(); item = KRNextToken(rest, kItemSeparators)) {
        // Belongs to the argument before it and takes no variadic argument itself. It must end the
        // line exactly; even a blank after it is refused. It also turns the argument into an
        // array, so its out pointer must be a vector.
        if (item == "...") {
            size_t length = std::strlen(line);
            bool atEnd = rest.empty() && length >= 3 && std::strcmp(line + length - 3, "...") == 0;
            if (list.empty() || !atEnd) return kDefineMisplacedEllipsis;
            list.back().type |= kArray | kRepeating;
            continue;
        }
        sArgument argument{kTypeInvalid, {}, nullptr, true, -1};
        if (item.front() == '[') {
            item.erase(0, 1);
            argument.required = false;
            ++depth;
        }
        // An item may close several brackets but opens at most one: "[<a:int> [<b:int>]]" takes
        // depth to 1, 2 and back to 0.
        while (!item.empty() && item.back() == ']') {
            item.pop_back();
            --depth;
        }
        argument.out = va_arg(args, void*);
        if (!item.empty() && item.back() == '^') {
            item.pop_back();
            argument.givenBit = va_arg(args, int32_t);
        }
        bool percent = false;
        for (const sTypeName& form : kPercentForms)
            if (item == form.name) {
                argument.type = form.code;
                percent = true;
            }
        if (!percent) {
            if (item.size() >= 2 && item.front() == '<' && item.back() == '>') item = item.substr(1, item.size() - 2);
            size_t colon = item.find(':');
            if (colon != std::string::npos) {
                argument.name = item.substr(0, colon);
                item.erase(0, colon + 1);
            }
            argument.type = TypeFromName(item);
        }
        list.push_back(std::move(argument));
    }
    // Read for every option or argument line, so a null must be passed when there is no help;
    // otherwise the next line would be taken as the help.
    const char* help = va_arg(args, const char*);
    if (isOption) {
        option.help = help ? help : "";
        mOptions.push_back(std::move(option));
    } else if (help) {
        mArgumentHelp += help;
    }
    return depth == 0 ? kDefineOk : kDefineUnbalanced;
}

// Built-in names win over enums of the same name. The second enum defined gets kTypeFirstEnum + 1,
// and a final "[]" adds kArray. An unknown name does not fail Define; it is reported as kBadType
// once a token reaches that argument.
int32_t cKRCommandSyntax::TypeFromName(const std::string& text) const {
    std::string name = text;
    int32_t flags = 0;
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
        name.resize(name.size() - 2);
        flags = kArray;
    }
    for (const sTypeName& type : kTypeNames)
        if (platform::EqualsNoCase(name.c_str(), type.name)) return type.code | flags;
    for (size_t i = 0; i < mEnums.size(); ++i)
        if (platform::EqualsNoCase(name.c_str(), mEnums[i].name.c_str()))
            return (kTypeFirstEnum + static_cast<int32_t>(i)) | flags;
    return kTypeInvalid | flags;
}

// -1 means no bit was asked for. Others wrap at 32, so 33 sets bit 1.
void cKRCommandSyntax::SetGiven(int32_t bit) {
    if (bit != -1) mGiven |= 1u << (static_cast<uint32_t>(bit) % 32);
}

// The first token is the command name. Switches may stand between positional arguments, which are
// filled in order. Variables of absent arguments are not touched, so callers set defaults
// beforehand; after an error, values converted so far stay written.
int32_t cKRCommandSyntax::Parse(int32_t count, const char** tokens, cIKRCommandParser* parser) {
    mMessage = "no error";
    mGiven = 0;
    const char* commandName = count > 0 ? tokens[0] : "";
    const char** cursor = tokens + (count > 0 ? 1 : 0);
    const char** end = tokens + (count > 0 ? count : 0);
    size_t next = 0;
    while (cursor < end) {
        if (IsSwitch(*cursor)) {
            int32_t result = ParseOption(cursor, end, parser);
            // GetHelp leaves its text in mMessage, so the caller finds the help where an error
            // would be.
            if (result == kHelpAsked) GetHelp(commandName, 1);
            if (result != kOk) return result;
            continue;
        }
        if (next >= mPositional.size()) {
            mMessage =
                Format("Too many default arguments (expecting at most %d)\n", static_cast<int>(mPositional.size()));
            return kTooManyArguments;
        }
        int32_t result = Convert(mPositional[next++], *cursor++, parser);
        if (result != kOk) return result;
    }
    // Only the first unfilled argument is looked at, so required ones belong before optional ones.
    if (next < mPositional.size() && mPositional[next].required) {
        mMessage = "Not enough arguments";
        return kNotEnoughArguments;
    }
    return kOk;
}

int32_t cKRCommandSyntax::ParseOption(const char**& cursor, const char** end, cIKRCommandParser* parser) {
    const char* name = *cursor + 1;
    ++cursor;
    // Tested before the defined options, so with the help switch on a defined "h" is not reached.
    if (mHelpSwitch && (platform::EqualsNoCase(name, "help") || platform::EqualsNoCase(name, "h"))) return kHelpAsked;
    sOption* option = nullptr;
    for (sOption& candidate : mOptions)
        if (!option && platform::EqualsNoCase(candidate.name.c_str(), name)) option = &candidate;
    // Adds the option to the message already set, as in "Unknown enum 'x' of type T in -mode".
    auto fail = [&](int32_t result) {
        mMessage += " in -";
        mMessage += name;
        return result;
    };
    if (!option) {
        mMessage = Format("Unknown option '%s'", name);
        return fail(kUnknownOption);
    }
    SetGiven(option->givenBit);
    std::vector<sArgument>& arguments = option->arguments;
    size_t current = 0;
    bool appended = false;  // the repeating last argument has had an element
    // Stops at the next switch or when the option has all its arguments; what is left goes back to
    // Parse. With one argument defined, "-size 4 5" gives 4 to the option and 5 to the positional
    // list.
    while (cursor < end && current < arguments.size() && !IsSwitch(*cursor)) {
        int32_t result;
        // current stays on the repeating argument, so it takes every token up to the next switch.
        if (current + 1 == arguments.size() && (arguments[current].type & kRepeating)) {
            result = AppendElement(arguments[current], *cursor++, parser);
            appended = true;
        } else {
            result = Convert(arguments[current++], *cursor++, parser);
        }
        if (result != kOk) return fail(result);
    }
    if (current < arguments.size() && arguments[current].required && !appended) {
        // Counts the unbroken run of required arguments: with a and b required, c optional and
        // none given, it says 2.
        int missing = 0;
        for (size_t i = current; i < arguments.size() && arguments[i].required; ++i) ++missing;
        mMessage = Format("Not enough arguments: expecting at least %d more", missing);
        return fail(kNotEnoughArguments);
    }
    return kOk;
}

int32_t cKRCommandSyntax::Convert(sArgument& argument, const char* text, cIKRCommandParser* parser) {
    SetGiven(argument.givenBit);
    if (argument.type & kArray) {
        cKRCommandArgs elements;
        elements.Parse(text, false, false);
        for (int32_t i = 0; i < elements.GetTokenCount(); ++i) {
            int32_t result = AppendElement(argument, elements.GetToken(static_cast<uint32_t>(i)), parser);
            if (result != kOk) return result;
        }
        return kOk;
    }
    int32_t code = argument.type & kTypeMask;
    if (code >= kTypeBool && code < kTypeFirstEnum) {
        ConvertScalar(code, argument.out, text, parser);
        return kOk;
    }
    // Wraps to a huge value for codes below kTypeFirstEnum, hence the separate test of code.
    size_t index = static_cast<size_t>(code - kTypeFirstEnum);
    if (code >= kTypeFirstEnum && index < mEnums.size()) {
        int32_t value = 0;
        // The word is checked even without an out pointer, and the variable changes only on a
        // match.
        if (!mEnums[index].table.TryLookup(text, &value)) {
            mMessage = Format("Unknown enum '%s' of type %s", text, mEnums[index].name.c_str());
            return kUnknownKeyword;
        }
        if (argument.out) *static_cast<int32_t*>(argument.out) = value;
        return kOk;
    }
    mMessage = Format("Unknown arg type %d", static_cast<int>(code));
    return kBadType;
}

// Adds one element without clearing the vector, so values from an earlier parse remain unless the
// caller empties it. Enum types are refused here. Vector and colour types without a parser add
// nothing, yet return kOk.
int32_t cKRCommandSyntax::AppendElement(sArgument& argument, const char* text, cIKRCommandParser* parser) {
    int32_t code = argument.type & kTypeMask;
    if (code < kTypeBool || code >= kTypeFirstEnum) {
        mMessage = Format("Unknown vector arg type %d", static_cast<int>(argument.type));
        return kBadType;
    }
    void* out = argument.out;
    if (!out) return kOk;
    switch (code) {
        case kTypeBool: AppendConverted<uint8_t>(out, code, text, parser); break;
        case kTypeInt: AppendConverted<int32_t>(out, code, text, parser); break;
        case kTypeFloat: AppendConverted<float>(out, code, text, parser); break;
        case kTypeDouble: AppendConverted<double>(out, code, text, parser); break;
        case kTypeCString: AppendConverted<const char*>(out, code, text, parser); break;
        case kTypeString: AppendConverted<std::string>(out, code, text, parser); break;
        case kTypeVector2:
            if (parser) AppendConverted<std::array<float, 2>>(out, code, text, parser);
            break;
        case kTypeVector3:
        case kTypeColorRGB:
            if (parser) AppendConverted<std::array<float, 3>>(out, code, text, parser);
            break;
        default:
            if (parser) AppendConverted<std::array<float, 4>>(out, code, text, parser);
            break;
    }
    return kOk;
}

// The text lives in mTypeName and lasts until the next call. Repeating arrays get no "[]", since
// Usage marks them with " ...".
const char* cKRCommandSyntax::GetTypeName(int32_t code) {
    int32_t base = code & kTypeMask;
    if (base < kTypeFirstEnum)
        mTypeName = kHelpNames[base];
    else if (static_cast<size_t>(base - kTypeFirstEnum) < mEnums.size())
        mTypeName = mEnums[static_cast<size_t>(base - kTypeFirstEnum)].name;
    else
        mTypeName = "unknown";
    if ((code & kArray) && !(code & kRepeating)) mTypeName += "[]";
    return mTypeName.c_str();
}

// Closing brackets are gathered at the end, so two optional arguments print as "[<a:int>
// [<b:int>]]", however they were bracketed in the definition.
void cKRCommandSyntax::Usage(std::string& out, const std::vector<sArgument>& arguments, bool html) {
    if (html) out += "<i>";
    int optional = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const sArgument& argument = arguments[i];
        if (i > 0) out += " ";
        if (!argument.required) {
            out += "[";
            ++optional;
        }
        out += html ? "&lt;" : "<";
        const char* type = GetTypeName(argument.type);
        out += argument.name.empty() ? std::string(type) : argument.name + ":" + type;
        out += html ? "&gt;" : ">";
        if (argument.type & kRepeating) out += " ...";
    }
    out.append(static_cast<size_t>(optional), ']');
    if (html) out += "</i>";
    out += "\n";
}

// Each line is formatted on its own, so the buffer limit applies per line. Empty text still gives
// one line, and the html form leaves the prefix out.
void cKRCommandSyntax::HelpLines(std::string& out, const std::string& text, const char* prefix, bool html) {
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out += html ? Format("%s\n", piece.c_str()) : Format("%s%s\n", prefix, piece.c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// Detail 0 gives one summary line, 1 plain text and any other value html. The result stays valid
// until the next Define, Parse or GetHelp replaces mMessage.
const char* cKRCommandSyntax::GetHelp(const char* commandName, int32_t detail) {
    const char* name = commandName ? commandName : "";
    std::string out;
    if (detail == 0) {
        out = Format("%s, %s", name, mDescription.c_str());
    } else if (detail == 1) {
        out = std::string(name) + " ";
        Usage(out, mPositional, false);
        HelpLines(out, mArgumentHelp, "    ", false);
        out += "\n    Options:\n";
        for (const sOption& option : mOptions) {
            out += Format("    -%s ", option.name.c_str());
            Usage(out, option.arguments, false);
            HelpLines(out, option.help, "        ", false);
        }
        if (!mEnums.empty()) {
            out += "\n";
            for (const sEnumType& type : mEnums) {
                out += Format("%s%s:\n", "    ", type.name.c_str());
                for (const sKRCommandEnumEntry* entry = type.entries; entry && entry->name; ++entry)
                    out += Format("%s   %s\n", "    ", entry->name);
            }
        }
    } else {
        out = Format("<tr><td><a name=\"%s\"></a><b>%s</b> ", name, name);
        Usage(out, mPositional, true);
        out += "<br><blockquote><p>";
        HelpLines(out, mArgumentHelp, "", true);
        out += " Options:</p>";
        for (const sOption& option : mOptions) {
            out += Format("<b>-%s</b> ", option.name.c_str());
            Usage(out, option.arguments, true);
            out += "<br><blockquote>";
            HelpLines(out, option.help, "", true);
            out += "</blockquote>";
        }
        if (!mEnums.empty()) {
            out += "\n<p>Types:</p>\n";
            for (const sEnumType& type : mEnums) {
                out += Format("<p><b>%s</b></p><blockquote><i>", type.name.c_str());
                for (const sKRCommandEnumEntry* entry = type.entries; entry && entry->name; ++entry)
                    out += Format("%s</br>\n", entry->name);
                out += "</i></blockquote>";
            }
        }
        out += "</blockquote></td></tr>";
    }
    mMessage = std::move(out);
    return mMessage.c_str();
}

// A request for help also ends in the exception, with the help as its text, so the caller's
// command does not go on to run.
void cKRCommandSyntax::ParseCommand(cKRCommandArgs& args, cIKRCommandParser* parser) {
    int32_t count = 0;
    const char** tokens = nullptr;
    args.GetTokens(&count, &tokens);
    if (Parse(count, tokens, parser) != kOk) throw nKRCommandParser::cError::FromText(mMessage.c_str());
}
