// Script buffers and files: lines, '$' references, includes and their error reports.
#include "framework/script/KRCommandParser.h"

#include "framework/files/KRDirectory.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cstring>

using nKRCommandParser::cError;
using nKRCommandParser::Require;

namespace {

// Longest text ExpandVariables takes.
constexpr uint32_t kMaxExpandInput = 2048;

constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void Append(cKRString& text, const char* more) { text.AppendChars(more, static_cast<uint32_t>(std::strlen(more))); }

}  // namespace

// Rebuilds the text in one pass, and inserted values are not scanned again, so a '$' inside a
// value stays as it is. With x set to 1+2 and parenthesize on, "$x*2" becomes "(1+2)*2" while
// "${x}*2" becomes "1+2*2". "$$" yields a single '$'.
void cKRCommandParser::ExpandVariables(cKRString& text, bool parenthesize) {
    if (text.IsEmpty() || !std::memchr(text.CStr(), '$', text.Length())) return;
    // Only text that holds a '$' gets this far, so longer text without references passes through
    // untouched. The longest accepted input is 2047 characters.
    if (text.Length() >= kMaxExpandInput) throw cError("INTERNAL BUFFER OVERFLOW");
    const cKRString source(text);
    text.Clear();
    const char* at = source.CStr();
    for (;;) {
        const char* dollar = std::strchr(at, '$');
        if (!dollar) {
            text.AppendChars(at, static_cast<uint32_t>(std::strlen(at)));
            break;
        }
        text.AppendChars(at, static_cast<uint32_t>(dollar - at));
        at = dollar + 1;
        if (*at == '$') {
            text.AppendChars("$", 1);
            ++at;
            continue;
        }
        bool braced = *at == '{';
        if (braced) ++at;
        if (!*at) throw cError("missing variable name");
        // A name may start with ':' but not with a digit, so "$1" throws. The scan below takes
        // every letter, digit, '_' and ':' it can, so braces are needed when such a character
        // follows the reference, as in "${x}1".
        if (!IsLetter(*at) && *at != '_' && *at != ':') throw cError("bad variable name");
        const char* nameStart = at;
        while (IsLetter(*at) || IsDigit(*at) || *at == '_' || *at == ':') ++at;
        cKRString name(nameStart, static_cast<uint32_t>(at - nameStart));
        if (braced) {
            if (*at != '}') throw cError("missing '}'");
            ++at;
        }
        const char* value = GetVariable(name.CStr());
        if (!value) throw cError("Unknown variable: '%s'", name.CStr());
        bool wrap = parenthesize && !braced;
        if (wrap) text.AppendChars("(", 1);
        text.AppendChars(value, static_cast<uint32_t>(std::strlen(value)));
        if (wrap) text.AppendChars(")", 1);
        // Values are not bounded by the input limit; the result is, like any line.
        if (text.Length() > kMaxLineLength) throw cError("INTERNAL BUFFER OVERFLOW");
    }
}

// Must run while mErrorText still holds the failed line's message, since the prefix goes in front
// of that text. With mIgnoreErrors set it returns, and ParseBuffer goes on with the next line.
void cKRCommandParser::ReportBufferError(const char* sourceName, int32_t line) {
    if (!mErrorReported) {
        cKRString prefix;
        prefix.Sprintf("%s(%d): error: ", sourceName, line);
        mErrorText.Insert(0, prefix);
        cBQDebugMessage(8, "KRCommandParser", __LINE__).Log("CommandParser", 2, "\n%s\n", mErrorText.CStr());
    }
    if (mIgnoreErrors) return;
    // Set only when the error is thrown on. While it stays set, an enclosing ParseBuffer that
    // catches the same error adds no second prefix and no second log entry, so the message keeps
    // the innermost file and line.
    mErrorReported = true;
    throw cError::FromText(mErrorText.CStr());
}

// Cuts the text into lines in place by writing zeros over the line breaks, so the buffer must be
// writable and end with a zero; the length argument is not used. Nested includes come back here
// through ParseLine.
void cKRCommandParser::ParseBuffer(char* text, uint32_t, const char* sourceName) {
    KR_ASSERT(text != nullptr);
    cKRString savedName(mSourceName);
    mSourceName.AssignCString(sourceName ? sourceName : "");
    const cKRString name(mSourceName);  // the source name may change under nested buffers
    // Depths are taken on entry, so an included buffer is measured against its own start and
    // blocks still open in the including file do not count as unbalanced.
    size_t setDepth = mCommandSets.size();
    size_t metaDepth = mMetaBlocks.size();
    int32_t number = 0;
    for (char* line = text; line;) {
        // A line ends at the first CR or LF; the other one of the pair right after it
        // belongs to the same break.
        char* end = line + std::strcspn(line, "\r\n");
        char* next = nullptr;
        if (*end) {
            char first = *end;
            *end = 0;
            next = end + 1;
            // "\r\n" is one break, while "\n\n" is two, which keeps the empty line in the count.
            // After a final break, next points at the terminator, so one last empty line is
            // parsed.
            if ((*next == '\r' || *next == '\n') && *next != first) ++next;
        }
        // Counted in a local and stored again for each line, because a nested buffer leaves its
        // own number in mLineNumber.
        mLineNumber = ++number;
        try {
            ParseLine(line);
        } catch (const cIKRExceptionBase&) {
            ReportBufferError(name.CStr(), number);
        }
        line = next;
    }
    if (mCommandSets.size() != setDepth)
        throw cError("Unbalanced block command in '%s': too many or two few 'end's.\n", name.CStr());
    if (mMetaBlocks.size() != metaDepth)
        throw cError("Unbalanced meta command in '%s': look for missing close tag (e.g. endif/enddef)\n", name.CStr());
    mSourceName = savedName;
}

// With kFileResolve the path is resolved against the source being parsed, so it depends on
// mSourceName at the time of the call. kFileOptional forgives only a failed read; an unsupported
// path type throws regardless.
void cKRCommandParser::ParseFile(const char* path, uint32_t flags) {
    cKRString resolved(path);
    if (flags & kFileResolve) mFileSource->ResolvePath(path, mSourceName.CStr(), resolved);
    if (!mFileSource->IsPathSupported(resolved.CStr())) {
        mErrorText.Sprintf("Path type not supported: %s", path);
        throw cError::FromText(mErrorText.CStr());
    }
    std::vector<char> buffer;
    if (!mFileSource->ReadFile(resolved.CStr(), buffer)) {
        if (flags & kFileOptional) return;
        throw cError("File not found");
    }
    // The last character of the buffer is taken to be the terminating zero that ParseBuffer stops
    // at, and is left out of the length.
    ParseBuffer(buffer.data(), static_cast<uint32_t>(buffer.size() - 1), resolved.CStr());
}

// Splits the pattern into a folder and a name filter and gives each match to ParseFile. A failing
// file does not stop the others: messages are collected and thrown together at the end. A pattern
// that matches nothing is not an error.
void cKRCommandParser::ParseFiles(const char* pattern, uint32_t flags) {
    cKRString resolved(pattern);
    if (flags & kFileResolve) mFileSource->ResolvePath(pattern, mSourceName.CStr(), resolved);
    // The folder is listed here, not by the file source, so it passes the same path check
    // as a single file before anything is searched.
    if (!mFileSource->IsPathSupported(resolved.CStr())) {
        mErrorText.Sprintf("Path type not supported: %s", pattern);
        throw cError::FromText(mErrorText.CStr());
    }
    cKRString drive, directory, name, extension;
    KRSplitPath(resolved, &drive, &directory, &name, &extension);
    cKRString folder(drive);
    folder.AppendString(directory);
    name.AppendString(extension);
    tKRNameList paths;
    cKRDirectoryList listing(folder);
    listing.SetFilter(name, false);
    if (flags & kFileSubfolders) {
        listing.CollectFiles(folder, paths, true);
    } else {
        tKRNameList names;
        listing.GetFiles(names);
        for (const cKRString& file : names) {
            cKRString path(folder);
            path.AppendString(file);
            paths.push_back(path);
        }
    }
    // Host listings come in no fixed order; scripts are parsed by name.
    std::sort(paths.begin(), paths.end(),
              [](const cKRString& a, const cKRString& b) { return KRComparePathText(a, b) < 0; });
    cKRString errors;
    for (const cKRString& path : paths) {
        try {
            // The paths were built from the resolved folder, so resolving them again is switched
            // off. The other flags stay; with kFileOptional, a file that vanished after the
            // listing is skipped.
            ParseFile(path.CStr(), flags & ~kFileResolve);
            continue;
        } catch (const cIKRExceptionBase& error) {
            // The heading is written with the first failure only, and from then on a non-empty
            // text also marks that something failed.
            if (errors.IsEmpty()) errors.AssignCString("Errors parsing files!\n");
            errors.AppendChars("\n", 1);
            errors.AppendString(path);
            errors.AppendChars("\n\t", 2);
            Append(errors, error.GetMessage());
        } catch (...) {
            if (errors.IsEmpty()) errors.AssignCString("Errors parsing files!\n");
            errors.AppendChars("\n", 1);
            errors.AppendString(path);
            Append(errors, "\n\tUnknown exception");
        }
    }
    if (!errors.IsEmpty()) throw cError::FromText(errors.CStr());
}
