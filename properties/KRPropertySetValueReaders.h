#pragma once
#include "framework/text/KRAnyValueStream.h"
#include "framework/text/KRString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The two sources the binary property-set reader takes a stored set's numbers and counted
// bytes from, with one interface: a stream, and the set's bytes already in memory. Counted
// bytes are handed out as a view, into the caller's scratch string (the stream) or into the
// bytes themselves (memory), so a property's name or text costs no allocation of its own.

// A stream, through the stream value reader (its checks and its problems).
class cKRPropertySetStreamReader {
public:
    explicit cKRPropertySetStreamReader(cIKRIStream& in) : mReader(in) {}

    bool ReadUint8(const char* field, uint8_t& value) { return mReader.ReadUint8(field, value); }
    bool ReadUint16(const char* field, uint16_t& value) { return mReader.ReadUint16(field, value); }
    bool ReadUint32(const char* field, uint32_t& value) { return mReader.ReadUint32(field, value); }
    bool ReadFloat(const char* field, float& value) { return mReader.ReadFloat(field, value); }
    // u32 count, then that many bytes, read into scratch; out views scratch.
    bool ReadCountedBytes(const char* field, std::string& scratch, std::string_view& out);
    bool CheckCount(const char* field, uint64_t count, uint64_t unitBytes) {
        return mReader.CheckCount(field, count, unitBytes);
    }
    const cKRString& Problem() const { return mReader.Problem(); }

private:
    cKRAnyValueReader mReader;
};

// A stored set's bytes in memory: the checks and the problems the stream value reader gives
// over a stream that knows how many bytes it has left, numbers in the given byte order
// (floats little-endian, as streams read them).
class cKRPropertySetBytesReader {
public:
    cKRPropertySetBytesReader(const uint8_t* data, size_t size, bool littleEndian)
        : mData(data), mSize(size), mLittleEndian(littleEndian) {}

    // Inline: a set's reader takes a few numbers per property.
    bool ReadUint8(const char* field, uint8_t& value) {
        if (Left() < 1) return Fail(field, 1);
        value = mData[mAt++];
        return true;
    }
    bool ReadUint16(const char* field, uint16_t& value) {
        if (Left() < 2) return Fail(field, 2);
        value = uint16_t(TakeNumber(2, mLittleEndian));
        return true;
    }
    bool ReadUint32(const char* field, uint32_t& value) {
        if (Left() < 4) return Fail(field, 4);
        value = uint32_t(TakeNumber(4, mLittleEndian));
        return true;
    }
    bool ReadFloat(const char* field, float& value);
    // u32 count, then that many bytes; out views them in place (scratch is not used).
    bool ReadCountedBytes(const char* field, std::string& scratch, std::string_view& out);
    // False when fewer than count · unitBytes bytes are left.
    bool CheckCount(const char* field, uint64_t count, uint64_t unitBytes);
    const cKRString& Problem() const { return mProblem; }
    // The bytes read so far.
    size_t Position() const { return mAt; }

private:
    uint64_t Left() const { return mSize - mAt; }
    // The next count bytes as a number in the byte order.
    uint64_t TakeNumber(uint32_t count, bool littleEndian) {
        uint64_t value = 0;
        for (uint32_t i = 0; i < count; ++i)
            value |= uint64_t(mData[mAt + (littleEndian ? i : count - 1 - i)]) << (8 * i);
        mAt += count;
        return value;
    }
    bool Fail(const char* field, uint64_t wanted);

    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
    bool mLittleEndian;
    cKRString mProblem;
};
