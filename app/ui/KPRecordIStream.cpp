/*
 * Adapts an opened package record to the binary input stream that the persist serializer reads
 * from. The constructor obtains the record's raw stream once, and the byte calls forward to it;
 * without it they fail and the stream reports itself as failed.
 */
#include "app/ui/KPRecordIStream.h"

#include "framework/files/KRDBRecord.h"

#include <bit>

namespace {

// The binary base swaps when not native: little-endian is native here.
constexpr bool kLittleEndianIsNative = std::endian::native == std::endian::little;

}  // namespace

cKPRecordIStream::cKPRecordIStream(cIKRDBRecordStream* record) : cKRBinaryIStream(kLittleEndianIsNative), mRecord(record) {
    if (mRecord) mRecord->QueryInterface(cIKRIStream::kIID, mInput.ReceiveVoid());
}

bool cKPRecordIStream::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRDBRecordStream::kIID) {
        // Cleared up front so that a stream without a record returns false with a null result.
        if (out) *out = nullptr;
        return mRecord && mRecord->QueryInterface(iid, out);
    }
    return cKRBinaryIStream::QueryInterface(iid, out);
}

bool cKPRecordIStream::Skip(uint32_t count) { return mInput && mInput->Skip(count); }

bool cKPRecordIStream::ReadBytes(void* buffer, uint32_t count) { return mInput && mInput->ReadBytes(buffer, count); }

bool cKPRecordIStream::HasFailed() { return !mInput || mInput->HasFailed(); }

uint64_t cKPRecordIStream::GetBytesRemaining() {
    cIKRDBRecord* record = mRecord ? mRecord->GetRecord() : nullptr;
    // With no record to measure, the size is reported as unknown rather than as 0, which would
    // mean the end of the data.
    if (!record) return kUnknownRemaining;
    const uint32_t size = record->GetSize();
    const uint32_t position = record->GetPosition();
    // The comparison keeps the unsigned subtraction from wrapping: position 12 in a record of 10
    // bytes gives 0, not 4294967294.
    return position < size ? size - position : 0;
}
