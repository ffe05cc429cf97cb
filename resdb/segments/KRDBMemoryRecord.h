#pragma once
#include "framework/files/KRMemoryStream.h"
#include "framework/files/KRDBRecord.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <memory>

class cIKRString;
class cKRString;

// A record held in a growable memory buffer rather than in a segment. Bytes before the
// base offset are a header (the group resource file keeps a record's 64-byte name
// there); positions and sizes seen here are relative to the base offset.
class cIKRDBMemoryRecord : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3b2271c0;

    // The memory stream's sides (no reference added).
    virtual cIKROStream* GetOStream() = 0;
    virtual cIKRIStream* GetIStream() = 0;
    virtual cIKRStreamable* GetSerializable() = 0;
    virtual cIKRDBRecord* GetDBRecord() = 0;
    // Both directions; only while the buffer is empty.
    virtual bool SetByteOrder(bool native) = 0;
    // Frees the buffer and rewinds both directions.
    virtual void ReleaseBuffer() = 0;
    // The buffer at the base offset; null while there is no buffer.
    virtual const uint8_t* GetData() = 0;
    // Write end minus base offset.
    virtual uint32_t GetDataSize() = 0;
    virtual uint8_t* GetBuffer() = 0;
    virtual uint32_t GetBaseOffset() = 0;
    virtual void SetBaseOffset(uint32_t offset) = 0;
    // Grows the buffer when needed and puts the write end at base offset + size.
    virtual bool SetDataSize(uint32_t size) = 0;
    virtual uint32_t GetDataSizeUsed() = 0;
    virtual bool SetPosition(uint32_t position) = 0;
    virtual uint32_t GetPosition() = 0;
    // Appends at the write end; true while the stream has no error.
    virtual bool WriteBytes(const void* data, uint32_t count) = 0;
    virtual bool Fill(uint8_t value, uint32_t count) = 0;
    // The zero-terminated text at the read position; the position moves past the
    // terminator and on to an even value. False (the stream's error set) when no
    // terminator lies before the write end.
    virtual bool ReadString(cIKRString& out) = 0;
    // Grows the buffer for base offset + size bytes, then moves the write end there.
    virtual bool Resize(uint32_t size) = 0;
    virtual void SetName(const cKRString& name) = 0;
    // The stored name, or the text at the start of the buffer cut at the base offset;
    // false when there is none.
    virtual bool GetName(cIKRString& out) = 0;
    virtual cKRResKey* GetKeyAddress() = 0;
    virtual void SetKey(const cKRResKey& key) = 0;
    virtual void SetFlagWord(uint32_t word) = 0;
    virtual uint32_t GetFlagWord() = 0;
};

// The one memory record class: the framework's memory stream with a base offset, a key,
// a name, an owning segment and record flags. Made by class id with the little-endian
// byte order the game's records use.
class cKRDBMemoryRecord final : public cKRMemoryStream, public cIKRDBMemoryRecord, public cIKRDBRecord {
public:
    static constexpr uint32_t kCLSID = 0x2b70a71b;

    explicit cKRDBMemoryRecord(bool native = true);
    ~cKRDBMemoryRecord() override;
    // Class factory: a read-write record, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRMemoryStream::AddRef(); }
    uint32_t Release() override { return cKRMemoryStream::Release(); }

    // cIKRDBMemoryRecord
    cIKROStream* GetOStream() override { return cKRMemoryStream::GetOStream(); }
    cIKRIStream* GetIStream() override { return cKRMemoryStream::GetIStream(); }
    cIKRStreamable* GetSerializable() override { return static_cast<cIKRMemoryStream*>(this); }
    cIKRDBRecord* GetDBRecord() override { return this; }
    bool SetByteOrder(bool native) override { return cKRMemoryStream::SetByteOrder(native); }
    void ReleaseBuffer() override { cKRMemoryStream::Reset(); }
    const uint8_t* GetData() override;
    uint32_t GetDataSize() override;
    uint8_t* GetBuffer() override { return Buffer(); }
    uint32_t GetBaseOffset() override { return mBaseOffset; }
    void SetBaseOffset(uint32_t offset) override { mBaseOffset = offset; }
    bool SetDataSize(uint32_t size) override;
    uint32_t GetDataSizeUsed() override { return GetDataSize(); }
    bool SetPosition(uint32_t position) override;
    uint32_t GetPosition() override;
    bool WriteBytes(const void* data, uint32_t count) override { return cKRMemoryStream::WriteBytes(data, count); }
    bool Fill(uint8_t value, uint32_t count) override;
    bool ReadString(cIKRString& out) override;
    bool Resize(uint32_t size) override;
    void SetName(const cKRString& name) override;
    bool GetName(cIKRString& out) override;
    cKRResKey* GetKeyAddress() override { return &mKey; }
    void SetKey(const cKRResKey& key) override { mKey = key; }
    void SetFlagWord(uint32_t word) override { mFlagWord = word; }
    uint32_t GetFlagWord() override { return mFlagWord; }

    // cIKRDBRecord
    const cKRResKey* GetKey() override { return &mKey; }
    uint8_t GetAccessMode() override { return mAccessMode; }
    void SetAccessMode(uint8_t mode) override { mAccessMode = mode; }
    // Both release the buffer: nothing is stored anywhere.
    bool Close() override;
    bool Abort() override;
    bool Read(void* buffer, uint32_t length) override { return ReadBytes(buffer, length); }
    bool Write(const void* data, uint32_t length) override { return WriteBytes(data, length); }
    // The data size (the serializable form's size is the whole buffer's).
    uint32_t GetSize() override { return GetDataSize(); }
    bool SetSize(uint32_t size) override { return SetDataSize(size); }
    bool SeekAbsolute(uint32_t position) override { return SetPosition(position); }
    bool SeekRelative(int32_t offset) override;
    bool QuerySegment(uint32_t iid, void** out) override;
    void SetSegment(cIKRDBSegment* segment) override;
    bool TestFlags(uint8_t mask) override { return (mFlags & mask) == mask; }
    void SetFlags(uint8_t mask, bool on) override { mFlags = on ? uint8_t(mFlags | mask) : uint8_t(mFlags & ~mask); }

    using cKRMemoryStream::Read;
    using cKRMemoryStream::ReadString;
    using cKRMemoryStream::Write;

private:
    uint32_t mBaseOffset = 0;
    uint32_t mFlagWord = 0;
    cKRResKey mKey{};
    std::unique_ptr<cKRString> mName;
    cIKRDBSegment* mSegment = nullptr;
    uint8_t mFlags = 0;
    uint8_t mAccessMode = 0;
};
