/*
 * Checks reads of a stored record against the bytes the serializer reports as left, and turns a
 * refusal into a log line and a false result. Count chains Word and Fits, so the count word must
 * be present before it is read and its value must then fit in what follows it. Refusals end in
 * Damaged, which names the record by the subject set beforehand.
 */
#include "resdb/persist/KRRecordRead.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr char kRecordReadLogGroup[] = "KRPersist";
constexpr int32_t kRecordReadLogLevel = 2;
constexpr int32_t kRecordReadMessageLevel = 8;
constexpr uint64_t kRecordReadWordBytes = 4;
// Reasons and subjects are short; a longer one is cut, not refused.
constexpr size_t kRecordReadTextCapacity = 256;

}  // namespace

// The text is formatted into a local buffer first, so an argument may point into the old subject.
void sKRRecordRead::SetSubject(const char* format, ...) {
    char text[kRecordReadTextCapacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    mSubject = text;
}

bool sKRRecordRead::Damaged(const char* why, ...) const {
    char reason[kRecordReadTextCapacity];
    va_list args;
    va_start(args, why);
    std::vsnprintf(reason, sizeof reason, why, args);
    va_end(args);
    cBQDebugMessage(kRecordReadMessageLevel, __FILE__, __LINE__)
        .Log(kRecordReadLogGroup, kRecordReadLogLevel, "%s is damaged: %s\n", mSubject.c_str(), reason);
    return false;
}

// The division rounds down: with 50 bytes left and a size of 16 it gives 3, so 3 entries pass and
// 4 are refused. A size of 0 lets any count through.
bool sKRRecordRead::Fits(uint64_t count, uint64_t size, const char* what) const {
    const uint64_t left = serializer->GetBytesLeft();
    // Divided, not multiplied: a count near 2^32 times a large size must not wrap.
    if (size == 0 || count <= left / size) return true;
    return Damaged("%s: %llu of at least %llu bytes, %llu bytes left", what, static_cast<unsigned long long>(count),
                   static_cast<unsigned long long>(size), static_cast<unsigned long long>(left));
}

bool sKRRecordRead::Need(uint64_t bytes, const char* what) const {
    const uint64_t left = serializer->GetBytesLeft();
    if (bytes <= left) return true;
    return Damaged("%s needs %llu bytes, %llu left", what, static_cast<unsigned long long>(bytes),
                   static_cast<unsigned long long>(left));
}

bool sKRRecordRead::Word(uint32_t& out, const char* what) const {
    // Checked before reading, since a failed serializer read would make the whole ReadGraph fail.
    if (!Need(kRecordReadWordBytes, what)) return false;
    out = serializer->ReadUint32();
    return true;
}

// When Fits refuses, out already holds the refused count, so use it only after true.
bool sKRRecordRead::Count(uint32_t& out, uint64_t size, const char* what) const {
    return Word(out, what) && Fits(out, size, what);
}

bool sKRRecordRead::String(std::string& out, const char* what) const {
    cKRString text;
    if (!serializer->ReadString(text)) return Damaged("%s cannot be read", what);
    out.assign(text.Data(), text.Length());
    return true;
}
