/*
 * Implements a growable byte string on one heap block, with its comparison, search, formatting and
 * splitting. Three pointers mark the start of the text, its end and the end of the capacity; one
 * further byte is allocated for the closing zero. Inserting, replacing and erasing go through
 * Splice, whole new texts through AssignChars; both use Grow for room and SetLength to close the
 * text. A moved-from or bufferless string points at a shared static byte that must not be written,
 * so writers either test for it or let Grow give the string its own block first.
 */
#include "framework/text/KRString.h"
#include "platform/AsciiCase.h"

#include "framework/com/KRMemory.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Longest text a string may hold: searches answer positions as signed 32-bit numbers,
// so every position must fit one.
constexpr size_t kMaxLength = size_t(INT32_MAX);
// npos serves as the "measure it yourself" length in the comparisons, so it must never be a
// possible real length.
static_assert(kMaxLength < cIKRString::npos);
// Capacity of a new empty string, so short appends do not reallocate at once.
constexpr uint32_t kInitialCapacity = 15;

// The runtime's default character-type locale folds only A-Z.
constexpr unsigned char FoldLower(unsigned char c) { return platform::FoldAscii(c); }
constexpr unsigned char FoldUpper(unsigned char c) { return platform::UpperAscii(c); }

// Byte comparison over count bytes, zero bytes included: equality and ordering agree with
// operator== whatever the text holds.
int32_t CompareBytes(const char* a, const char* b, size_t count, bool caseSensitive) {
    for (size_t i = 0; i < count; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (!caseSensitive) {
            x = FoldLower(x);
            y = FoldLower(y);
        }
        // Bytes compare as unsigned, so 0xE9 sorts after 'z'. Without regard to case, 'a' against
        // 'B' gives 97 - 98 = -1.
        if (x != y) return static_cast<int32_t>(x) - static_cast<int32_t>(y);
    }
    return 0;
}

// Checks the full size_t before narrowing; a cast made first would drop the high bits and let a
// huge length pass as a small one.
uint32_t CheckedLength(size_t length) {
    if (length > kMaxLength) throw std::length_error("cKRString: text too long");
    return static_cast<uint32_t>(length);
}

bool BytesMatch(const char* text, const char* needle, size_t count, bool caseSensitive) {
    if (caseSensitive) return std::memcmp(text, needle, count) == 0;
    for (size_t i = 0; i < count; ++i)
        if (FoldLower(static_cast<unsigned char>(text[i])) != FoldLower(static_cast<unsigned char>(needle[i]))) return false;
    return true;
}

// First occurrence of needle in text[start, length) or -1.
int32_t FindForward(const char* text, size_t length, const char* needle, size_t start, bool caseSensitive) {
    size_t needleLength = std::strlen(needle);
    // Also rejects a start past the end. An empty needle passes while start is within the text or
    // at its end, and is found at start itself.
    if (start + needleLength > length) return -1;
    if (caseSensitive) {
        // The view carries the length, so zero bytes inside the text do not end the search.
        std::string_view haystack(text, length);
        size_t found = haystack.find(std::string_view(needle, needleLength), start);
        return found == std::string_view::npos ? -1 : static_cast<int32_t>(found);
    }
    for (size_t at = start; at + needleLength <= length; ++at)
        if (BytesMatch(text + at, needle, needleLength, false)) return static_cast<int32_t>(at);
    return -1;
}

// Last occurrence beginning at or before start, or -1.
int32_t FindBackward(const char* text, size_t length, const char* needle, size_t start, bool caseSensitive) {
    size_t needleLength = std::strlen(needle);
    if (needleLength > length) return -1;
    // The latest place where the needle still fits: for "abcabc" and "bc" any start from 4 up,
    // npos included, begins at 6 - 2 = 4.
    size_t at = std::min(start, length - needleLength);
    for (;;) {
        if (BytesMatch(text + at, needle, needleLength, caseSensitive)) return static_cast<int32_t>(at);
        // The position is unsigned, so zero must be tested before stepping down.
        if (at == 0) return -1;
        --at;
    }
}

// A moved-from string points here: still a valid empty text, never written, never freed.
char gMovedFromText[1] = {0};

}  // namespace

// ---- construction ----------------------------------------------------------------------

void* cKRString::operator new(size_t size) {
    // Objects come from the same allocator that operator delete returns them to; the two must stay
    // a pair.
    void* memory = KRMemoryAllocate(size);
    if (!memory) throw std::bad_alloc();
    return memory;
}

void cKRString::operator delete(void* pointer) { KRMemoryFree(pointer); }

// Overwrites the three pointers without freeing an earlier block, so it belongs in constructors
// only. The extra byte is the closing zero, which the capacity does not count.
void cKRString::Allocate(uint32_t capacity) {
    char* memory = static_cast<char*>(KRMemoryAllocate(size_t(capacity) + 1));
    if (!memory) throw std::bad_alloc();
    memory[0] = 0;
    mBegin = mEnd = memory;
    mStorageEnd = memory + capacity;
}

cKRString::cKRString() { Allocate(kInitialCapacity); }

// Null gives an empty text. The block is allocated at its final size, so the assignment below
// copies without reallocating.
cKRString::cKRString(const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    Allocate(std::max(CheckedLength(length), kInitialCapacity));
    AssignChars(text, static_cast<uint32_t>(length));
}

// With null chars the length is disregarded, both here and in AssignChars.
cKRString::cKRString(const char* chars, uint32_t length) {
    Allocate(std::max(chars ? CheckedLength(length) : 0, kInitialCapacity));
    AssignChars(chars, length);
}

cKRString::cKRString(const cIKRString& other) : cKRString(other.Data(), other.Length()) {}


cKRString::cKRString(const cKRString& other) : cKRString(other.Data(), other.Length()) {}

// Takes the block over without allocating, which is what allows noexcept; the source is left on
// the shared byte so that its destructor frees nothing.
cKRString::cKRString(cKRString&& other) noexcept
    : mBegin(other.mBegin), mEnd(other.mEnd), mStorageEnd(other.mStorageEnd) {
    other.mBegin = other.mEnd = other.mStorageEnd = gMovedFromText;
}

// A position equal to the length is allowed and gives an empty text; a count reaching past the end
// is cut to what is there.
cKRString::cKRString(const cKRString& other, uint32_t position, uint32_t count) {
    uint32_t length = other.Length();
    if (position > length) throw std::out_of_range("cKRString: position past the end");
    uint32_t available = length - position;
    if (count > available) count = available;
    Allocate(std::max(count, kInitialCapacity));
    AssignChars(other.Data() + position, count);
}

cKRString::cKRString(std::string_view text) {
    uint32_t length = CheckedLength(text.size());
    Allocate(std::max(length, kInitialCapacity));
    AssignChars(text.data(), length);
}

// Allocates nothing; the first write that needs room gets a block through Grow.
cKRString::cKRString(sNoBuffer) : mBegin(gMovedFromText), mEnd(gMovedFromText), mStorageEnd(gMovedFromText) {}

cKRString cKRString::WithoutBuffer() { return cKRString(sNoBuffer{}); }

cKRString::~cKRString() {
    if (mBegin != gMovedFromText) KRMemoryFree(mBegin);
}

// ---- reference counting ----------------------------------------------------------------

bool cKRString::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRString::kIID) return KRAnswerInterface<cIKRString>(this, out);
    return false;
}

// ---- storage ---------------------------------------------------------------------------

// Makes room for length bytes of text (plus the zero byte), keeping the current text.
void cKRString::Grow(size_t length) {
    size_t capacity = static_cast<size_t>(mStorageEnd - mBegin);
    // The shared byte has capacity 0, so a request for 0 would seem to fit; the second test still
    // gives the string its own block, because callers write the closing zero next.
    if (length <= capacity && mBegin != gMovedFromText) return;
    CheckedLength(length);
    // Growing by half keeps repeated appends from reallocating each time: from 15, a request for
    // 16 gives max(16, 15 + 7, 15) = 22.
    size_t newCapacity = std::max({length, capacity + capacity / 2, size_t(kInitialCapacity)});
    newCapacity = std::min(newCapacity, kMaxLength);
    size_t used = static_cast<size_t>(mEnd - mBegin);
    char* memory;
    if (mBegin == gMovedFromText) {
        memory = static_cast<char*>(KRMemoryAllocate(newCapacity + 1));
        if (memory) memory[0] = 0;
    } else {
        memory = static_cast<char*>(KRMemoryReallocate(mBegin, newCapacity + 1));
    }
    if (!memory) throw std::bad_alloc();
    // The pointers change only once the allocation has succeeded, and the end is rebuilt from the
    // saved length because the block may have moved.
    mBegin = memory;
    mEnd = memory + used;
    mStorageEnd = memory + newCapacity;
}

// Only ever raises the capacity; a smaller request changes nothing and the text stays the same.
void cKRString::Reserve(uint32_t capacity) { Grow(capacity); }

// Sets the length within the current capacity and writes the zero byte after the text.
void cKRString::SetLength(uint32_t length) {
    // Needs a block of its own and a length within capacity: on the shared byte this write would
    // touch every string that points there.
    mEnd = mBegin + length;
    *mEnd = 0;
}

// Replaces removed bytes at position with inserted bytes from chars (which may point
// into this string's own text).
void cKRString::Splice(uint32_t position, uint32_t removed, const char* chars, uint32_t inserted) {
    // Callers guarantee that position + removed lies within the text; nothing here checks it, and
    // the tail below would wrap around otherwise.
    uint32_t length = Length();
    size_t newLength = size_t(length) - removed + inserted;
    CheckedLength(newLength);
    // Source bytes inside our own buffer would move with a reallocation: copy them first.
    std::string aliased;
    if (inserted && chars >= mBegin && chars <= mStorageEnd) {
        aliased.assign(chars, inserted);
        chars = aliased.data();
    }
    Grow(newLength);
    size_t tail = size_t(length) - position - removed;
    // For "abcdef" with position 2, one byte removed and three inserted, the tail is 6 - 2 - 1 = 3
    // bytes: "def" moves from 3 to 5 and the gap at 2 takes the new bytes. Old and new places may
    // overlap, hence memmove; it must run before the gap is filled.
    std::memmove(mBegin + position + inserted, mBegin + position + removed, tail);
    if (inserted) std::memcpy(mBegin + position, chars, inserted);
    SetLength(static_cast<uint32_t>(newLength));
}

// ---- assignment ------------------------------------------------------------------------

void cKRString::AssignChars(const char* chars, uint32_t length) {
    if (!chars) length = 0;
    if (length == 0) {
        // The shared byte already reads as empty, so it is left alone; an owned block keeps its
        // capacity.
        if (mBegin != gMovedFromText) SetLength(0);
        return;
    }
    // Assigning a piece of the string to itself needs no room, and the ranges may overlap. This is
    // what lets a caller shorten a string to a part of its own text.
    if (chars >= mBegin && chars <= mStorageEnd && mBegin != gMovedFromText) {
        // A part of our own text: move it to the front.
        std::memmove(mBegin, chars, length);
        SetLength(length);
        return;
    }
    Grow(length);
    std::memcpy(mBegin, chars, length);
    SetLength(length);
}

void cKRString::AssignCString(const char* text) {
    AssignChars(text, text ? CheckedLength(std::strlen(text)) : 0);
}

cKRString& cKRString::operator=(const cIKRString& other) {
    Copy(other);
    return *this;
}

void cKRString::Copy(const cIKRString& other) {
    if (&other != this) AssignChars(other.Data(), other.Length());
}

cKRString& cKRString::operator=(const cKRString& other) {
    Copy(other);
    return *this;
}

// Swaps instead of freeing, so the source ends up with this string's old text, not an empty one;
// code that needs it empty must clear it, as SplitAtChar does.
cKRString& cKRString::operator=(cKRString&& other) noexcept {
    std::swap(mBegin, other.mBegin);
    std::swap(mEnd, other.mEnd);
    std::swap(mStorageEnd, other.mStorageEnd);
    return *this;
}

cKRString& cKRString::operator=(const char* text) {
    AssignCString(text);
    return *this;
}

cKRString& cKRString::operator=(std::string_view text) {
    AssignChars(text.data(), CheckedLength(text.size()));
    return *this;
}

void cKRString::Resize(uint32_t length) {
    uint32_t current = Length();
    if (length <= current) {
        if (mBegin != gMovedFromText) SetLength(length);
        return;
    }
    Grow(length);
    // Added bytes are zeros that count as text. Grow has run before, so mEnd already points into
    // the new block.
    std::memset(mEnd, 0, length - current);
    SetLength(length);
}

// ---- comparison ------------------------------------------------------------------------

bool cKRString::IsEqualChars(const char* chars, uint32_t length, bool caseSensitive) const {
    if (!chars) chars = "";
    // npos asks for the length up to the zero byte; any other length is taken as given and may
    // span zero bytes.
    if (length == npos) length = CheckedLength(std::strlen(chars));
    if (length != Length()) return false;
    return CompareBytes(mBegin, chars, length, caseSensitive) == 0;
}

bool cKRString::IsEqualCString(const char* text, bool caseSensitive) const {
    return IsEqualChars(text, npos, caseSensitive);
}

bool cKRString::IsEqual(const cIKRString& other, bool caseSensitive) const {
    return IsEqualString(other, caseSensitive);
}

bool cKRString::IsEqualString(const cIKRString& other, bool caseSensitive) const {
    uint32_t length = other.Length();
    if (length != Length()) return false;
    return CompareBytes(mBegin, other.Data(), length, caseSensitive) == 0;
}

int32_t cKRString::CompareChars(const char* chars, uint32_t length, bool caseSensitive) const {
    if (!chars) chars = "";
    if (length == npos) length = CheckedLength(std::strlen(chars));
    uint32_t own = Length();
    int32_t result = CompareBytes(mBegin, chars, std::min(own, length), caseSensitive);
    if (result != 0) return result;
    // When one text begins the other, the shorter sorts first: "abc" against "abcde" gives 3 - 5 =
    // -2. The 64-bit subtraction keeps the unsigned lengths from wrapping.
    return static_cast<int32_t>(static_cast<int64_t>(own) - length);
}

int32_t cKRString::CompareCString(const char* text, bool caseSensitive) const {
    return CompareChars(text, npos, caseSensitive);
}

int32_t cKRString::CompareString(const cIKRString& other, bool caseSensitive) const {
    return CompareChars(other.Data(), other.Length(), caseSensitive);
}

// ---- editing ---------------------------------------------------------------------------

cKRString& cKRString::AppendString(const cIKRString& other) {
    return AppendChars(other.CStr(), other.Length());
}

// The string's own text may be appended to itself, since Splice copies such a source before it
// grows the block.
cKRString& cKRString::AppendChars(const char* chars, uint32_t length) {
    if (chars && length) Splice(Length(), 0, chars, length);
    return *this;
}

cKRString& cKRString::Insert(uint32_t position, const cIKRString& other) {
    return InsertChars(position, other.Data(), other.Length());
}

cKRString& cKRString::InsertChars(uint32_t position, const char* chars, uint32_t length) {
    if (position > Length()) throw std::out_of_range("cKRString: insert position past the end");
    if (chars && length) Splice(position, 0, chars, length);
    return *this;
}

cKRString& cKRString::ReplaceString(uint32_t position, const cIKRString& other) {
    if (position > Length()) throw std::out_of_range("cKRString: replace position past the end");
    // Overwrites as many bytes as the other string is long, but not past the end: "xyz" at 4 in
    // "abcdef" removes only "ef" and gives "abcdxyz".
    uint32_t removed = std::min(other.Length(), Length() - position);
    const char* text = other.CStr();
    Splice(position, removed, text, CheckedLength(std::strlen(text)));
    return *this;
}

cKRString& cKRString::ReplaceChars(uint32_t position, const char* text, uint32_t count) {
    if (position > Length()) throw std::out_of_range("cKRString: replace position past the end");
    // The count governs what is removed, not what goes in: "XYZ" at 1 with count 2 turns "abcdef"
    // into "aXYZdef".
    uint32_t removed = std::min(count, Length() - position);
    if (!text) text = "";
    Splice(position, removed, text, CheckedLength(std::strlen(text)));
    return *this;
}

cKRString& cKRString::Erase(uint32_t position, uint32_t count) {
    if (position > Length()) throw std::out_of_range("cKRString: erase position past the end");
    // Comparing with the bytes left, instead of adding position and count, keeps a count such as
    // npos from overflowing.
    uint32_t removed = std::min(count, Length() - position);
    if (removed) Splice(position, removed, nullptr, 0);
    return *this;
}

cKRString& cKRString::operator+=(const char* text) {
    return AppendChars(text, text ? CheckedLength(std::strlen(text)) : 0);
}

cKRString& cKRString::operator+=(std::string_view text) {
    return AppendChars(text.data(), CheckedLength(text.size()));
}

// A zero byte is appended like any other and counts in the length.
cKRString& cKRString::operator+=(char byte) { return AppendChars(&byte, 1); }

// ---- search ----------------------------------------------------------------------------

int32_t cKRString::FindString(const cIKRString& needle, uint32_t start, bool caseSensitive) const {
    return FindCString(needle.CStr(), start, caseSensitive);
}

// The needle ends at its first zero byte, while the searched text runs over its whole length.
int32_t cKRString::FindCString(const char* needle, uint32_t start, bool caseSensitive) const {
    if (!needle) return -1;
    return FindForward(mBegin, Length(), needle, start, caseSensitive);
}

int32_t cKRString::RFindString(const cIKRString& needle, uint32_t start, bool caseSensitive) const {
    return RFindCString(needle.CStr(), start, caseSensitive);
}

// The start is the last position where a match may begin, so npos searches the whole text from its
// end.
int32_t cKRString::RFindCString(const char* needle, uint32_t start, bool caseSensitive) const {
    if (!needle) return -1;
    return FindBackward(mBegin, Length(), needle, start, caseSensitive);
}

// ---- formatting ------------------------------------------------------------------------

cKRString& cKRString::Sprintf(const char* format, ...) {
    // Returns the string itself, so the call can be chained; the old text is replaced, not
    // extended.
    va_list args;
    va_start(args, format);
    SprintfVarArgs(format, args);
    va_end(args);
    return *this;
}

// Short output costs one formatter call into a local buffer; longer output is formatted
// again at its exact size. Each formatter call consumes its own copy of the arguments.
// Output that cannot be formatted at all leaves the string empty.
cKRString& cKRString::SprintfVarArgs(const char* format, va_list args) {
    char local[256];
    va_list attempt;
    va_copy(attempt, args);
    int result = std::vsnprintf(local, sizeof local, format, attempt);
    va_end(attempt);
    // The result leaves out the closing zero, so 255 characters still fit the local buffer and 256
    // do not. Formatting there first also keeps arguments that point into this string readable.
    if (result >= 0 && result < static_cast<int>(sizeof local)) {
        AssignChars(local, static_cast<uint32_t>(result));
        return *this;
    }
    if (result >= 0) {
        // Formatted into a new buffer: an argument may be this string's own text.
        cKRString formatted;
        // One byte more than the text, because the formatter writes its own zero within the size
        // it is given; the second Resize takes that byte off again.
        formatted.Resize(static_cast<uint32_t>(result) + 1);
        va_copy(attempt, args);
        int written = std::vsnprintf(formatted.mBegin, size_t(result) + 1, format, attempt);
        va_end(attempt);
        formatted.Resize(written >= 0 ? static_cast<uint32_t>(std::min(written, result)) : 0);
        *this = std::move(formatted);
        return *this;
    }
    // A negative result here is an encoding or overflow error, not a short buffer (the
    // formatter always reports the size it needs), so no larger buffer can succeed.
    AssignChars(nullptr, 0);
    return *this;
}

// ---- value-type helpers ----------------------------------------------------------------

void cKRString::MakeLower() {
    // Stops at the first zero byte, so text behind one keeps its case. On the shared byte begin
    // equals end and nothing is written.
    for (char* at = mBegin; at < mEnd && *at; ++at) *at = static_cast<char>(FoldLower(static_cast<unsigned char>(*at)));
}

void cKRString::MakeUpper() {
    for (char* at = mBegin; at < mEnd && *at; ++at) *at = static_cast<char>(FoldUpper(static_cast<unsigned char>(*at)));
}

// A count of 0 matches without looking at chars, which may then be null.
bool cKRString::StartsWith(const char* chars, uint32_t count) const {
    if (count > Length()) return false;
    return count == 0 || std::memcmp(mBegin, chars, count) == 0;
}

bool cKRString::EndsWith(const char* chars, uint32_t count) const {
    if (count > Length()) return false;
    return count == 0 || std::memcmp(mEnd - count, chars, count) == 0;
}

// A position at or past the end gives an empty string, unlike the copying constructor with a
// position, which throws when it lies past the end.
cKRString cKRString::Substring(uint32_t position, uint32_t count) const {
    uint32_t length = Length();
    if (position >= length) return cKRString();
    return cKRString(mBegin + position, std::min(count, length - position));
}

cKRString cKRString::Left(uint32_t count) const { return cKRString(mBegin, std::min(count, Length())); }

cKRString cKRString::Right(uint32_t count) const {
    uint32_t length = Length();
    // Asking for more than there is returns the whole text; otherwise mEnd - count would point
    // before the buffer.
    if (length < count) return *this;
    return cKRString(mEnd - count, count);
}

void cKRString::TrimLeft() {
    uint32_t skip = 0;
    while (mBegin + skip < mEnd && (mBegin[skip] == ' ' || mBegin[skip] == '\t')) ++skip;
    // Counting first and erasing once moves the remaining text a single time.
    if (skip) Erase(0, skip);
}

void cKRString::TrimRight() {
    uint32_t length = Length();
    while (length && (mBegin[length - 1] == ' ' || mBegin[length - 1] == '\t')) --length;
    // Resize, unlike SetLength, leaves the shared byte of a moved-from string untouched.
    Resize(length);
}

void cKRString::Trim() {
    TrimLeft();
    TrimRight();
}

// "a::b" split at "::" returns "a" and leaves "b". A separator that does not occur gives an empty
// result and leaves this string as it was; a null or empty one returns a copy of the whole text,
// also without changing it.
cKRString cKRString::SplitAtSubstring(const char* separator) {
    if (!separator || !*separator) return *this;
    int32_t found = FindCString(separator, 0, true);
    if (found < 0) return cKRString();
    uint32_t at = static_cast<uint32_t>(found);
    cKRString head(mBegin, at);
    Erase(0, at + static_cast<uint32_t>(std::strlen(separator)));
    return head;
}

bool cKRString::SplitAtChar(char separator, cKRString& head) {
    const void* found = std::memchr(mBegin, separator, Length());
    if (!found) {
        // The move swaps, so this string now holds head's former text; the assignment after it
        // makes this string empty.
        head = std::move(*this);
        *this = cKRString();
        return false;
    }
    uint32_t at = static_cast<uint32_t>(static_cast<const char*>(found) - mBegin);
    // The head must be copied out before Erase moves the rest over it. "k=v=w" split at '=' gives
    // "k", leaves "v=w" and answers true; the last piece comes with false.
    head.AssignChars(mBegin, at);
    Erase(0, at + 1);
    return true;
}

// Runs of separators count as one, so no empty token appears: ",,a,,b" gives "a" and leaves "b",
// then gives "b", then answers false with token unchanged.
bool cKRString::NextToken(char separator, cKRString& token) {
    uint32_t length = Length();
    uint32_t begin = 0;
    while (begin < length && mBegin[begin] == separator) ++begin;
    if (begin == length) {
        // Only separators (or nothing) left.
        Resize(0);
        return false;
    }
    uint32_t end = begin;
    while (end < length && mBegin[end] != separator) ++end;
    token.AssignChars(mBegin + begin, end - begin);
    uint32_t next = end;
    while (next < length && mBegin[next] == separator) ++next;
    // Taking the separators after the token as well leaves the string empty after the last one, as
    // with "a,".
    Erase(0, next);
    return true;
}

// ---- free functions --------------------------------------------------------------------

bool operator==(const cKRString& left, const cKRString& right) {
    return left.Length() == right.Length() && std::memcmp(left.Data(), right.Data(), left.Length()) == 0;
}

bool operator!=(const cKRString& left, const cKRString& right) { return !(left == right); }

// Null equals no string, not even an empty one.
bool operator==(const cKRString& left, const char* right) {
    return right && left.View() == std::string_view(right);
}

bool operator<(const cKRString& left, const cKRString& right) { return left.View() < right.View(); }

// Each 16-bit unit becomes one byte, so a character stored as a surrogate pair turns into two
// question marks and the length in units is kept.
void KRNarrowString(std::u16string_view text, cKRString& out) {
    out.Resize(CheckedLength(text.size()));
    char* bytes = out.Buffer();
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
}

// Bytes are widened by value, not decoded as UTF-8. The cast through unsigned char makes 0xE9 into
// 0x00E9; a signed char would give 0xFFE9.
void KRWidenString(const cIKRString& text, std::u16string& out) {
    const char* bytes = text.Data();
    uint32_t length = text.Length();
    out.resize(length);
    for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
}

// Passing the length keeps zero bytes within the text.
std::string KRToStdString(const cIKRString& text) { return std::string(text.Data(), text.Length()); }

cKRString KRFromStdString(std::string_view text) { return cKRString(text); }
