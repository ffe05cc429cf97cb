/*
 * Reads a plain stored record from the package file, keeping a position and one window of recently
 * read bytes. A read takes what the window still holds at the position; a short rest refills the
 * window, while a long rest goes directly into the caller's buffer. Record positions become file
 * offsets by adding the stored offset, and the position advances as bytes are delivered. Detaching
 * empties the window and resets the position.
 */
#include "resdb/segments/KRDBSegmentPackedFileWindowRecord.h"

#include "resdb/segments/KRDBSegmentPackedFileInterface.h"

#include <algorithm>
#include <cstring>

cKRDBSegmentPackedFileWindowRecord::cKRDBSegmentPackedFileWindowRecord(uint32_t storedOffset, uint32_t size,
                                                                       const cKRResKey& key, cIKRDBSegment* segment,
                                                                       cIKRDBSegmentPackedFile* packed)
    : cKRDBPackedFileRecordBase(kWindow, key, segment, packed), mStoredOffset(storedOffset), mSize(size) {
    SetAccessMode(1);
}

void cKRDBSegmentPackedFileWindowRecord::Detach() {
    cKRDBPackedFileRecordBase::Detach();
    mPosition = 0;
    mWindowStart = kEmpty;
    mWindowLength = 0;
}

uint32_t cKRDBSegmentPackedFileWindowRecord::GetWindowRemainder() const {
    if (mWindowStart == kEmpty || mPosition < mWindowStart || mPosition >= mWindowStart + mWindowLength) return 0;
    return mWindowStart + mWindowLength - mPosition;
}

bool cKRDBSegmentPackedFileWindowRecord::ReadFromFile(void* buffer, uint32_t offset, uint32_t count) {
    if (!Packed() || !Packed()->ReadFileBytes(buffer, offset, count)) {
        SetError(1);
        return false;
    }
    return true;
}

bool cKRDBSegmentPackedFileWindowRecord::ReadThroughWindow(uint8_t* buffer, uint32_t count) {
    while (count > 0) {
        if (GetWindowRemainder() == 0) {
            const uint32_t length = std::min(kWindowSize, mSize - mPosition);
            if (!ReadFromFile(mWindow, mStoredOffset + mPosition, length)) {
                // A failed read may have overwritten part of the window, so its old range must no
                // longer count as valid.
                mWindowStart = kEmpty;
                mWindowLength = 0;
                return false;
            }
            mWindowStart = mPosition;
            mWindowLength = length;
        }
        const uint32_t piece = std::min(GetWindowRemainder(), count);
        std::memcpy(buffer, mWindow + (mPosition - mWindowStart), piece);
        buffer += piece;
        count -= piece;
        mPosition += piece;
    }
    return true;
}

bool cKRDBSegmentPackedFileWindowRecord::ReadBytes(void* buffer, uint32_t length) {
    // Summed in 64 bits so that a large length cannot wrap past the check.
    if (!GetAccessMode() || uint64_t(mPosition) + length > mSize) {
        SetError(1);
        return false;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    const uint32_t remainder = GetWindowRemainder();
    // With 1000 bytes left in the window, a read of 5000 goes through it (5096 >= 5000), but a
    // read of 6000 takes those 1000 and reads 5000 directly.
    if (uint64_t(remainder) + kWindowSize >= length) return ReadThroughWindow(out, length);
    if (!ReadThroughWindow(out, remainder)) return false;
    if (!ReadFromFile(out + remainder, mStoredOffset + mPosition, length - remainder)) return false;
    mPosition += length - remainder;
    return true;
}

bool cKRDBSegmentPackedFileWindowRecord::SeekAbsolute(uint32_t position) {
    // The end itself is refused as a target, although reading up to it leaves the position there.
    if (!GetAccessMode() || position >= mSize) return false;
    mPosition = position;
    return true;
}

bool cKRDBSegmentPackedFileWindowRecord::SeekRelative(int32_t offset) {
    // A negative offset works by unsigned wraparound: from 100, an offset of -4 gives 96.
    return SeekAbsolute(mPosition + uint32_t(offset));
}
