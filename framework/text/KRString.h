#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The string interface every subsystem passes text through. The text is a run of bytes
// (UTF-8 by convention) that may contain zero bytes; all lengths and positions are byte
// counts. Positions and counts of npos mean "to the end" (or "zero-terminated length"
// where a length is asked for); searches answer -1 for no match. A text holds at most
// 2^31 - 1 bytes, so every position fits the signed results; longer texts throw
// std::length_error. Equality and comparison look at every byte, zero bytes included.
class cIKRString : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x089b7dc8;
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    // A null pointer empties the string.
    virtual void AssignChars(const char* chars, uint32_t length) = 0;
    virtual void AssignCString(const char* text) = 0;
    // The text, always followed by a zero byte; never null.
    virtual const char* CStr() const = 0;
    virtual const char* Data() const = 0;
    virtual uint32_t Length() const = 0;

    // Equality: false when the lengths differ; length npos takes strlen(chars).
    virtual bool IsEqualChars(const char* chars, uint32_t length, bool caseSensitive = true) const = 0;
    virtual bool IsEqualCString(const char* text, bool caseSensitive = true) const = 0;
    virtual bool IsEqual(const cIKRString& other, bool caseSensitive = true) const = 0;
    virtual bool IsEqualString(const cIKRString& other, bool caseSensitive = true) const = 0;
    // Three-way comparison: the byte difference at the first mismatch within the common
    // prefix, else this length minus the other's. Only A-Z fold without case.
    virtual int32_t CompareChars(const char* chars, uint32_t length, bool caseSensitive = true) const = 0;
    virtual int32_t CompareCString(const char* text, bool caseSensitive = true) const = 0;
    virtual int32_t CompareString(const cIKRString& other, bool caseSensitive = true) const = 0;

    virtual cIKRString& operator=(const cIKRString& other) = 0;
    // Copies the other's bytes, zero bytes included.
    virtual void Copy(const cIKRString& other) = 0;
    // Truncates, or extends with zero bytes.
    virtual void Resize(uint32_t length) = 0;
    virtual cIKRString& AppendString(const cIKRString& other) = 0;
    virtual cIKRString& AppendChars(const char* chars, uint32_t length) = 0;
    // Insert before position; a position past the end throws std::out_of_range.
    virtual cIKRString& Insert(uint32_t position, const cIKRString& other) = 0;
    virtual cIKRString& InsertChars(uint32_t position, const char* chars, uint32_t length) = 0;
    // Replaces other.Length() bytes from position (fewer at the end) with the other's
    // text up to its first zero byte.
    virtual cIKRString& ReplaceString(uint32_t position, const cIKRString& other) = 0;
    // Replaces count bytes from position (fewer at the end) with the whole of text.
    virtual cIKRString& ReplaceChars(uint32_t position, const char* text, uint32_t count) = 0;
    virtual cIKRString& Erase(uint32_t position, uint32_t count = npos) = 0;

    // Byte offset of the first occurrence at or after start, or -1. The needle ends at its
    // first zero byte.
    virtual int32_t FindString(const cIKRString& needle, uint32_t start = 0, bool caseSensitive = true) const = 0;
    virtual int32_t FindCString(const char* needle, uint32_t start = 0, bool caseSensitive = true) const = 0;
    // Byte offset of the last occurrence beginning at or before start (npos: the end), or -1.
    virtual int32_t RFindString(const cIKRString& needle, uint32_t start = npos, bool caseSensitive = true) const = 0;
    virtual int32_t RFindCString(const char* needle, uint32_t start = npos, bool caseSensitive = true) const = 0;

    // printf-style formatting; the text becomes the output (C locale number forms).
    [[gnu::format(printf, 2, 3)]] virtual cIKRString& Sprintf(const char* format, ...) = 0;
    [[gnu::format(printf, 2, 0)]] virtual cIKRString& SprintfVarArgs(const char* format, va_list args) = 0;

    virtual ~cIKRString() = default;

protected:
    cIKRString() = default;
    cIKRString(const cIKRString&) = default;
};

// The framework string: a value type used on the stack and inside objects, and a heap
// object shared through the plain (single-thread) reference count. Its buffer comes from
// the framework heap and always holds a zero byte after the text.
class cKRString : public cKRUnknownOfMT<cIKRString> {
public:
    cKRString();
    cKRString(const char* text);  // null gives an empty string
    cKRString(const char* chars, uint32_t length);
    cKRString(const cIKRString& other);
    cKRString(const cKRString& other);
    cKRString(cKRString&& other) noexcept;
    // count bytes from position (npos or past the end: to the end); a position past the
    // end throws std::out_of_range.
    cKRString(const cKRString& other, uint32_t position, uint32_t count = npos);
    explicit cKRString(std::string_view text);
    explicit cKRString(const std::string& text) : cKRString(std::string_view(text)) {}
    ~cKRString() override;
    // An empty string with no buffer yet (as a moved-from one): the first text assigned
    // gets a buffer of its own size. For members most holders never fill, or fill once
    // with text longer than a new string's room. Its Buffer() is not to be written before
    // it holds text or a Reserve.
    static cKRString WithoutBuffer();

    // Heap strings live in the framework heap too.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    // cIKRUnknown
    bool QueryInterface(uint32_t iid, void** out) override;

    // cIKRString
    void AssignChars(const char* chars, uint32_t length) override;
    void AssignCString(const char* text) override;
    const char* CStr() const override { return mBegin; }
    const char* Data() const override { return mBegin; }
    uint32_t Length() const override { return static_cast<uint32_t>(mEnd - mBegin); }
    bool IsEqualChars(const char* chars, uint32_t length, bool caseSensitive = true) const override;
    bool IsEqualCString(const char* text, bool caseSensitive = true) const override;
    bool IsEqual(const cIKRString& other, bool caseSensitive = true) const override;
    bool IsEqualString(const cIKRString& other, bool caseSensitive = true) const override;
    int32_t CompareChars(const char* chars, uint32_t length, bool caseSensitive = true) const override;
    int32_t CompareCString(const char* text, bool caseSensitive = true) const override;
    int32_t CompareString(const cIKRString& other, bool caseSensitive = true) const override;
    cKRString& operator=(const cIKRString& other) override;
    void Copy(const cIKRString& other) override;
    void Resize(uint32_t length) override;
    cKRString& AppendString(const cIKRString& other) override;
    cKRString& AppendChars(const char* chars, uint32_t length) override;
    cKRString& Insert(uint32_t position, const cIKRString& other) override;
    cKRString& InsertChars(uint32_t position, const char* chars, uint32_t length) override;
    cKRString& ReplaceString(uint32_t position, const cIKRString& other) override;
    cKRString& ReplaceChars(uint32_t position, const char* text, uint32_t count) override;
    cKRString& Erase(uint32_t position, uint32_t count = npos) override;
    int32_t FindString(const cIKRString& needle, uint32_t start = 0, bool caseSensitive = true) const override;
    int32_t FindCString(const char* needle, uint32_t start = 0, bool caseSensitive = true) const override;
    int32_t RFindString(const cIKRString& needle, uint32_t start = npos, bool caseSensitive = true) const override;
    int32_t RFindCString(const char* needle, uint32_t start = npos, bool caseSensitive = true) const override;
    [[gnu::format(printf, 2, 3)]] cKRString& Sprintf(const char* format, ...) override;
    [[gnu::format(printf, 2, 0)]] cKRString& SprintfVarArgs(const char* format, va_list args) override;

    // Value-type companions.
    cKRString& operator=(const cKRString& other);
    cKRString& operator=(cKRString&& other) noexcept;
    cKRString& operator=(const char* text);  // text must not be null
    cKRString& operator=(std::string_view text);
    cKRString& operator+=(const char* text);
    cKRString& operator+=(const cIKRString& other) { return AppendString(other); }
    cKRString& operator+=(std::string_view text);
    cKRString& operator+=(char byte);

    bool IsEmpty() const { return mEnd == mBegin; }
    char operator[](uint32_t index) const { return mBegin[index]; }
    // Writable bytes of the text (Length() of them, then the zero byte).
    char* Buffer() { return mBegin; }
    std::string_view View() const { return std::string_view(mBegin, Length()); }
    std::string ToStdString() const { return std::string(mBegin, Length()); }
    // Makes room for capacity bytes of text without changing it.
    void Reserve(uint32_t capacity);
    void Clear() { Resize(0); }

    // Folds A-Z / a-z in place up to the first zero byte; other bytes stay.
    void MakeLower();
    void MakeUpper();
    // Exact comparison of the first / last count bytes; false when count exceeds the length.
    bool StartsWith(const char* chars, uint32_t count) const;
    bool EndsWith(const char* chars, uint32_t count) const;
    bool StartsWith(std::string_view text) const { return StartsWith(text.data(), static_cast<uint32_t>(text.size())); }
    bool EndsWith(std::string_view text) const { return EndsWith(text.data(), static_cast<uint32_t>(text.size())); }
    // count bytes from position (fewer at the end); empty at or past the end.
    cKRString Substring(uint32_t position, uint32_t count = npos) const;
    cKRString Left(uint32_t count) const;
    cKRString Right(uint32_t count) const;
    // Blanks and tabs only; line breaks stay.
    void TrimLeft();
    void TrimRight();
    void Trim();
    // Cuts the text before the separator off this string and returns it; this string keeps
    // what follows the separator. Not found: returns empty, string unchanged. A null or
    // empty separator returns a copy of the whole text.
    cKRString SplitAtSubstring(const char* separator);
    // Moves the text before the separator into head and drops the separator (true); not
    // found: head gets everything, this string becomes empty (false).
    bool SplitAtChar(char separator, cKRString& head);
    // Takes the next non-empty token, skipping runs of separators; false when none is left.
    bool NextToken(char separator, cKRString& token);

private:
    struct sNoBuffer {};
    explicit cKRString(sNoBuffer);
    void Allocate(uint32_t capacity);
    void Grow(size_t length);
    void SetLength(uint32_t length);
    void Splice(uint32_t position, uint32_t removed, const char* chars, uint32_t inserted);

    char* mBegin = nullptr;
    char* mEnd = nullptr;
    char* mStorageEnd = nullptr;  // one past the last byte usable for text (the zero byte sits here at most)
};

bool operator==(const cKRString& left, const cKRString& right);
bool operator!=(const cKRString& left, const cKRString& right);
bool operator==(const cKRString& left, const char* right);
// Byte order (for sorted containers); embedded zero bytes take part.
bool operator<(const cKRString& left, const cKRString& right);

// 16-bit text -> bytes: units of 128 or more become '?'.
void KRNarrowString(std::u16string_view text, cKRString& out);
// Bytes -> 16-bit text: each byte becomes the unit of the same value (0..255).
void KRWidenString(const cIKRString& text, std::u16string& out);

// Copies between a framework string and a standard byte string.
std::string KRToStdString(const cIKRString& text);
cKRString KRFromStdString(std::string_view text);

template <>
struct std::hash<cKRString> {
    size_t operator()(const cKRString& text) const noexcept { return std::hash<std::string_view>()(text.View()); }
};
