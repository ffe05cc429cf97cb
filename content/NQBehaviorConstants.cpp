/*
 * Keeps numbered 16-bit constants in a sparse map and stores them as a dense list that starts at
 * index 0. A single word in the record carries both the flag, in bit 15, and the number of values,
 * in the low 15 bits. Because gaps are filled with 0 when writing, an index that was absent before
 * a save is present with value 0 after a load.
 */
#include "content/NQBehaviorConstants.h"

#include "content/NQRecordFields.h"
#include "framework/files/KRStream.h"

#include <iterator>

namespace {
constexpr uint16_t kFlagBit = 0x8000;
constexpr uint16_t kCountMask = 0x7FFF;
}  // namespace

bool cNQBehaviorConstants::QueryInterface(uint32_t iid, void** out) {
    if (iid == kIID || iid == kIIDSerializable) {
        *out = this;
        AddRef();
        return true;
    }
    return cKRPersistResource::QueryInterface(iid, out);
}

int16_t cNQBehaviorConstants::GetConstant(int32_t i) const {
    // The lookup uses find rather than operator[], so asking for an absent constant does not add
    // it and change the count.
    const auto found = mConstants.find(i);
    return found == mConstants.end() ? 0 : found->second;
}

bool cNQBehaviorConstants::GetName(cIKRString* out) const {
    if (out) out->AssignChars(mName.Data(), mName.Length());
    return true;
}

bool cNQBehaviorConstants::Read(cIKRIStream* stream) {
    if (!stream) return false;
    NQReadNameField(stream, mName);
    int16_t word = 0;
    stream->ReadInt16(word);
    // Bit 15 is the sign bit of the word: 0x8003 reads as negative and gives flag 1 with count 3.
    mFlag = word < 0 ? 1 : 0;
    const int32_t count = uint16_t(word) & kCountMask;
    mConstants.clear();
    if (stream->HasFailed() || !NQCheckRecordCount(stream, "constants", "count", count, kMaxCount, 2)) return false;
    for (int32_t i = 0; i < count; ++i) {
        int16_t value = 0;
        if (!stream->ReadInt16(value)) break;
        mConstants[i] = value;
    }
    return !stream->HasFailed();
}

// Every index from 0 to the highest one held, so that a constant set beyond the number
// of held constants is kept (absent indexes below it are written as 0).
int32_t cNQBehaviorConstants::WrittenCount() const {
    // Indexes above 32766 are passed over because the count has only 15 bits. With constants 0 and
    // 5 held the result is 6; with only negative indexes held it is 0.
    const auto last = mConstants.upper_bound(kMaxCount - 1);
    if (last == mConstants.begin()) return 0;
    const int32_t highest = std::prev(last)->first;
    return highest < 0 ? 0 : highest + 1;
}

bool cNQBehaviorConstants::Write(cIKROStream* stream) {
    if (!stream) return false;
    NQWriteNameField(stream, mName);
    const int32_t count = WrittenCount();
    // A flag of any nonzero value is stored as the one bit, so it reads back as 1.
    stream->WriteInt16(int16_t((uint16_t(count) & kCountMask) | (mFlag ? kFlagBit : 0)));
    for (int32_t i = 0; i < count; ++i) stream->WriteInt16(GetConstant(i));
    return !stream->HasFailed();
}
