#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/files/KRStream.h"

#include <cstdint>

// The bases of every binary stream: they turn typed values into the stream byte layout
// (see KRStream.h) and leave the byte sink or source, Flush/Skip and HasFailed to the
// concrete stream. The reference count is plain (one thread at a time) and starts at 0.

// Longest well-formed string count in bytes; a longer one is damaged data.
inline constexpr uint32_t kKRStringCountMaxBytes = 5;

class cKRBinaryOStream : public cKRUnknownOf<cIKROStream> {
public:
    explicit cKRBinaryOStream(bool native = true) : mNative(native) {}

    bool QueryInterface(uint32_t iid, void** out) override;

    bool WriteInt8(int8_t value) override;
    bool WriteUint8(uint8_t value) override;
    bool WriteInt16(int16_t value) override;
    bool WriteUint16(uint16_t value) override;
    bool WriteInt32(int32_t value) override;
    bool WriteUint32(uint32_t value) override;
    bool WriteInt64(int64_t value) override;
    bool WriteUint64(uint64_t value) override;
    bool WriteFloat(float value) override;
    bool WriteDouble(double value) override;
    bool WriteCString(const char* text) override;
    bool WriteString(const cKRString& text) override;
    bool WriteObject(cIKRStreamable* object) override;

    void SetUserData(cIKRUnknown* userData) override;
    cIKRUnknown* GetUserData() override { return mUserData; }
    bool SetByteOrder(bool native) override;
    bool Reset() override { return true; }

    // Writes a string count: 7-bit groups, least significant first, through WriteUint8.
    bool WriteStringCount(uint32_t count);
    // Writes a counted run of bytes (a count, then the bytes when it is not 0).
    bool WriteCountedBytes(const void* data, uint32_t count);

    bool IsNativeOrder() const { return mNative; }

protected:
    ~cKRBinaryOStream() override;

    bool mNative;

private:
    bool WriteSwappable(uint64_t value, int byteCount);

    cIKRUnknown* mUserData = nullptr;
};

class cKRBinaryIStream : public cKRUnknownOf<cIKRIStream> {
public:
    // What GetBytesRemaining answers when the stream cannot tell.
    static constexpr uint64_t kUnknownRemaining = UINT64_MAX;

    explicit cKRBinaryIStream(bool native = true) : mNative(native) {}

    bool QueryInterface(uint32_t iid, void** out) override;

    bool ReadInt8(int8_t& value) override;
    bool ReadUint8(uint8_t& value) override;
    bool ReadInt16(int16_t& value) override;
    bool ReadUint16(uint16_t& value) override;
    bool ReadInt32(int32_t& value) override;
    bool ReadUint32(uint32_t& value) override;
    bool ReadInt64(int64_t& value) override;
    bool ReadUint64(uint64_t& value) override;
    bool ReadFloat(float& value) override;
    bool ReadDouble(double& value) override;
    bool ReadCString(char* buffer, uint32_t maximum) override;
    bool ReadString(cKRString& text) override;
    bool ReadObject(cIKRStreamable* object) override;

    void SetUserData(cIKRUnknown* userData) override;
    cIKRUnknown* GetUserData() override { return mUserData; }
    bool SetByteOrder(bool native) override;
    bool Reset() override { return true; }

    // Reads a string count. A count longer than five bytes, or one that does not fit in
    // 32 bits, is damaged data: the stream is marked failed and the result is false.
    bool ReadStringCount(uint32_t& count);

    // Bytes left to read, so that counts read from the data can be checked before
    // anything is allocated; kUnknownRemaining when the source cannot tell.
    virtual uint64_t GetBytesRemaining() { return kUnknownRemaining; }
    // Puts the stream into its failed state after damaged data was found. Streams with
    // a failed state override it; the default has nothing to set.
    virtual void MarkFailed() {}

    bool IsNativeOrder() const { return mNative; }

protected:
    ~cKRBinaryIStream() override;

    // False (and the stream marked failed) when count is more than what remains.
    bool CheckRemaining(uint64_t count);

    bool mNative;

private:
    bool ReadSwappable(uint64_t& value, int byteCount);
    template <class T>
    bool ReadInteger(T& value);

    cIKRUnknown* mUserData = nullptr;
};
