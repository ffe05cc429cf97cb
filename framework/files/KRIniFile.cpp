/*
 * Reads and edits "[section]" and "key = value" text files through one file object. A lookup first
 * indexes the headers by lower-case name and byte offset, then seeks to the section and scans its
 * lines up to the next header. A write works out a single splice of bytes and rebuilds the whole
 * file in a replacement that is moved over the old one. The index describes the file as it was
 * read, so closing drops it. Unless the file is kept open, an operation closes it when done and
 * the next one indexes it again.
 */
#include "framework/files/KRIniFile.h"

#include "framework/com/KRMemory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/text/KRNumberText.h"
#include "platform/Clock.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Larger files are not rewritten in memory; nothing the program keeps comes near it.
constexpr int64_t kMaxRewriteSize = int64_t(64) << 20;
// Bytes fetched per read in ReadLine. It does not limit a line: longer ones are joined from
// several chunks.
constexpr uint32_t kLineChunk = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string_view StripLeading(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view StripTrailing(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Section and key names are compared in this form, so "[Main]" and "[main]" are the same section.
cKRString Lower(std::string_view text) {
    cKRString out(text);
    out.MakeLower();
    return out;
}

// The views point into the line that was parsed and hold good until that line is read over or
// destroyed.
struct Entry {
    bool isEntry = false;  // neither a header nor a comment
    bool isHeader = false;
    std::string_view key;    // before the first '=', trailing blanks removed ("" without '=')
    std::string_view value;  // after it, trimmed
};

// Splits at the first '=', so "a = b = c" gives key "a" and value "b = c". A ';' starts a comment
// when it is the first non-blank character; later in the line it belongs to the value. Blank lines
// and lines without '=' come back as entries with an empty key, which callers must skip.
Entry ParseLine(std::string_view line) {
    Entry e;
    std::string_view text = StripLeading(line);
    if (!text.empty() && text.front() == '[') {
        e.isHeader = true;
        return e;
    }
    if (!text.empty() && text.front() == ';') return e;
    e.isEntry = true;
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) return e;
    e.key = StripTrailing(text.substr(0, eq));
    e.value = StripTrailing(StripLeading(text.substr(eq + 1)));
    return e;
}

std::string_view ViewOf(const cIKRString& text) { return std::string_view(text.Data(), text.Length()); }

bool HasOuterBlank(std::string_view text) { return !text.empty() && (IsBlank(text.front()) || IsBlank(text.back())); }

// The explicit length 3 keeps the zero byte in the searched set; a plain literal would end before
// it.
bool HasLineBreakOrZero(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

// Whether the reader would give the entry back as written: no line ends or zero bytes
// anywhere (a value holding "\n[x]" would make a section), no ']' in a section name, no
// '=' in a key nor a key that reads as a comment or a header, and no outer blanks on a
// key or value (the reader trims them).
bool CanStore(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || key.empty()) return false;
    if (HasLineBreakOrZero(section) || HasLineBreakOrZero(key) || HasLineBreakOrZero(value)) return false;
    if (section.find(']') != section.npos) return false;
    // key.front() relies on the empty test above.
    if (key.find('=') != key.npos || key.front() == ';' || key.front() == '[' || HasOuterBlank(key)) return false;
    return !HasOuterBlank(value);
}

}  // namespace

// A change of the file: the bytes [insert, removeEnd) are replaced by bytes. With
// replaceLine, removeEnd is the end of the line at insert (with one line end).
struct cKRIniFile::Splice {
    int64_t insert = 0;
    int64_t removeEnd = 0;
    bool replaceLine = false;
    std::string bytes;
};

cKRIniFile::cKRIniFile() { NewOwnFile(); }

cKRIniFile::cKRIniFile(const cIKRString& path) : mPath(path) { NewOwnFile(); }

cKRIniFile::cKRIniFile(const char* path) : mPath(path) { NewOwnFile(); }

cKRIniFile::~cKRIniFile() { Close(); }

// Reads mPath, so a constructor has to set the path first. An empty path is allowed here, since
// OpenFile applies mPath again before opening.
void cKRIniFile::NewOwnFile() {
    auto* file = new cKRFile(mPath);
    file->SetBufferSizes(4096, 0);
    mFile = file;
}

// The index holds offsets into the old file, which mean nothing in another one, so it is dropped
// before the path changes.
void cKRIniFile::SetPath(const cIKRString& path) {
    if (mIndexed) Close();
    mPath.Copy(path);
    mFile->SetPath(mPath);
}

// Passing the object already in use keeps its state and index. Any other object starts unindexed,
// and null brings back an own file made for mPath.
bool cKRIniFile::SetFile(cKRFile* file) {
    if (file && file == mFile.Get()) return true;
    Close();
    if (file)
        mFile = file;
    else
        NewOwnFile();
    return true;
}

// Handle and index go together: an offset kept past this point could miss its header once the file
// has been changed elsewhere.
bool cKRIniFile::Close() {
    if (mFile && mFile->IsOpen()) mFile->Close();
    mSectionIndex.clear();
    mSectionNames.clear();
    mIndexed = false;
    return true;
}

void cKRIniFile::CloseUnlessKeptOpen() {
    if (!mKeepOpen) Close();
}

bool cKRIniFile::SetKeepOpen(bool keepOpen) {
    mKeepOpen = keepOpen;
    if (!keepOpen) Close();
    return true;
}

void cKRIniFile::SetOpenRetry(uint32_t totalMilliseconds, uint32_t stepMilliseconds) {
    mRetryTotalMs = totalMilliseconds;
    mRetryStepMs = stepMilliseconds;
}

// An open file is accepted in whatever mode it has, so a caller that needs to write must first
// close one opened for reading. Write mode creates a missing file and shares it with nobody; read
// mode needs an existing one.
bool cKRIniFile::OpenFile(bool writeMode) {
    if (mFile->IsOpen()) return true;
    if (!mPath.IsEmpty()) mFile->SetPath(mPath);
    uint64_t start = platform::MonotonicMilliseconds();
    for (;;) {
        bool opened = writeMode ? mFile->Open(kKRFileAccessReadWrite, kKRFileOpenAlways, kKRFileShareNone)
                                : mFile->Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead);
        if (opened) {
            mWriteMode = writeMode;
            return true;
        }
        // Someone else may hold the file for a moment; a missing one will not appear.
        if (!KRFileExists(*mFile->GetPath())) return false;
        // With a total of 500 ms and a step of 100 ms, attempts come at about 0, 100, and so on up
        // to 500 ms. A total of 0 means a single attempt.
        if (platform::MonotonicMilliseconds() - start >= mRetryTotalMs) return false;
        platform::SleepMicroseconds(uint64_t(mRetryStepMs) * 1000);
    }
}

// Returns the text up to the line end and leaves the position after the whole run of CR and LF
// bytes, so blank lines between two lines are never reported. For "a = 1\r\n\r\n[b]" it returns "a
// = 1" and leaves the position at 9, on the '['. False means nothing could be read; a last line
// without a line end still counts.
bool cKRIniFile::ReadLine(cIKRString& line) {
    line.AssignChars(nullptr, 0);
    if (!mFile->IsOpen()) return false;
    std::string text;
    bool any = false;
    char chunk[kLineChunk];
    for (;;) {
        int64_t start = mFile->GetPosition();
        uint32_t got = kLineChunk;
        if (!mFile->ReadWithCount(chunk, got) || got == 0) break;
        any = true;
        uint32_t end = 0;
        while (end < got && !IsLineEnd(chunk[end])) ++end;
        // Zero bytes become blanks, so the text handed out contains none.
        for (uint32_t i = 0; i < end; ++i) text += chunk[i] == '\0' ? ' ' : chunk[i];
        // No line end in this chunk: the line goes on in the next one.
        if (end == got) continue;
        // Past the line end and every CR or LF after it.
        int64_t position = start + end;
        uint32_t at = end;
        for (;;) {
            while (at < got && IsLineEnd(chunk[at])) {
                ++at;
                ++position;
            }
            // A byte that is not a line end starts the next line. Otherwise the chunk ran out
            // within the run of line ends, and another is read to find where the run stops.
            if (at < got) break;
            start = position;
            got = kLineChunk;
            if (!mFile->ReadWithCount(chunk, got) || got == 0) break;
            at = 0;
        }
        // The chunk normally reaches into the following lines, so the position is set back to the
        // first unread one. BuildIndex and SetString take it as that line's start.
        mFile->SeekToPosition(position);
        break;
    }
    line.AssignChars(text.data(), static_cast<uint32_t>(text.size()));
    return any;
}

// Scans the file once from the beginning. On failure the index stays empty and mIndexed false, so
// the next call tries again.
bool cKRIniFile::BuildIndex(bool writeMode) {
    mSectionIndex.clear();
    mSectionNames.clear();
    mIndexed = false;
    if (!mFile->IsOpen()) {
        // A file handed in with SetFile keeps its own path.
        if (!mPath.IsEmpty()) mFile->SetPath(mPath);
        if (!OpenFile(writeMode)) return false;
    }
    if (mFile->SeekToBegin() < 0) return false;
    cKRString line;
    for (;;) {
        // Taken before the line is read, so it is the offset of the header line itself, leading
        // blanks included.
        int64_t position = mFile->GetPosition();
        if (!ReadLine(line)) break;
        std::string_view text = StripLeading(line.View());
        if (text.empty() || text.front() != '[') continue;
        size_t close = text.find(']');
        // "[]" and a header without ']' are not indexed. ParseLine still treats such a line as a
        // header, so it ends the section before it and its own entries belong to none.
        if (close == std::string_view::npos || close < 2) continue;
        std::string_view name = text.substr(1, close - 1);
        cKRString key = Lower(name);
        mSectionIndex.emplace(key, position);  // the first of two equal names wins
        mSectionNames.emplace(key, cKRString(name));
    }
    mIndexed = true;
    return true;
}

// Needs a built index. On success the header line has been consumed, and the next ReadLine gives
// the section's first line.
bool cKRIniFile::SeekToSection(const cIKRString& section) {
    auto it = mSectionIndex.find(Lower(ViewOf(section)));
    if (it == mSectionIndex.end()) return false;
    int64_t length = mFile->Length();
    // An offset at or past the end means the file has become shorter since it was indexed.
    if (it->second >= length) return false;
    if (mFile->SeekToPosition(it->second) != it->second) return false;
    cKRString header;
    return ReadLine(header);
}

// The first matching key in the section wins. An entry with an empty value counts as found, and
// value is left untouched when nothing matches.
bool cKRIniFile::GetString(const cIKRString& section, const cIKRString& key, cIKRString& value) {
    if (!mIndexed && !BuildIndex(false)) {
        CloseUnlessKeptOpen();
        return false;
    }
    bool found = false;
    if (SeekToSection(section)) {
        cKRString wanted = Lower(ViewOf(key));
        cKRString line;
        while (!found && ReadLine(line)) {
            Entry e = ParseLine(line.View());
            if (e.isHeader) break;
            if (!e.isEntry || e.key.empty()) continue;
            if (Lower(e.key) == wanted) {
                value.AssignChars(e.value.data(), static_cast<uint32_t>(e.value.size()));
                found = true;
            }
        }
    }
    CloseUnlessKeptOpen();
    return found;
}

// Accepts leading white space, a sign and decimal digits, and ignores what follows: "12px" gives
// 12, "0x10" gives 0. Without digits or out of range it returns false and leaves value alone.
bool cKRIniFile::GetInt(const cIKRString& section, const cIKRString& key, int32_t& value) {
    cKRString text;
    if (!GetString(section, key, text)) return false;
    std::string_view s = text.View();
    size_t i = 0;
    while (i < s.size() && (IsBlank(s[i]) || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t number = 0;
    size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        number = number * 10 + (s[i] - '0');
        // One more than INT32_MAX is let through because the sign is applied later: "-2147483648"
        // is valid, while "2147483648" fails the range check below. Stopping here also keeps a
        // long run of digits from overflowing the 64-bit number.
        if (number > int64_t(INT32_MAX) + 1) return false;
    }
    if (digits == 0) return false;
    if (negative) number = -number;
    if (number > INT32_MAX || number < INT32_MIN) return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Returns the number of bytes stored, at most size; longer data is cut off without notice. With
// size 4 and the text "0A1B2", min(8, 5) is 5, rounded down to 4 digits, which gives 2 bytes. A
// result of 0 covers a missing entry, an empty one and text that does not convert.
uint32_t cKRIniFile::GetBinary(const cIKRString& section, const cIKRString& key, void* buffer, uint32_t size) {
    cKRString text;
    if (!buffer || !GetString(section, key, text)) return 0;
    // An odd digit count loses its last digit, so never more than size bytes are written.
    uint64_t characters = std::min<uint64_t>(uint64_t(size) * 2, text.Length()) & ~uint64_t(1);
    if (characters == 0) return 0;
    if (!KRHexToBytes(text.CStr(), static_cast<uint32_t>(characters), buffer)) return 0;
    return static_cast<uint32_t>(characters / 2);
}

// The caller owns the returned block, which comes from KRMemoryAllocate and is released with
// KRMemoryFree. Go by the returned count: when the entry is missing, buffer is not assigned at
// all.
uint32_t cKRIniFile::GetBinaryAlloc(const cIKRString& section, const cIKRString& key, uint8_t*& buffer) {
    cKRString text;
    if (!GetString(section, key, text)) return 0;
    uint32_t count = text.Length() / 2;
    if (count == 0) {
        buffer = nullptr;
        return 0;
    }
    auto* bytes = static_cast<uint8_t*>(KRMemoryAllocate(count));
    if (!bytes || !KRHexToBytes(text.CStr(), count * 2, bytes)) {
        KRMemoryFree(bytes);
        buffer = nullptr;
        return 0;
    }
    buffer = bytes;
    return count;
}

// Writes a file consisting of one section with one entry. made tells SetString whether the outcome
// is final: when it is false and the file exists after all, SetString goes on to update that file.
bool cKRIniFile::WriteNewFile(const cKRString& header, const cKRString& entry, bool& made) {
    made = false;
    if (!OpenFile(true)) return false;
    if (mFile->Length() != 0) {
        // Another writer made the file since we looked: it must be updated, not overwritten.
        Close();
        return false;
    }
    made = true;
    bool ok = mFile->Write(header.Data(), header.Length()) && mFile->Write(entry.Data(), entry.Length());
    if (!ok) {
        // The file was made here: nothing of value is lost by removing it.
        mFile->Remove();
        Close();
    }
    return ok;
}

// Builds the new contents as the bytes before the splice, the splice's bytes, and the bytes after
// the removed range. A failure before the final move leaves the old file as it was.
bool cKRIniFile::ReplaceContents(const Splice& splice) {
    int64_t length = mFile->Length();
    // The limit also keeps the 32-bit casts of lengths below from losing bits.
    if (length < 0 || length > kMaxRewriteSize) return false;
    std::string content(static_cast<size_t>(length), '\0');
    if (mFile->SeekToBegin() != 0 || (length > 0 && !mFile->Read(content.data(), uint32_t(length)))) return false;

    size_t insert = static_cast<size_t>(std::min<int64_t>(splice.insert, length));
    // Gives insert <= removeEnd <= length even when removeEnd was left at 0.
    size_t removeEnd = static_cast<size_t>(std::min<int64_t>(std::max(splice.removeEnd, splice.insert), length));
    if (splice.replaceLine) {
        // Removes one line end along with the line, since the new entry brings its own; blank
        // lines after it stay. Replacing "x = 1\r\n" at offset 5 removes the bytes 5 to 11, so
        // removeEnd becomes 12.
        removeEnd = insert;
        while (removeEnd < content.size() && !IsLineEnd(content[removeEnd])) ++removeEnd;
        if (removeEnd < content.size()) {
            bool crlf = content[removeEnd] == '\r' && removeEnd + 1 < content.size() && content[removeEnd + 1] == '\n';
            removeEnd += crlf ? 2 : 1;
        }
    }

    // The file object may carry the path when this object has none (SetFile).
    cKRString target(mPath.IsEmpty() ? cKRString(*mFile->GetPath()) : mPath);
    cKRFile replacement;
    replacement.SetBufferSizes(0, 65536);
    if (!KRCreateReplacementFile(target, replacement)) return false;
    cKRString temporary(*replacement.GetPath());
    auto write = [&](const char* data, size_t n) { return n == 0 || replacement.Write(data, uint32_t(n)); };
    bool ok = write(content.data(), insert) && write(splice.bytes.data(), splice.bytes.size()) &&
              write(content.data() + removeEnd, content.size() - removeEnd);
    // Close comes first in the expression so that it runs after a failed write too, and its own
    // failure counts as a failed write.
    ok = replacement.Close() && ok;
    if (!ok) {
        KRDeleteFile(temporary);
        return false;
    }
    // The old file is left only once the new one is complete; positions have moved.
    Close();
    if (!KRReplaceFile(temporary, target)) {
        KRDeleteFile(temporary);
        return false;
    }
    return true;
}

// Replaces the entry if the key exists, adds it to the section if not, and appends the section if
// that is missing. The change goes through ReplaceContents, except for a file that does not exist
// yet, which is written directly.
bool cKRIniFile::SetString(const cIKRString& section, const cIKRString& key, const cIKRString& value) {
    if (!CanStore(ViewOf(section), ViewOf(key), ViewOf(value))) return false;
    if (!mPath.IsEmpty()) mFile->SetPath(mPath);
    cKRString header;
    // CanStore has refused zero bytes, so %s does not stop inside a name or value.
    header.Sprintf("[%s]\r\n", section.CStr());
    cKRString entry;
    entry.Sprintf("%s = %s\r\n", key.CStr(), value.CStr());

    if (!mPath.IsEmpty() && !KRFileExists(mPath)) {
        // Drops the handle and index of a file that has since disappeared, so that WriteNewFile
        // opens a new one.
        Close();
        bool made = false;
        bool ok = WriteNewFile(header, entry, made);
        if (made || !KRFileExists(mPath)) {
            CloseUnlessKeptOpen();
            return ok;
        }
    }
    // Writing needs the file to ourselves: a file opened for reading is opened again.
    if (mFile->IsOpen() && !mWriteMode) Close();
    if (!mIndexed && !BuildIndex(true)) {
        CloseUnlessKeptOpen();
        return false;
    }
    if (!mFile->IsOpen() && !OpenFile(true)) return false;

    int64_t length = mFile->Length();
    bool endsWithLineEnd = false;
    if (length > 0 && mFile->SeekToPosition(length - 1) == length - 1) {
        char last = 0;
        endsWithLineEnd = mFile->Read(&last, 1) && IsLineEnd(last);
    }
    Splice splice;
    auto it = mSectionIndex.find(Lower(ViewOf(section)));
    if (it == mSectionIndex.end()) {
        splice.insert = splice.removeEnd = length;
        // Leaves a blank line before the new header: one line end is enough after a finished line,
        // while an unfinished one needs another to end it.
        splice.bytes = (length > 0 && endsWithLineEnd) ? "\r\n" : "\r\n\r\n";
        splice.bytes += header.View();
        splice.bytes += entry.View();
    } else {
        if (!SeekToSection(section)) {
            CloseUnlessKeptOpen();
            return false;
        }
        cKRString wanted = Lower(ViewOf(key));
        cKRString line;
        for (;;) {
            int64_t linePosition = mFile->GetPosition();
            if (!ReadLine(line)) {
                // The section runs to the end: the entry goes there, on a line of its own.
                splice.insert = splice.removeEnd = length;
                if (length > 0 && !endsWithLineEnd) splice.bytes = "\r\n";
                splice.bytes += entry.View();
                break;
            }
            Entry e = ParseLine(line.View());
            if (e.isHeader) {
                // The entry goes directly above the next header. ReadLine has skipped any blank
                // lines, so they end up before the new entry, not after it.
                splice.insert = splice.removeEnd = linePosition;
                splice.bytes = entry.View();
                break;
            }
            // The first match is replaced, the same one GetString finds; later duplicates of the
            // key stay in the file.
            if (e.isEntry && !e.key.empty() && Lower(e.key) == wanted) {
                splice.insert = linePosition;
                splice.replaceLine = true;
                splice.bytes = entry.View();
                break;
            }
        }
    }
    bool ok = ReplaceContents(splice);
    CloseUnlessKeptOpen();
    return ok;
}

bool cKRIniFile::SetInt(const cIKRString& section, const cIKRString& key, int32_t value) {
    if (section.Length() == 0 || key.Length() == 0) return false;
    cKRString text;
    text.Sprintf("%d", value);
    return SetString(section, key, text);
}

// Stores two hex digits per byte, the form GetBinary reads. A count of 0 is allowed and writes an
// entry with an empty value.
bool cKRIniFile::SetBinary(const cIKRString& section, const cIKRString& key, const void* data, uint32_t count) {
    if (section.Length() == 0 || key.Length() == 0 || (!data && count > 0)) return false;
    // Three bytes need 6 digits; the seventh character is spare room for the conversion and is
    // removed again before storing. The size is computed in size_t because doubling a large count
    // could overflow 32 bits.
    std::string hex(size_t(count) * 2 + 1, '\0');
    KRBytesToHex(data, count, hex.data());
    hex.pop_back();
    return SetString(section, key, cKRString(std::string_view(hex)));
}

// Returns whether the section exists, even if it has no entries or callback is null. Entries with
// an empty value are left out, although GetString finds them; repeated keys are reported each
// time.
bool cKRIniFile::EnumerateKeys(const cIKRString& section, tKRIniCallback callback, void* user) {
    if (!mIndexed && !BuildIndex(false)) {
        CloseUnlessKeptOpen();
        return false;
    }
    // Pairs are collected before the first callback runs, so a callback that uses this object
    // cannot move the file position under the reading loop.
    std::vector<std::pair<cKRString, cKRString>> pairs;
    bool found = SeekToSection(section);
    if (found) {
        cKRString line;
        while (ReadLine(line)) {
            Entry e = ParseLine(line.View());
            if (e.isHeader) break;
            if (!e.isEntry || e.key.empty() || e.value.empty()) continue;
            pairs.emplace_back(cKRString(e.key), cKRString(e.value));
        }
    }
    CloseUnlessKeptOpen();
    if (callback)
        for (const auto& [k, v] : pairs) callback(k, v, user);
    return found;
}

bool cKRIniFile::EnumerateSections(tKRIniCallback callback, void* user) {
    if (!mIndexed && !BuildIndex(false)) {
        CloseUnlessKeptOpen();
        return false;
    }
    // The names are copied because closing clears mSectionNames, and a callback may also cause the
    // index to be rebuilt.
    std::vector<cKRString> names;
    for (const auto& [lower, name] : mSectionNames) names.push_back(name);
    CloseUnlessKeptOpen();
    cKRString empty;
    if (callback)
        for (const auto& name : names) callback(name, empty, user);
    return true;
}

bool cKRIniFile::HasSection(const cIKRString& section) {
    if (!mIndexed && !BuildIndex(false)) {
        CloseUnlessKeptOpen();
        return false;
    }
    // Looked up before closing, which empties the index.
    bool found = mSectionIndex.count(Lower(ViewOf(section))) > 0;
    CloseUnlessKeptOpen();
    return found;
}
