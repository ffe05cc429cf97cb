#pragma once
#include "framework/files/KRStreamBinary.h"

#include <cstdint>

// The buffer side of a memory stream. It is also streamable: Write emits the buffer as a
// 32-bit size (in the target's byte order) and the bytes; Read restores it.
class cIKRMemoryStream : public cIKRStreamable {
public:
    static constexpr uint32_t kIID = 0x853d26de;

    // The stream's two sides; no reference is added.
    virtual cIKROStream* GetOStream() = 0;
    virtual cIKRIStream* GetIStream() = 0;
    virtual bool SetByteOrder(bool native) = 0;
    virtual bool Reset() = 0;
    // The buffer; null while nothing was written.
    virtual const uint8_t* GetData() = 0;
    // Bytes written.
    virtual uint32_t GetSize() = 0;
    virtual uint32_t GetCapacity() = 0;
    virtual bool HasFailed() = 0;
};

// An output and input stream over one growable buffer: writes append, reads consume from
// a read position. One reference count serves all three interfaces. The failed flag is
// set by a write that cannot grow the buffer and by a read or skip past the end, and is
// cleared by the next read that succeeds.
class cKRMemoryStream : public cKRBinaryOStream, public cKRBinaryIStream, public cIKRMemoryStream {
public:
    // Room added beyond the bytes of a write that outgrows the buffer.
    static constexpr uint32_t kGrowthSlack = 128;

    explicit cKRMemoryStream(bool native = true);
    ~cKRMemoryStream() override;
    cKRMemoryStream(const cKRMemoryStream&) = delete;
    cKRMemoryStream& operator=(const cKRMemoryStream&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    // The output side's count is the one count of all three interfaces.
    uint32_t AddRef() override { return cKRBinaryOStream::AddRef(); }
    uint32_t Release() override { return cKRBinaryOStream::Release(); }

    // Output side.
    bool Flush() override { return true; }
    bool WriteBytes(const void* data, uint32_t count) override;

    // Input side.
    bool Skip(uint32_t count) override;
    bool ReadBytes(void* buffer, uint32_t count) override;
    uint64_t GetBytesRemaining() override;
    void MarkFailed() override { mFailed = true; }

    // Both sides and the buffer interface.
    bool HasFailed() override { return mFailed; }
    // Changes the byte order of both sides, but only while no buffer exists; always true.
    bool SetByteOrder(bool native) override;
    // Frees the buffer and rewinds; the failed flag stays.
    bool Reset() override;

    // cIKRStreamable / cIKRMemoryStream
    bool Write(cIKROStream* target) override;
    bool Read(cIKRIStream* source) override;
    cIKROStream* GetOStream() override { return this; }
    cIKRIStream* GetIStream() override { return this; }
    const uint8_t* GetData() override { return mBuffer; }
    uint32_t GetSize() override { return mSize; }
    uint32_t GetCapacity() override { return mCapacity; }

    uint32_t GetReadPosition() const { return mReadPosition; }

protected:
    // For streams that present a window of their buffer (a record after its header).
    uint8_t* Buffer() { return mBuffer; }
    void SetWriteEnd(uint32_t end) { mSize = end; }
    void SetReadPosition(uint32_t position) { mReadPosition = position; }
    // Grows the buffer to at least capacity bytes (the new bytes zeroed).
    bool Reserve(uint32_t capacity) { return SetCapacityExactly(capacity); }

private:
    // Grows the buffer to exactly capacity bytes (zeroed beyond the old contents).
    bool SetCapacityExactly(uint32_t capacity);
    void FreeBuffer();

    uint32_t mSize = 0;
    uint32_t mCapacity = 0;
    uint32_t mReadPosition = 0;
    bool mFailed = false;
    uint8_t* mBuffer = nullptr;
};
