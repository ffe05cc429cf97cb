#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStreamBinary.h"

class cIKRDBRecordStream;

// A binary input stream over one opened package record, for the persist serializer:
// bytes, skips and the failed state come straight from the record; its typed record
// interface is answered by the record itself. Integers are little-endian, as records
// store them.
class cKPRecordIStream final : public cKRBinaryIStream {
public:
    // record: the opened record's typed interface; the stream holds a reference.
    explicit cKPRecordIStream(cIKRDBRecordStream* record);

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Skip(uint32_t count) override;
    bool ReadBytes(void* buffer, uint32_t count) override;
    bool HasFailed() override;
    // What is left of the record, so readers bound every count by it.
    uint64_t GetBytesRemaining() override;

private:
    ~cKPRecordIStream() override = default;

    cKRAutoRef<cIKRDBRecordStream> mRecord;
    cKRAutoRef<cIKRIStream> mInput;
};
