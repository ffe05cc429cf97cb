#pragma once
#include "framework/text/KRString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Paths are UTF-8 text in Windows form: an optional drive ("C:") or UNC start ("\\srv"),
// directories separated by '\' or '/', a name and an extension. Functions that add a
// separator add a backslash.

// Buffer sizes of the character-buffer forms (terminator included).
inline constexpr size_t kKRMaxPathDrive = 3;      // "C:"
inline constexpr size_t kKRMaxPathPart = 256;     // directory, name or extension (255 bytes)
inline constexpr size_t kKRMaxPath = 264;         // a composed path (263 bytes)
inline constexpr size_t kKRMaxFullPath = 521;     // a full path (520 bytes)
inline constexpr size_t kKRPathComponentSize = 260;  // one entry of KRSplitPathComponents

// Part mask of cKRPath composition.
enum : uint32_t {
    kKRPathDrive = 1,
    kKRPathDirectory = 2,
    kKRPathName = 4,
    kKRPathExtension = 8,
    kKRPathAll = 15,
};

// '\' or '/'.
inline bool KRIsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Splits into drive (kKRMaxPathDrive bytes), directory, name and extension (kKRMaxPathPart
// bytes each); any may be null. A part longer than 255 bytes is cut. The drive is the first
// two characters when the second is ':'.
void KRSplitPathChars(const char* path, char* drive, char* directory, char* name, char* extension);

// The name and the extension parts KRSplitPath gives (either may be null), as views into
// path: no copies.
void KRSplitPathNameViews(std::string_view path, std::string_view* name, std::string_view* extension);

// Composes drive letter + ':', directory (+ '\' when it does not end in a separator), name
// and extension ('.' put in front when missing) into out (kKRMaxPath bytes); parts may be
// null. False, with out holding the empty text, when the result would not fit.
bool KRMakePathChars(char* out, const char* drive, const char* directory, const char* name,
                     const char* extension);

// Joins root and relative and resolves "." and ".." components. Writes into out (outSize
// bytes), or into a new buffer from KRMemoryAllocate when out is null (the caller frees it
// with KRMemoryFree). Returns the buffer, or null when the text does not fit or a ".."
// would climb above the start of the text or a drive's root.
char* KRNormalizePath(char* out, const char* relative, size_t outSize, const char* root);

// An absolute path from path, the current drive and that drive's working folder.
bool KRMakeFullPathChars(char* out, const char* path, size_t outSize);

// True for "X:\..." and "\\..." paths in which no component begins with a dot.
bool KRIsFullPathChars(const char* path);

// True when path begins with prefix, without ASCII case and with any separator matching
// any other, and the prefix ends at a component boundary of path.
bool KRPathHasPrefix(const char* prefix, const char* path);

// '*' matches any run, '?' one character, others themselves (case-sensitive).
bool KRWildcardMatch(const char* text, const char* pattern);

// Splits a path into components from its end: entries[0] is the last component. Each
// entry holds the component followed by its separator (or a backslash). When the path
// has more components than count, the last entry takes the whole rest. count becomes the
// number of entries; false (count 0) for an empty path or a component of 255 bytes or more.
bool KRSplitPathComponents(const char* path, char (*entries)[kKRPathComponentSize], uint32_t& count);

// Framework-string forms; null out parts are skipped, null input parts count as empty.
void KRSplitPath(const cIKRString& path, cIKRString* drive, cIKRString* directory, cIKRString* name,
                 cIKRString* extension);
void KRMakePath(cIKRString& out, const cIKRString* drive, const cIKRString* directory,
                const cIKRString* name, const cIKRString* extension);
bool KRMakeFullPath(cIKRString& out, const cIKRString& path);
// path normalised under base (an empty root when base is null).
bool KRMakeFullPathFrom(cIKRString& out, const cIKRString& path, const cIKRString* base);
// path unchanged when it is already full; otherwise made full against base, or against
// the working folder when base is null.
bool KRMakeFullPathRelative(cIKRString& out, const cIKRString& path, const cIKRString* base = nullptr);
bool KRIsFullPath(const cIKRString& path);
// The extension with its '.'; true when non-empty.
bool KRGetFileExtension(const cIKRString& path, cIKRString& out);
void KRGetFileName(const cIKRString& path, cIKRString& out, bool withExtension);
// Drive and directory; true when non-empty.
bool KRGetDirectoryPart(const cIKRString& path, cIKRString& out);
// The drive and a backslash; true when the path has a drive.
bool KRGetDriveRoot(const cIKRString& path, cIKRString& out);
// Every separator becomes separator; one is appended when the text does not end in one.
void KRSetPathSeparators(cIKRString& path, char separator);
// KRWildcardMatch, ASCII letters folded when not case-sensitive.
bool KRWildcardMatchCase(const cIKRString& text, const cIKRString& pattern, bool caseSensitive);

// Three-way comparison of two path texts without case; separators compare as equal when
// the two sides write them differently.
int32_t KRComparePathText(const cIKRString& a, const cIKRString& b);

// A path kept whole and in its four parts. Parts are split from the whole path lazily.
class cKRPath {
public:
    cKRPath() = default;
    explicit cKRPath(const cIKRString& path) { SetPath(path); }
    explicit cKRPath(const char* path) { SetPath(cKRString(path)); }

    // The path made full (absolute, normalised) and split; a path that cannot be made full
    // is kept as given. Always true.
    bool SetPath(const cIKRString& path);
    void SplitIfNeeded();

    // The parts, filled from the full path when empty, then fixed: the drive becomes a
    // letter and ':' ('C' for a non-letter), the directory starts and ends with a
    // separator, the extension starts with '.'.
    const cKRString& GetDrive();
    const cKRString& GetDirectory();
    const cKRString& GetName();
    const cKRString& GetNameField() const { return mName; }
    const cKRString& GetExtension();

    // Replace one part when the text differs; with takeFromPath the part is taken from the
    // given text as a path.
    void SetName(const cIKRString& name, bool takeFromPath);
    void SetExtension(const cIKRString& extension, bool takeFromPath);
    void SetDriveAndDirectory(const cIKRString& path);
    void SetNameAndExtension(const cIKRString& fileName);

    // Compositions of the current parts (mask kKRPathAll, drive|directory, name|extension).
    void GetFullPath(cIKRString& out);
    void GetDriveAndDirectory(cIKRString& out);
    void GetNameAndExtension(cIKRString& out);
    // Composes the parts of mask into the full-path string (cut to 263 bytes) and returns it.
    const cKRString& Compose(uint32_t mask);

    bool DirectoryExists();
    // The name is non-empty and the composed path is full.
    bool IsFullPath();

    // Three-way comparisons without case.
    int32_t CompareDrive(cKRPath& other);
    int32_t CompareDirectory(cKRPath& other);
    int32_t CompareName(cKRPath& other);
    int32_t CompareExtension(cKRPath& other);
    int32_t Compare(cKRPath& other, bool byParts);
    int32_t CompareLocation(cKRPath& other, bool byParts);

private:
    void SplitInto();

    cKRString mDrive;
    cKRString mDirectory;
    cKRString mName;
    cKRString mExtension;
    cKRString mFullPath;  // also the composition buffer
};
