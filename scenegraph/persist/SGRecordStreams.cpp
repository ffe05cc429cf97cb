/*
 * Adapts a record's byte streams to the typed binary streams: the base classes encode and decode
 * values, and the raw bytes pass through to the record's own stream. The input side also keeps the
 * record itself, to reach its typed interface and to work out how many bytes are left.
 */
#include "scenegraph/persist/SGRecordStreams.h"

#include "framework/files/KRDBRecord.h"

#include <bit>

namespace {

// The binary bases swap when not native: little-endian is native here.
constexpr bool kLittleEndianIsNative = std::endian::native == std::endian::little;

}  // namespace

cSGRecordIStream::cSGRecordIStream(cIKRIStream* source, cIKRUnknown* record)
    : cKRBinaryIStream(kLittleEndianIsNative), mSource(source), mRecord(record) {}

bool cSGRecordIStream::QueryInterface(uint32_t iid, void** out) {
    // Without a record this query fails here and is not passed on to the base.
    if (iid == cIKRDBRecordStream::kIID) return mRecord && mRecord->QueryInterface(iid, out);
    return cKRBinaryIStream::QueryInterface(iid, out);
}

uint64_t cSGRecordIStream::GetBytesRemaining() {
    cKRAutoRef<cIKRDBRecordStream> typed;
    if (!mRecord || !mRecord->QueryInterface(cIKRDBRecordStream::kIID, typed.ReceiveVoid())) return kUnknownRemaining;
    cIKRDBRecord* record = typed->GetRecord();
    if (!record) return kUnknownRemaining;
    const uint32_t size = record->GetSize();
    const uint32_t position = record->GetPosition();
    // Size 100 at position 40 gives 40 less than the size, 60; at or past the end the answer is 0,
    // since the unsigned subtraction would wrap.
    return position < size ? size - position : 0;
}

cSGRecordOStream::cSGRecordOStream(cIKROStream* target)
    : cKRBinaryOStream(kLittleEndianIsNative), mTarget(target) {}
