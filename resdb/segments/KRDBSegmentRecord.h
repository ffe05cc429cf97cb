#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/files/KRStreamBinary.h"
#include "framework/files/KRDBRecord.h"

#include <cstdint>

// Base of every record kind a segment hands out. It keeps the key, access mode, flags,
// owning segment and byte order, implements both record interfaces and the typed
// reads and writes, and carries the framework stream parts whose raw and string
// operations come back here. A kind supplies where the bytes live (the raw operations).
//
// The reference count is shared by all four interfaces and is not atomic: one thread
// uses an open record at a time.
class cKRDBSegmentRecord : public cKRUnknownOfMT<cIKRDBRecordStream, cIKRDBRecord> {
public:
    // Longest string a 32-bit counted layout may declare, in units.
    static constexpr uint32_t kMaxStringUnits = 200000;

    cKRDBSegmentRecord(const cKRResKey& key, cIKRDBSegment* segment, uint8_t littleEndian);
    cKRDBSegmentRecord(cIKRDBSegment* segment, uint8_t littleEndian);
    cKRDBSegmentRecord(const cKRDBSegmentRecord&) = delete;
    cKRDBSegmentRecord& operator=(const cKRDBSegmentRecord&) = delete;

    // Common to all interfaces.
    bool QueryInterface(uint32_t iid, void** out) override;

    // cIKRDBRecord
    const cKRResKey* GetKey() override { return &mKey; }
    void SetKey(const cKRResKey& key) override { mKey = key; }
    uint8_t GetAccessMode() override { return mAccessMode; }
    bool Close() override;
    bool Abort() override;
    bool Read(void* buffer, uint32_t length) override { return ReadBytes(buffer, length); }
    bool Write(const void* data, uint32_t length) override { return WriteBytes(data, length); }
    bool QuerySegment(uint32_t iid, void** out) override;
    void SetSegment(cIKRDBSegment* segment) override;
    bool TestFlags(uint8_t mask) override { return (mFlags & mask) == mask; }
    void SetFlags(uint8_t mask, bool on) override;
    void SetAccessMode(uint8_t mode) override { mAccessMode = mode; }

    // cIKRDBRecordStream
    cIKRDBRecord* GetRecord() override { return this; }
    bool ReadUint8Array(uint8_t* values, uint32_t count) override;
    bool ReadUint8(uint8_t& value) override;
    bool ReadInt8Array(int8_t* values, uint32_t count) override;
    bool ReadInt8(int8_t& value) override;
    bool ReadUint16Array(uint16_t* values, uint32_t count) override;
    bool ReadUint16(uint16_t& value) override;
    bool ReadInt16Array(int16_t* values, uint32_t count) override;
    bool ReadInt16(int16_t& value) override;
    bool ReadUint32Array(uint32_t* values, uint32_t count) override;
    bool ReadUint32(uint32_t& value) override;
    bool ReadInt32Array(int32_t* values, uint32_t count) override;
    bool ReadInt32(int32_t& value) override;
    bool ReadUint64Array(uint64_t* values, uint32_t count) override;
    bool ReadUint64(uint64_t& value) override;
    bool ReadInt64Array(int64_t* values, uint32_t count) override;
    bool ReadInt64(int64_t& value) override;
    bool ReadFloatArray(float* values, uint32_t count) override;
    bool ReadFloat(float& value) override;
    bool ReadDoubleArray(double* values, uint32_t count) override;
    bool ReadDouble(double& value) override;
    bool ReadString(cKRString& text) override;
    bool ReadResKey(cKRResKey& key) override;
    bool ReadVariant(cIKRVariant** out) override;

    bool WriteUint8Array(const uint8_t* values, uint32_t count) override;
    bool WriteUint8(uint8_t value) override;
    bool WriteInt8Array(const int8_t* values, uint32_t count) override;
    bool WriteInt8(int8_t value) override;
    bool WriteUint16Array(const uint16_t* values, uint32_t count) override;
    bool WriteUint16(uint16_t value) override;
    bool WriteInt16Array(const int16_t* values, uint32_t count) override;
    bool WriteInt16(int16_t value) override;
    bool WriteUint32Array(const uint32_t* values, uint32_t count) override;
    bool WriteUint32(uint32_t value) override;
    bool WriteInt32Array(const int32_t* values, uint32_t count) override;
    bool WriteInt32(int32_t value) override;
    bool WriteUint64Array(const uint64_t* values, uint32_t count) override;
    bool WriteUint64(uint64_t value) override;
    bool WriteInt64Array(const int64_t* values, uint32_t count) override;
    bool WriteInt64(int64_t value) override;
    bool WriteFloatArray(const float* values, uint32_t count) override;
    bool WriteFloat(float value) override;
    bool WriteDoubleArray(const double* values, uint32_t count) override;
    bool WriteDouble(double value) override;
    bool WriteString(const cKRString& text) override;
    bool WriteResKey(const cKRResKey& key) override;
    bool WriteVariant(const cIKRVariant& value) override;

    // The raw operations of a record kind (both interfaces reach the same code). Each
    // fails when the access mode is 0.
    bool ReadBytes(void* buffer, uint32_t length) override = 0;
    bool WriteBytes(const void* data, uint32_t length) override = 0;
    uint32_t GetSize() override = 0;
    bool SetSize(uint32_t size) override = 0;
    uint32_t GetPosition() override = 0;
    bool SeekAbsolute(uint32_t position) override { return false; }
    bool SeekRelative(int32_t offset) override { return false; }
    bool ReadItems(void* buffer, uint32_t itemSize, uint32_t count) override;
    bool WriteItems(const void* data, uint32_t itemSize, uint32_t count) override;
    cIKROStream* WriteStringChained(const cKRString& text) override;
    cIKROStream* GetOStream() override { return &mOStream; }
    cIKRIStream* ReadStringChained(cKRString& text) override;
    cIKRIStream* GetIStream() { return &mIStream; }

    // Set when a read from the store failed; reported by the stream parts' HasFailed.
    void SetError(uint8_t error) { mError = error; }
    uint8_t GetError() const { return mError; }
    bool IsLittleEndian() const { return mLittleEndian != 0; }
    void SetLittleEndian(bool littleEndian);
    cIKRDBSegment* GetSegment() const { return mSegment; }

    // Ends the record's use: access mode 0, segment dropped. Kinds also free their data.
    virtual void Detach();

protected:
    ~cKRDBSegmentRecord() override;

private:
    // The framework stream parts: typed operations are the framework's, raw bytes and
    // strings go to the record, and the reference count is the record's.
    class OStreamPart final : public cKRBinaryOStream {
    public:
        explicit OStreamPart(cKRDBSegmentRecord& owner, bool native) : cKRBinaryOStream(native), mOwner(owner) {}
        ~OStreamPart() override = default;
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner.QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner.AddRef(); }
        uint32_t Release() override { return mOwner.Release(); }
        bool Flush() override { return true; }
        bool WriteBytes(const void* data, uint32_t count) override { return mOwner.WriteBytes(data, count); }
        bool WriteString(const cKRString& text) override { return mOwner.WriteString(text); }
        bool WriteCString(const char* text) override;
        bool HasFailed() override { return mOwner.mError != 0; }

    private:
        cKRDBSegmentRecord& mOwner;
    };
    class IStreamPart final : public cKRBinaryIStream {
    public:
        explicit IStreamPart(cKRDBSegmentRecord& owner, bool native) : cKRBinaryIStream(native), mOwner(owner) {}
        ~IStreamPart() override = default;
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner.QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner.AddRef(); }
        uint32_t Release() override { return mOwner.Release(); }
        bool Skip(uint32_t count) override;
        bool ReadBytes(void* buffer, uint32_t count) override { return mOwner.ReadBytes(buffer, count); }
        bool ReadString(cKRString& text) override { return mOwner.ReadString(text); }
        bool HasFailed() override { return mOwner.mError != 0; }
        uint64_t GetBytesRemaining() override;
        void MarkFailed() override { mOwner.mError = 1; }

    private:
        cKRDBSegmentRecord& mOwner;
    };

    template <class T>
    bool ReadArray(T* values, uint32_t count, bool swap);
    // The payload of a stored variant of the code into value.
    bool ReadVariantPayload(uint32_t code, cIKRVariant& value);
    // An array payload: a 32-bit count checked against the bytes that remain, then the
    // elements, handed to the value as an array of the element type.
    template <class T>
    bool ReadVariantArray(uint16_t elementType, cIKRVariant& value, bool swap);
    template <class T>
    bool WriteArray(const T* values, uint32_t count, bool swap);
    template <class T>
    bool WriteSingle(T value, bool swap);
    // Bytes from the position to the end (0 when the position lies past it).
    uint32_t Remaining();
    // Appends the bytes from the position to the end of the record.
    void AppendRest(cKRString& text);
    // A string whose count is a little-endian run of seven-bit groups, read from here.
    bool ReadSevenBitString(cKRString& text);
    // A string at start with fewer than four bytes left: a short seven-bit-counted string,
    // or a bare text of one to three bytes.
    bool ReadShortString(uint32_t start, cKRString& text);

    cKRResKey mKey;
    cIKRDBSegment* mSegment = nullptr;
    uint8_t mAccessMode = 0;
    uint8_t mFlags = 0;
    uint8_t mLittleEndian = 1;
    uint8_t mError = 0;
    OStreamPart mOStream;
    IStreamPart mIStream;
};
