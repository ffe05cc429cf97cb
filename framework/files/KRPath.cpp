/*
 * Splits, joins, resolves and compares paths with drive letters, accepting both slash and
 * backslash as separators. Small helpers do the work on string views; the character and cIKRString
 * functions wrap them, adding length limits and null handling, and build results in local strings
 * before writing the output. Nearly all of it is pure text work: the system is asked only for the
 * current drive, a drive's working folder and whether a directory exists. cKRPath holds a full
 * path next to its four parts; its setters change the parts, and Compose rebuilds the full text
 * from them.
 */
#include "framework/files/KRPath.h"
#include "platform/AsciiCase.h"

#include "framework/com/KRMemory.h"
#include "framework/files/KRDirectory.h"
#include "platform/FileSystemInfo.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::FoldAscii;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view ViewOf(const cIKRString& text) { return std::string_view(text.Data(), text.Length()); }

// A null out means the caller does not want this part.
void Assign(cIKRString* out, std::string_view text) {
    if (out) out->AssignChars(text.data(), static_cast<uint32_t>(text.size()));
}

// The four parts of a path as views into it.
struct PathParts {
    // The parts keep their punctuation: "C:\a\b.txt" gives "C:", "\a\", "b" and ".txt", so joining
    // them restores the path. They are valid only while the path's text lives.
    std::string_view drive, directory, name, extension;
};

PathParts SplitView(std::string_view path) {
    PathParts parts;
    // A path ends at its first zero byte, as in the character forms.
    if (size_t zero = path.find('\0'); zero != std::string_view::npos) path = path.substr(0, zero);
    // Any character before the colon counts as a drive here; FixedDrive is what insists on a
    // letter.
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    // From the end by hand: find_last_of tries every separator at every byte.
    size_t directoryEnd = path.size();
    while (directoryEnd > 0 && !KRIsPathSeparator(path[directoryEnd - 1])) --directoryEnd;
    if (directoryEnd > 0) {
        parts.directory = path.substr(0, directoryEnd);
        path.remove_prefix(directoryEnd);
    }
    // Searched only after the directory is cut off, so the dot in "a.b\c" starts no extension. The
    // last dot decides: "x.tar.gz" gives "x.tar" and ".gz", and ".cfg" gives an empty name and the
    // extension ".cfg".
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name = path;
    } else {
        parts.name = path.substr(0, dot);
        parts.extension = path.substr(dot);
    }
    return parts;
}

// Cuts a part that is too long and always ends it with a zero. The size must be at least 1, or
// size - 1 would wrap.
void CopyPart(char* out, size_t size, std::string_view part) {
    if (!out) return;
    size_t n = std::min(part.size(), size - 1);
    if (n > 0) std::memcpy(out, part.data(), n);
    out[n] = 0;
}

// Adds the punctuation the parts lack: "C", "\a", "b" and "txt" give "C:\a\b.txt". Only the first
// character of drive is used, so "C" and "C:" are alike. Empty parts add nothing.
std::string Compose(std::string_view drive, std::string_view directory, std::string_view name,
                    std::string_view extension) {
    std::string out;
    if (!drive.empty()) {
        out += drive[0];
        out += ':';
    }
    if (!directory.empty()) {
        out += directory;
        if (!KRIsPathSeparator(directory.back())) out += '\\';
    }
    out += name;
    if (!extension.empty()) {
        if (extension[0] != '.') out += '.';
        out += extension;
    }
    return out;
}

// Joins root and relative and resolves "." and ".." in place; false when ".." climbs
// above the text's first component or a drive's root.
bool Normalize(std::string_view root, std::string_view relative, std::string& result) {
    std::string joined(root);
    if (!joined.empty() && !KRIsPathSeparator(joined.back())) joined += '\\';
    joined += relative;
    // The limit applies to the joined text before resolving, so a long path is refused even if its
    // ".." components would have shortened it.
    if (joined.size() >= kKRMaxFullPath) return false;
    bool endedInSeparator = !joined.empty() && KRIsPathSeparator(joined.back());

    std::string& res = result;
    res.clear();
    size_t compStart = 0;  // where the component being copied starts in res
    // Runs one step past the end so that the last component is resolved like those followed by a
    // separator.
    for (size_t i = 0; i <= joined.size(); ++i) {
        bool atEnd = i == joined.size();
        char c = atEnd ? '\0' : joined[i];
        if (!atEnd && !KRIsPathSeparator(c)) {
            res += c;
            continue;
        }
        std::string_view comp = std::string_view(res).substr(compStart);
        bool skipSeparator = false;
        // A dot component at the very start has nothing before it to resolve against and is kept:
        // with an empty root, "..\a" stays "..\a".
        if (comp == "." && compStart > 0) {
            res.resize(compStart);  // drops the dot; the separator before it stays
            skipSeparator = true;
        } else if (comp == ".." && compStart > 0) {
            // After a drive's root there is nothing to climb.
            if (compStart == 3 && res[1] == ':' && IsLetter(res[0])) return false;
            // For "C:\a\b\..\c" the ".." starts at 7, so prevEnd is 6 and prevStart 5; cutting res
            // to 5 leaves "C:\a\", and "c" then follows it.
            size_t prevEnd = compStart - 1;  // the separator before ".."
            size_t prevStart = prevEnd;
            while (prevStart > 0 && !KRIsPathSeparator(res[prevStart - 1])) --prevStart;
            // Two separators in a row have an empty component between them, as at the start of
            // "\\..".
            if (prevStart == prevEnd) return false;  // no component before
            // The first component must stay: both "a\.." and "\a\.." fail.
            if (prevStart == 0 || (prevStart == 1 && KRIsPathSeparator(res[0]))) return false;
            res.resize(prevStart);  // goes on from the separator that ends the one before
            skipSeparator = true;
        }
        if (atEnd) break;
        // After a resolved dot component res already ends in a separator, and another would double
        // it. Otherwise the separator is copied as it was, so its kind and any repeated separators
        // survive.
        if (!skipSeparator) res += c;
        compStart = res.size();
    }

    // Drops the separator that a resolved tail leaves behind: "C:\a\b\.." ends as "C:\a\" and
    // becomes "C:\a". The next two steps put a backslash back where it carries meaning: after a
    // bare drive, since "C:" is not the root "C:\", and where the joined text itself ended in a
    // separator. A final slash thus comes back as a backslash.
    if (!res.empty() && KRIsPathSeparator(res.back())) res.pop_back();
    if (res.size() == 2 && res[1] == ':') res += '\\';
    if (endedInSeparator && (res.empty() || !KRIsPathSeparator(res.back()))) res += '\\';
    return true;
}

// Picks the root that path is resolved against. Two leading separators keep their double root,
// "\a" goes to the root of the current drive, "c:\a" to that of C, and "c:a" or "a" to the working
// folder of the named or current drive.
bool MakeFull(std::string_view path, std::string& out) {
    std::string root;
    std::string_view rest;
    if (path.size() >= 2 && KRIsPathSeparator(path[0]) && KRIsPathSeparator(path[1])) {
        root = "\\\\";
        rest = path.substr(2);
    } else {
        char drive;
        if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) {
            // Clearing bit 0x20 turns a lower-case letter into upper case: 'c' (0x63) becomes 'C'
            // (0x43).
            drive = char(path[0] & ~0x20);
            rest = path.substr(2);
        } else {
            drive = platform::CurrentDriveLetter();
            rest = path;
        }
        if (!rest.empty() && KRIsPathSeparator(rest[0])) {
            root = std::string(1, drive) + ":\\";
            rest.remove_prefix(1);
        } else {
            // The folder may come without a final separator, so one is added. Without a known
            // folder a relative path cannot be completed and the call fails.
            if (!platform::WorkingFolderOfDrive(drive, root) || root.empty()) return false;
            if (!KRIsPathSeparator(root.back())) root += '\\';
        }
    }
    return Normalize(root, rest, out);
}

// The size includes the final zero: ten characters need eleven bytes. When the text does not fit,
// out is not touched.
bool FinishCharsResult(const std::string& text, char* out, size_t size) {
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool HasSeparatorKind(std::string_view text, char kind) { return text.find(kind) != std::string_view::npos; }

int32_t CompareNoCase(std::string_view a, std::string_view b) {
    cKRString left(a);
    return left.CompareChars(b.data(), static_cast<uint32_t>(b.size()), false);
}

// Forces a letter and a colon: "d" gives "d:" and "1:" gives "C:". An empty drive stays empty, so
// a path without one does not gain one.
std::string FixedDrive(std::string_view drive) {
    if (drive.empty()) return {};
    std::string fixed(drive.substr(0, 2));
    if (!IsLetter(fixed[0])) fixed[0] = 'C';
    if (fixed.size() < 2) fixed += ':';
    fixed[1] = ':';
    return fixed;
}

// Puts a separator on both sides: "a" gives "\a\", while a lone "\" stays as it is. Empty stays
// empty, or a bare file name would turn into a path from the root.
std::string FixedDirectory(std::string_view directory) {
    if (directory.empty()) return {};
    std::string fixed;
    if (!KRIsPathSeparator(directory.front())) fixed += '\\';
    fixed += directory;
    if (!KRIsPathSeparator(fixed.back())) fixed += '\\';
    return fixed;
}

std::string FixedExtension(std::string_view extension) {
    std::string fixed;
    if (!extension.empty() && extension[0] != '.') fixed += '.';
    fixed += extension;
    return fixed;
}

}  // namespace

// Each output is optional, but one that is given must hold kKRMaxPathDrive bytes for the drive and
// kKRMaxPathPart for the others; longer parts are cut. A null path gives empty parts.
void KRSplitPathChars(const char* path, char* drive, char* directory, char* name, char* extension) {
    PathParts parts = SplitView(path ? std::string_view(path) : std::string_view());
    CopyPart(drive, kKRMaxPathDrive, parts.drive);
    CopyPart(directory, kKRMaxPathPart, parts.directory);
    CopyPart(name, kKRMaxPathPart, parts.name);
    CopyPart(extension, kKRMaxPathPart, parts.extension);
}

// Requires out to hold kKRMaxPath bytes. A result that does not fit leaves an empty string there
// rather than a cut path.
bool KRMakePathChars(char* out, const char* drive, const char* directory, const char* name, const char* extension) {
    auto view = [](const char* s) { return s ? std::string_view(s) : std::string_view(); };
    std::string text = Compose(view(drive), view(directory), view(name), view(extension));
    if (!FinishCharsResult(text, out, kKRMaxPath)) {
        out[0] = 0;
        return false;
    }
    return true;
}

// With a null out the result goes into a new block from KRMemoryAllocate, which the caller owns
// and must free with KRMemoryFree; outSize is then ignored. Null is returned when the path cannot
// be resolved, does not fit or cannot be allocated.
char* KRNormalizePath(char* out, const char* relative, size_t outSize, const char* root) {
    if (!relative) return nullptr;
    std::string_view rootView = root ? std::string_view(root) : std::string_view();
    if (rootView.size() >= kKRMaxFullPath) return nullptr;
    std::string result;
    if (!Normalize(rootView, relative, result)) return nullptr;
    if (!out) {
        out = static_cast<char*>(KRMemoryAllocate(result.size() + 1));
        if (!out) return nullptr;
        std::memcpy(out, result.c_str(), result.size() + 1);
        return out;
    }
    return FinishCharsResult(result, out, outSize) ? out : nullptr;
}

bool KRMakeFullPathChars(char* out, const char* path, size_t outSize) {
    if (!path || !out) return false;
    std::string result;
    return MakeFull(path, result) && FinishCharsResult(result, out, outSize);
}

// The root must be written with backslashes, so "C:/a" is not full. Every component that starts
// with a dot fails the test, not just "." and "..": "C:\.cfg" is not full either.
// KRMakeFullPathRelative sends such paths through Normalize, which keeps ordinary dotted names.
bool KRIsFullPathChars(const char* path) {
    if (!path) return false;
    std::string_view p(path);
    bool rooted = (p.size() >= 3 && IsLetter(p[0]) && p[1] == ':' && p[2] == '\\') || p.starts_with("\\\\");
    return rooted && p.find("\\.") == std::string_view::npos && p.find("/.") == std::string_view::npos;
}

// Compares without regard to case or kind of separator. An empty prefix matches every path.
bool KRPathHasPrefix(const char* prefix, const char* path) {
    if (!prefix || !path) return false;
    size_t i = 0;
    for (; prefix[i]; ++i) {
        char a = prefix[i], b = path[i];
        // Ends the comparison at the path's final zero, so a longer prefix never reads beyond it.
        if (!b) return false;
        if (KRIsPathSeparator(a) && KRIsPathSeparator(b)) continue;
        if (FoldAscii(a) != FoldAscii(b)) return false;
    }
    // The match must end on a component boundary: "C:\a" is a prefix of "C:\a\b" but not of
    // "C:\ab". A prefix that ends in a separator already stands on one.
    return i == 0 || KRIsPathSeparator(prefix[i - 1]) || path[i] == 0 || KRIsPathSeparator(path[i]);
}

// '?' takes exactly one character and '*' any number, including none. Separators are ordinary
// characters here, so '*' runs across folders, and "*.*" needs a real dot in the text.
bool KRWildcardMatch(const char* text, const char* pattern) {
    if (!text || !pattern) return false;
    // Greedy matching with one back-tracking point: the latest '*' takes one more
    // character whenever the rest fails, which decides the same as trying every split.
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    while (*text) {
        if (*pattern == '*') {
            if (pattern[1] == 0) return true;
            starPattern = pattern++;
            starText = text;
        } else if (*pattern == '?' || (*pattern && *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (starPattern) {
            // With "aab" against "*ab", the first 'a' matches, then 'b' meets the second 'a'. The
            // star takes one character more, and "ab" matches from the second 'a'.
            pattern = starPattern + 1;
            text = ++starText;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

// Lists the components from last to first. On entry count is the number of entries available, on
// return the number filled, and 0 on failure. "C:\a\b.txt" with room for four gives "b.txt\", "a\"
// and "C:\".
bool KRSplitPathComponents(const char* path, char (*entries)[kKRPathComponentSize], uint32_t& count) {
    uint32_t capacity = count;
    count = 0;
    if (!path || !*path || !entries || capacity == 0) return false;
    std::string_view p(path);

    struct Component {
        size_t start, end;  // the component's text
        char separator;     // the separator that follows it, 0 for none
    };
    std::vector<Component> comps;
    size_t i = 0;
    size_t lead = 0;
    while (lead < p.size() && KRIsPathSeparator(p[lead])) ++lead;
    if (lead > 0) comps.push_back({0, lead, 0});  // the root separators stand alone
    i = lead;
    while (i < p.size()) {
        size_t start = i;
        while (i < p.size() && !KRIsPathSeparator(p[i])) ++i;
        char sep = i < p.size() ? p[i] : 0;
        // Repeated separators make empty components, which are left out.
        if (i > start) comps.push_back({start, i, sep});
        if (i < p.size()) ++i;
    }
    if (comps.empty()) return false;

    auto store = [&](uint32_t index, std::string text) {
        if (text.size() >= 255 + 1) return false;
        std::memcpy(entries[index], text.c_str(), text.size() + 1);
        return true;
    };
    uint32_t n = static_cast<uint32_t>(comps.size());
    // When there are too many components, the last entry is reserved for the whole front of the
    // path. With room for two, "C:\a\b.txt" gives "b.txt\" and "C:\a\".
    uint32_t whole = n <= capacity ? n : capacity - 1;  // entries of single components
    for (uint32_t k = 0; k < whole; ++k) {
        const Component& c = comps[n - 1 - k];
        std::string text(p.substr(c.start, c.end - c.start));
        bool isRoot = lead > 0 && c.start == 0;
        if (!isRoot) {
            // The first component of a path without a root (a drive) always gets a backslash.
            bool first = lead == 0 && n - 1 - k == 0;
            // The last component has no separator of its own and gets a backslash, so entries
            // other than the root end in a separator.
            text += (c.separator && !first) ? c.separator : '\\';
        }
        if (text.size() > 255 || !store(k, std::move(text))) {
            count = 0;
            return false;
        }
    }
    if (whole < n) {
        // The entries before this one cover the last capacity - 1 components, so index n -
        // capacity is the last one left over: 3 - 2 = 1 in the example, the component "a".
        const Component& lastOfRest = comps[n - capacity];
        std::string rest(p.substr(0, lastOfRest.end));
        rest += '\\';
        if (rest.size() > 255 || !store(whole, std::move(rest))) {
            count = 0;
            return false;
        }
        count = whole + 1;
        return true;
    }
    count = whole;
    return true;
}

// The results point into path and copy nothing, so the caller must keep its text alive.
void KRSplitPathNameViews(std::string_view path, std::string_view* name, std::string_view* extension) {
    const PathParts parts = SplitView(path);
    if (name) *name = parts.name;
    if (extension) *extension = parts.extension;
}

void KRSplitPath(const cIKRString& path, cIKRString* drive, cIKRString* directory, cIKRString* name,
                 cIKRString* extension) {
    PathParts parts = SplitView(ViewOf(path));
    // The outputs may be the input itself: copy before assigning.
    std::string d(parts.drive), dir(parts.directory), n(parts.name), e(parts.extension);
    Assign(drive, d);
    Assign(directory, dir);
    Assign(name, n);
    Assign(extension, e);
}

void KRMakePath(cIKRString& out, const cIKRString* drive, const cIKRString* directory, const cIKRString* name,
                const cIKRString* extension) {
    auto view = [](const cIKRString* s) { return s ? ViewOf(*s) : std::string_view(); };
    std::string text = Compose(view(drive), view(directory), view(name), view(extension));
    Assign(&out, text);
}

bool KRMakeFullPath(cIKRString& out, const cIKRString& path) {
    std::string result;
    if (!MakeFull(ViewOf(path), result) || result.size() >= kKRMaxFullPath) return false;
    Assign(&out, result);
    return true;
}

// Works on text alone: without a base the path is only tidied, and no working folder is looked up.
bool KRMakeFullPathFrom(cIKRString& out, const cIKRString& path, const cIKRString* base) {
    std::string result;
    std::string_view root = base ? ViewOf(*base) : std::string_view();
    if (root.size() >= kKRMaxFullPath || !Normalize(root, ViewOf(path), result) || result.size() >= kKRMaxFullPath)
        return false;
    Assign(&out, result);
    return true;
}

// A path that is already full is copied as it is. Otherwise base is the root, and without one the
// working folder is used. The test on addresses avoids copying a string onto itself.
bool KRMakeFullPathRelative(cIKRString& out, const cIKRString& path, const cIKRString* base) {
    if (KRIsFullPath(path)) {
        if (&out != &path) out.Copy(path);
        return true;
    }
    return base ? KRMakeFullPathFrom(out, path, base) : KRMakeFullPath(out, path);
}

bool KRIsFullPath(const cIKRString& path) { return KRIsFullPathChars(path.CStr()); }

// The dot belongs to the extension, so "a." gives "." and true.
bool KRGetFileExtension(const cIKRString& path, cIKRString& out) {
    std::string e(SplitView(ViewOf(path)).extension);
    Assign(&out, e);
    return !e.empty();
}

void KRGetFileName(const cIKRString& path, cIKRString& out, bool withExtension) {
    PathParts parts = SplitView(ViewOf(path));
    std::string text(parts.name);
    if (withExtension) text += parts.extension;
    Assign(&out, text);
}

// Takes everything before the name: "C:a.txt" gives "C:", while "a.txt" gives an empty text and
// false.
bool KRGetDirectoryPart(const cIKRString& path, cIKRString& out) {
    PathParts parts = SplitView(ViewOf(path));
    std::string text(parts.drive);
    text += parts.directory;
    Assign(&out, text);
    return !text.empty();
}

// Only a drive counts as a root here: a path that starts with "\\" empties out and returns false.
bool KRGetDriveRoot(const cIKRString& path, cIKRString& out) {
    PathParts parts = SplitView(ViewOf(path));
    if (parts.drive.empty()) {
        Assign(&out, "");
        return false;
    }
    std::string text(parts.drive);
    text += '\\';
    Assign(&out, text);
    return true;
}

// Also makes sure the path ends in a separator, so an empty path becomes a single one.
void KRSetPathSeparators(cIKRString& path, char separator) {
    std::string text(ViewOf(path));
    for (char& c : text)
        if (KRIsPathSeparator(c)) c = separator;
    if (text.empty() || !KRIsPathSeparator(text.back())) text += separator;
    Assign(&path, text);
}

bool KRWildcardMatchCase(const cIKRString& text, const cIKRString& pattern, bool caseSensitive) {
    if (caseSensitive) return KRWildcardMatch(text.CStr(), pattern.CStr());
    // Folds copies, leaving the caller's strings unchanged.
    std::string t(text.CStr()), p(pattern.CStr());
    for (char& c : t) c = FoldAscii(c);
    for (char& c : p) c = FoldAscii(c);
    return KRWildcardMatch(t.c_str(), p.c_str());
}

int32_t KRComparePathText(const cIKRString& a, const cIKRString& b) {
    std::string_view left = ViewOf(a), right = ViewOf(b);
    bool leftBack = HasSeparatorKind(left, '\\'), leftSlash = HasSeparatorKind(left, '/');
    bool rightBack = HasSeparatorKind(right, '\\'), rightSlash = HasSeparatorKind(right, '/');
    bool leftNone = !leftBack && !leftSlash, rightNone = !rightBack && !rightSlash;
    // Separators need rewriting only where the two sides may spell the same one differently. "a/b"
    // and "a/c" compare directly, while "a\b" and "a/b" are both turned to slashes first and then
    // compare equal. A side that mixes both kinds also takes the long way, unless the other has no
    // separator.
    bool sameSingleKind = (leftBack != leftSlash) && leftBack == rightBack && leftSlash == rightSlash;
    if (leftNone || rightNone || sameSingleKind) return CompareNoCase(left, right);
    std::string l(left), r(right);
    for (char& c : l)
        if (c == '\\') c = '/';
    for (char& c : r)
        if (c == '\\') c = '/';
    return CompareNoCase(l, r);
}

// ---- cKRPath ----

bool cKRPath::SetPath(const cIKRString& path) {
    // Resolved into a local string, so mFullPath changes only on success.
    cKRString full;
    if (KRMakeFullPathRelative(full, path)) mFullPath = full;
    SplitInto();
    return true;
}

void cKRPath::SplitInto() { KRSplitPath(mFullPath, &mDrive, &mDirectory, &mName, &mExtension); }

void cKRPath::SplitIfNeeded() {
    if (!mFullPath.IsEmpty()) SplitInto();
}

// An empty part is first taken from mFullPath, and the repaired form is then stored back. The
// reference is to the member itself, so a later change of the drive shows through it.
const cKRString& cKRPath::GetDrive() {
    if (mDrive.IsEmpty() && !mFullPath.IsEmpty()) KRSplitPath(mFullPath, &mDrive, nullptr, nullptr, nullptr);
    mDrive = FixedDrive(mDrive.View());
    return mDrive;
}

const cKRString& cKRPath::GetDirectory() {
    if (mDirectory.IsEmpty() && !mFullPath.IsEmpty()) KRSplitPath(mFullPath, nullptr, &mDirectory, nullptr, nullptr);
    mDirectory = FixedDirectory(mDirectory.View());
    return mDirectory;
}

const cKRString& cKRPath::GetName() {
    if (mName.IsEmpty() && !mFullPath.IsEmpty()) KRSplitPath(mFullPath, nullptr, nullptr, &mName, nullptr);
    return mName;
}

const cKRString& cKRPath::GetExtension() {
    if (mExtension.IsEmpty() && !mFullPath.IsEmpty()) KRSplitPath(mFullPath, nullptr, nullptr, nullptr, &mExtension);
    mExtension = FixedExtension(mExtension.View());
    return mExtension;
}

// Changes only the part; mFullPath keeps its old text until the next Compose. With takeFromPath
// the argument is split and only its name kept, so "x\y.txt" gives "y"; otherwise it is stored
// whole.
void cKRPath::SetName(const cIKRString& name, bool takeFromPath) {
    if (mName.IsEqualString(name)) return;
    if (takeFromPath)
        KRSplitPath(name, nullptr, nullptr, &mName, nullptr);
    else
        mName.Copy(name);
}

// With takeFromPath "b.txt" gives ".txt", but "txt" has no dot and gives an empty extension.
// Without it, "txt" is stored as ".txt".
void cKRPath::SetExtension(const cIKRString& extension, bool takeFromPath) {
    if (GetExtension().IsEqualString(extension)) return;
    if (takeFromPath) {
        KRSplitPath(extension, nullptr, nullptr, nullptr, &mExtension);
    } else {
        mExtension.Copy(extension);
        mExtension = FixedExtension(mExtension.View());
    }
}

// The text must end in a separator for its last component to count as a folder: "C:\a" sets the
// directory to "\" and drops "a".
void cKRPath::SetDriveAndDirectory(const cIKRString& path) {
    cKRString current;
    // Goes through Compose, so even a call that changes nothing leaves mFullPath holding just the
    // drive and directory.
    GetDriveAndDirectory(current);
    if (current.IsEqualString(path)) return;
    KRSplitPath(path, &mDrive, &mDirectory, nullptr, nullptr);
}

void cKRPath::SetNameAndExtension(const cIKRString& fileName) {
    cKRString current;
    GetNameAndExtension(current);
    if (current.IsEqualString(fileName)) return;
    KRSplitPath(fileName, nullptr, nullptr, &mName, &mExtension);
}

// The result replaces mFullPath whatever the mask: after a call for name and extension it holds
// only "b.txt". Callers needing the whole path must compose it again with kKRPathAll. The returned
// reference is to that member, so the next Compose on this object changes it.
const cKRString& cKRPath::Compose(uint32_t mask) {
    std::string text;
    if (mask & kKRPathDrive) text += FixedDrive(mDrive.View());
    if (mask & kKRPathDirectory) text += FixedDirectory(mDirectory.View());
    if (mask & kKRPathName) text += mName.View();
    if (mask & kKRPathExtension) text += FixedExtension(mExtension.View());
    mFullPath = text;
    return mFullPath;
}

void cKRPath::GetFullPath(cIKRString& out) { out.Copy(Compose(kKRPathAll)); }

void cKRPath::GetDriveAndDirectory(cIKRString& out) { out.Copy(Compose(kKRPathDrive | kKRPathDirectory)); }

void cKRPath::GetNameAndExtension(cIKRString& out) { out.Copy(Compose(kKRPathName | kKRPathExtension)); }

bool cKRPath::DirectoryExists() { return KRDirectoryExists(Compose(kKRPathAll)); }

// A path without a name part does not count as full here: "C:\a\" returns false.
bool cKRPath::IsFullPath() { return !mName.IsEmpty() && KRIsFullPath(Compose(kKRPathAll)); }

int32_t cKRPath::CompareDrive(cKRPath& other) { return GetDrive().CompareString(other.GetDrive(), false); }

int32_t cKRPath::CompareDirectory(cKRPath& other) {
    // Copied because other may be this same object, whose GetDirectory assigns to the string being
    // compared.
    cKRString mine(GetDirectory());
    return KRComparePathText(mine, other.GetDirectory());
}

int32_t cKRPath::CompareName(cKRPath& other) { return GetName().CompareString(other.GetName(), false); }

int32_t cKRPath::CompareExtension(cKRPath& other) {
    return GetExtension().CompareString(other.GetExtension(), false);
}

// By parts, the first difference decides, in the order drive, directory, name, extension.
// Otherwise the two composed paths are compared as single texts, which rewrites mFullPath in both
// objects.
int32_t cKRPath::Compare(cKRPath& other, bool byParts) {
    if (byParts) {
        if (int32_t r = CompareDrive(other)) return r;
        if (int32_t r = CompareDirectory(other)) return r;
        if (int32_t r = CompareName(other)) return r;
        return CompareExtension(other);
    }
    cKRString mine(Compose(kKRPathAll));
    return KRComparePathText(mine, other.Compose(kKRPathAll));
}

int32_t cKRPath::CompareLocation(cKRPath& other, bool byParts) {
    if (byParts) {
        if (int32_t r = CompareDrive(other)) return r;
        return CompareDirectory(other);
    }
    // Copied for the same reason as in Compare. Afterwards mFullPath in both objects holds only
    // the drive and directory.
    cKRString mine(Compose(kKRPathDrive | kKRPathDirectory));
    return KRComparePathText(mine, other.Compose(kKRPathDrive | kKRPathDirectory));
}
