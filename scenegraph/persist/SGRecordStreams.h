#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStreamBinary.h"

// Little-endian binary streams over a record's own byte streams: the typed reads and
// writes of the binary bases give the graph record's encodings whatever the record's own
// byte order. Each holds a reference to the record's stream.

class cSGRecordIStream final : public cKRBinaryIStream {
public:
    // source: the record's input stream; typed: the record, when it offers its typed
    // array reads (it is asked for them through this stream).
    cSGRecordIStream(cIKRIStream* source, cIKRUnknown* record);

    // Also answers the record's typed interface, by passing the query to the record.
    bool QueryInterface(uint32_t iid, void** out) override;
    bool ReadBytes(void* buffer, uint32_t count) override { return mSource->ReadBytes(buffer, count); }
    bool Skip(uint32_t count) override { return mSource->Skip(count); }
    bool HasFailed() override { return mSource->HasFailed(); }
    uint64_t GetBytesRemaining() override;

private:
    ~cSGRecordIStream() override = default;

    cKRAutoRef<cIKRIStream> mSource;
    cKRAutoRef<cIKRUnknown> mRecord;
};

class cSGRecordOStream final : public cKRBinaryOStream {
public:
    explicit cSGRecordOStream(cIKROStream* target);

    bool WriteBytes(const void* data, uint32_t count) override { return mTarget->WriteBytes(data, count); }
    bool Flush() override { return mTarget->Flush(); }
    bool HasFailed() override { return mTarget->HasFailed(); }

private:
    ~cSGRecordOStream() override = default;

    cKRAutoRef<cIKROStream> mTarget;
};
