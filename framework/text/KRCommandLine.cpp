/*
 * Holds a command line as a list of arguments together with its joined text, and looks up switches
 * in that list. Construction either splits one text into arguments or takes a ready argument array
 * and joins it. Look-ups scan the list from the front and return the first match. Inserting or
 * removing an argument changes the list and then rebuilds the text, so the two stay in step. A
 * free function uses those edits to put the program's path in first place.
 */
#include "framework/text/KRCommandLine.h"
#include "platform/AsciiCase.h"

#include "framework/text/KRSystemShims.h"

#include <algorithm>
#include <cstring>

namespace {

// The three prefixes are interchangeable in every switch look-up. A path such as /tmp therefore
// also matches as a switch named tmp.
bool IsSwitchPrefix(char c) { return c == '/' || c == '-' || c == '\\'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr char FoldLower(char c) { return platform::FoldAscii(c); }

// Both texts must have at least count characters; the callers compare lengths before they call
// this.
bool EqualWithoutCase(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (FoldLower(a[i]) != FoldLower(b[i])) return false;
    return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The file's base name: after the last "\", "/" or ":", without the extension, lower case.
cKRString BaseName(const char* path) {
    const char* start = path;
    for (const char* at = path; *at; ++at)
        if (*at == '\\' || *at == '/' || *at == ':') start = at + 1;
    // The directory is cut off before the dot is searched, so a dot in a folder name does no harm:
    // "C:\v1.2\Game.exe" gives "game".
    cKRString name(start);
    int32_t dot = name.RFindCString(".");
    if (dot >= 0) name.Resize(static_cast<uint32_t>(dot));
    name.MakeLower();
    return name;
}

}  // namespace

// The text is kept exactly as given, spacing included, until the first insertion or removal
// rebuilds it.
cKRCommandLine::cKRCommandLine(const char* text) : mText(text) { Split(mText.CStr()); }

// Each entry becomes one argument and is not split again, even if it contains blanks. Null entries
// are skipped, which shifts the later indices down.
cKRCommandLine::cKRCommandLine(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i]) mArgs.emplace_back(argv[i]);
    Rebuild();
}

bool cKRCommandLine::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRCommandLine::kIID) return KRAnswerInterface<cIKRCommandLine>(this, out);
    return false;
}

// Blanks outside double quotes separate arguments; enclosing quotes are dropped.
void cKRCommandLine::Split(const char* text) {
    mArgs.clear();
    size_t length = std::strlen(text);
    size_t begin = 0;
    while (begin < length && IsBlank(text[begin])) ++begin;
    while (length > begin && IsBlank(text[length - 1])) --length;
    size_t fieldStart = begin;
    // Counts the double quotes seen in the current field; an odd count means the scan is inside
    // quotes, where a blank does not separate. In -log:"a b" run, the first blank comes at count 1
    // and is kept, the second at count 2 and ends the argument.
    uint32_t quotes = 0;
    auto addArgument = [&](size_t from, size_t to) {
        // Quotes are dropped only when they enclose the whole field, so -log:"a b" keeps its own.
        // The length test stops a lone quote from serving as both ends; a pair with nothing
        // between gives an empty argument.
        if (to - from >= 2 && text[from] == '"' && text[to - 1] == '"') {
            ++from;
            --to;
        }
        mArgs.emplace_back(text + from, static_cast<uint32_t>(to - from));
    };
    for (size_t at = begin; at < length; ++at) {
        char c = text[at];
        if (c == '"') {
            ++quotes;
        } else if (IsBlank(c) && quotes % 2 == 0) {
            addArgument(fieldStart, at);
            while (at + 1 < length && IsBlank(text[at + 1])) ++at;
            fieldStart = at + 1;
            quotes = 0;
        }
    }
    // Adds the last field, which has no blank after it. An unclosed quote makes the rest of the
    // text one argument; an empty or all-blank text adds none.
    if (fieldStart < length) addArgument(fieldStart, length);
}

// Joins the arguments with single blanks and puts quotes around those that contain a blank, so
// game and a b become game "a b". Every change to mArgs after construction must be followed by
// this call, or GetCommandLine returns an outdated text.
void cKRCommandLine::Rebuild() {
    cKRString text;
    for (size_t i = 0; i < mArgs.size(); ++i) {
        if (i) text += ' ';
        const cKRString& argument = mArgs[i];
        bool hasBlank = std::any_of(argument.Data(), argument.Data() + argument.Length(), IsBlank);
        if (hasBlank) text += '"';
        text += argument;
        if (hasBlank) text += '"';
    }
    mText = std::move(text);
}

bool cKRCommandLine::GetCommandLine(cKRString& text) const {
    text = mText;
    return true;
}

// The reference points into the list, so it must not be held across InsertArg or RemoveArg. An
// index past the end gives the shared empty string.
const cKRString& cKRCommandLine::GetArgString(uint32_t index) const {
    return index < mArgs.size() ? mArgs[index] : mEmpty;
}

// Compares whole arguments, any switch prefix included, and starts at index 0, where the program
// path may be.
int32_t cKRCommandLine::FindArg(const char* text, bool caseSensitive) const {
    if (!text) return -1;
    for (size_t i = 0; i < mArgs.size(); ++i)
        if (mArgs[i].IsEqualCString(text, caseSensitive)) return static_cast<int32_t>(i);
    return -1;
}

int32_t cKRCommandLine::FindArgContaining(const char* text, bool caseSensitive) const {
    if (!text) return -1;
    for (size_t i = 0; i < mArgs.size(); ++i)
        if (mArgs[i].FindCString(text, 0, caseSensitive) >= 0) return static_cast<int32_t>(i);
    return -1;
}

bool cKRCommandLine::GetSwitchValue(const char* name, cKRString& value, bool unquote) const {
    if (!name || !*name) return false;
    size_t nameLength = std::strlen(name);
    for (const cKRString& argument : mArgs) {
        const char* text = argument.CStr();
        size_t length = argument.Length();
        // The minimum is prefix, name, colon and one character of value, so "-log:" without a
        // value does not match. The length test must come first because it also keeps the colon
        // look-up inside the text.
        if (length < nameLength + 3 || !IsSwitchPrefix(text[0]) || text[1 + nameLength] != ':') continue;
        if (!EqualWithoutCase(text + 1, name, nameLength)) continue;
        // For "-log:out" and the name log, the value starts at 3 + 2 = 5 and has 8 - 3 - 2 = 3
        // characters.
        const char* begin = text + nameLength + 2;
        size_t count = length - nameLength - 2;
        if (unquote && count >= 2 && IsQuote(begin[0]) && IsQuote(begin[count - 1])) {
            ++begin;
            count -= 2;
        }
        value.AssignChars(begin, static_cast<uint32_t>(count));
        return true;
    }
    return false;
}

// Covers both forms, the bare "-name" and "-name:value"; the value found is thrown away.
bool cKRCommandLine::HasSwitch(const char* name) const {
    if (FindSwitch(name, 0) >= 0) return true;
    cKRString scratch;
    return GetSwitchValue(name, scratch, true);
}

// The value follows the letter directly, without a separator: "-x12" gives "12" and "-x:12" gives
// ":12". A longer word starting with the letter matches too.
bool cKRCommandLine::GetLetterSwitchValue(char letter, cKRString& value, bool unquote) const {
    for (const cKRString& argument : mArgs) {
        const char* text = argument.CStr();
        uint32_t length = argument.Length();
        if (length < 2 || !IsSwitchPrefix(text[0]) || FoldLower(text[1]) != FoldLower(letter)) continue;
        if (length == 2) {
            // A bare switch counts as found, with an empty value.
            value.Clear();
        } else if (unquote && length >= 4 && text[2] == '"' && text[length - 1] == '"') {
            // Skips prefix, letter and opening quote and leaves out the closing one: -x"a" has 5
            // characters, so 5 - 4 = 1 is copied. With a length of 3 the same quote would be both
            // ends, hence the minimum of 4.
            value.AssignChars(text + 3, length - 4);
        } else {
            value.AssignChars(text + 2, length - 2);
        }
        return true;
    }
    return false;
}

// Matches the bare switch only, by exact length. To find repeated switches, call again with first
// set to the last result plus 1.
int32_t cKRCommandLine::FindSwitch(const char* name, uint32_t first) const {
    if (!name) return -1;
    size_t nameLength = std::strlen(name);
    for (size_t i = first; i < mArgs.size(); ++i) {
        const cKRString& argument = mArgs[i];
        if (argument.Length() == nameLength + 1 && IsSwitchPrefix(argument[0]) &&
            EqualWithoutCase(argument.CStr() + 1, name, nameLength))
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t cKRCommandLine::FindLetterSwitch(char letter, uint32_t first) const {
    for (size_t i = first; i < mArgs.size(); ++i) {
        const cKRString& argument = mArgs[i];
        if (argument.Length() == 2 && IsSwitchPrefix(argument[0]) && FoldLower(argument[1]) == FoldLower(letter))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The text becomes a single argument, without splitting or removal of quotes. An index past the
// end appends.
bool cKRCommandLine::InsertArg(const char* text, uint32_t index) {
    size_t at = std::min<size_t>(index, mArgs.size());
    mArgs.insert(mArgs.begin() + static_cast<ptrdiff_t>(at), cKRString(text));
    Rebuild();
    return true;
}

bool cKRCommandLine::RemoveArg(uint32_t index) {
    // Must come before the clamp below, where size() - 1 would wrap on an empty list. Otherwise an
    // index past the end removes the last argument.
    if (mArgs.empty()) return true;
    size_t at = std::min<size_t>(index, mArgs.size() - 1);
    mArgs.erase(mArgs.begin() + static_cast<ptrdiff_t>(at));
    Rebuild();
    return true;
}

void KRSetProgramArg(cIKRCommandLine& commandLine, const char* path) {
    cKRString programPath;
    if (path) {
        programPath.AssignChars(path, static_cast<uint32_t>(std::min<size_t>(std::strlen(path), 511)));
    } else {
        KRGetModuleFileName(programPath);
    }
    // Compares base names, so a first argument "game" is recognised as "C:\Games\Game.exe" and
    // replaced by the full path. Any other first argument is taken as a real one and is moved up
    // by the insertion at the end.
    if (commandLine.GetArgCount() > 0 && BaseName(commandLine.GetArg(0)) == BaseName(programPath.CStr())) {
        commandLine.RemoveArg(0);
        commandLine.InsertArg(programPath.CStr(), 0);
        return;
    }
    if (!programPath.IsEmpty()) commandLine.InsertArg(programPath.CStr(), 0);
}
