/*
 * Turns typed values into the stream byte layout and back, leaving the transfer itself to
 * WriteBytes and ReadBytes. Multi-byte integers follow the order chosen with SetByteOrder;
 * floating-point values and string counts ignore it. Nothing in the bytes tells their type, so a
 * reader must make the matching calls in the order they were written, with the same byte order at
 * each point. String counts are checked before their bytes are fetched, and a bad one puts the
 * input stream in its failed state.
 */
#include "framework/files/KRStreamBinary.h"

#include "framework/text/KRString.h"

#include <cstring>

namespace {

// Little-endian bytes of the low byteCount bytes of value; reversed for non-native order.
void EncodeInteger(uint64_t value, int byteCount, bool native, uint8_t* bytes) {
    // Shifting the value instead of copying its memory makes the result independent of the host.
    // 0x1234 in two bytes gives 34 12 when native and 12 34 when not.
    for (int i = 0; i < byteCount; ++i) {
        const int at = native ? i : byteCount - 1 - i;
        bytes[at] = uint8_t(value >> (8 * i));
    }
}

uint64_t DecodeInteger(const uint8_t* bytes, int byteCount, bool native) {
    uint64_t value = 0;
    for (int i = 0; i < byteCount; ++i) {
        const int at = native ? i : byteCount - 1 - i;
        // The byte is widened before the shift, since shifts reach 56 bits for an 8-byte value.
        value |= uint64_t(bytes[at]) << (8 * i);
    }
    return value;
}

// Strings are read in pieces of this size, as the record streams were always read.
constexpr uint32_t kStringChunk = 255;

}  // namespace

// ---- output ----

cKRBinaryOStream::~cKRBinaryOStream() {
    // Gives back the reference taken in SetUserData.
    if (mUserData) mUserData->Release();
}

bool cKRBinaryOStream::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKROStream::kIID && iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKROStream>(this, out);
}

// byteCount must not exceed 8, the size of the local buffer and of the value.
bool cKRBinaryOStream::WriteSwappable(uint64_t value, int byteCount) {
    uint8_t bytes[8];
    EncodeInteger(value, byteCount, mNative, bytes);
    return WriteBytes(bytes, uint32_t(byteCount));
}

bool cKRBinaryOStream::WriteInt8(int8_t value) { return WriteUint8(uint8_t(value)); }
bool cKRBinaryOStream::WriteUint8(uint8_t value) { return WriteBytes(&value, 1); }
// The unsigned cast keeps the bit pattern: -2 becomes 0xFFFE and is stored as FE FF in native
// order.
bool cKRBinaryOStream::WriteInt16(int16_t value) { return WriteSwappable(uint16_t(value), 2); }
bool cKRBinaryOStream::WriteUint16(uint16_t value) { return WriteSwappable(value, 2); }
bool cKRBinaryOStream::WriteInt32(int32_t value) { return WriteSwappable(uint32_t(value), 4); }
bool cKRBinaryOStream::WriteUint32(uint32_t value) { return WriteSwappable(value, 4); }
bool cKRBinaryOStream::WriteInt64(int64_t value) { return WriteSwappable(uint64_t(value), 8); }
bool cKRBinaryOStream::WriteUint64(uint64_t value) { return WriteSwappable(value, 8); }

bool cKRBinaryOStream::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t bytes[4];
    // The fixed true keeps the layout little-endian even after SetByteOrder(false).
    EncodeInteger(bits, 4, true, bytes);
    return WriteBytes(bytes, 4);
}

bool cKRBinaryOStream::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t bytes[8];
    EncodeInteger(bits, 8, true, bytes);
    return WriteBytes(bytes, 8);
}

// 300 is written as AC 02: the low seven bits (2C) with bit 7 set, then 300 >> 7 = 2. Zero still
// takes one byte, and the largest count takes five.
bool cKRBinaryOStream::WriteStringCount(uint32_t count) {
    while (count >= 0x80) {
        if (!WriteUint8(uint8_t((count & 0x7F) | 0x80))) return false;
        count >>= 7;
    }
    return WriteUint8(uint8_t(count));
}

bool cKRBinaryOStream::WriteCountedBytes(const void* data, uint32_t count) {
    if (!WriteStringCount(count)) return false;
    // An empty string ends after its count, so data may be null then, as it is when WriteCString
    // gets null.
    return count == 0 || WriteBytes(data, count);
}

bool cKRBinaryOStream::WriteCString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    // Refused before any byte goes out; the cast below would otherwise store a count that is too
    // small.
    if (length > UINT32_MAX) return false;
    return WriteCountedBytes(text, uint32_t(length));
}

bool cKRBinaryOStream::WriteString(const cKRString& text) {
    return WriteCountedBytes(text.Data(), text.Length());
}

bool cKRBinaryOStream::WriteObject(cIKRStreamable* object) { return object && object->Write(this); }

void cKRBinaryOStream::SetUserData(cIKRUnknown* userData) {
    // The new reference is taken before the old one is dropped, so setting the object already held
    // cannot destroy it.
    if (userData) userData->AddRef();
    cIKRUnknown* old = mUserData;
    mUserData = userData;
    if (old) old->Release();
}

bool cKRBinaryOStream::SetByteOrder(bool native) {
    mNative = native;
    return true;
}

// ---- input ----

cKRBinaryIStream::~cKRBinaryIStream() {
    if (mUserData) mUserData->Release();
}

bool cKRBinaryIStream::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRIStream::kIID && iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRIStream>(this, out);
}

bool cKRBinaryIStream::ReadSwappable(uint64_t& value, int byteCount) {
    uint8_t bytes[8];
    if (!ReadBytes(bytes, uint32_t(byteCount))) return false;
    value = DecodeInteger(bytes, byteCount, mNative);
    return true;
}

// The width comes from T, and the final cast restores the sign: FE FF in native order gives
// 0xFFFE, which is -2 as int16_t. On failure value keeps its old content.
template <class T>
bool cKRBinaryIStream::ReadInteger(T& value) {
    uint64_t raw;
    if (!ReadSwappable(raw, int(sizeof(T)))) return false;
    value = T(raw);
    return true;
}

bool cKRBinaryIStream::ReadInt8(int8_t& value) {
    uint8_t byte;
    if (!ReadBytes(&byte, 1)) return false;
    value = int8_t(byte);
    return true;
}

bool cKRBinaryIStream::ReadUint8(uint8_t& value) { return ReadBytes(&value, 1); }

bool cKRBinaryIStream::ReadInt16(int16_t& value) { return ReadInteger(value); }
bool cKRBinaryIStream::ReadUint16(uint16_t& value) { return ReadInteger(value); }
bool cKRBinaryIStream::ReadInt32(int32_t& value) { return ReadInteger(value); }
bool cKRBinaryIStream::ReadUint32(uint32_t& value) { return ReadInteger(value); }
bool cKRBinaryIStream::ReadInt64(int64_t& value) { return ReadInteger(value); }
bool cKRBinaryIStream::ReadUint64(uint64_t& value) { return ReadInteger(value); }

bool cKRBinaryIStream::ReadFloat(float& value) {
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4)) return false;
    const uint32_t bits = uint32_t(DecodeInteger(bytes, 4, true));
    std::memcpy(&value, &bits, 4);
    return true;
}

bool cKRBinaryIStream::ReadDouble(double& value) {
    uint8_t bytes[8];
    if (!ReadBytes(bytes, 8)) return false;
    const uint64_t bits = DecodeInteger(bytes, 8, true);
    std::memcpy(&value, &bits, 8);
    return true;
}

// Reverses WriteStringCount: AC 02 gives 0x2C + (2 << 7) = 300. The sum is 64 bits wide so that an
// oversized last group is detected instead of wrapping. count stays 0 on failure.
bool cKRBinaryIStream::ReadStringCount(uint32_t& count) {
    count = 0;
    uint64_t value = 0;
    for (uint32_t i = 0; i < kKRStringCountMaxBytes; ++i) {
        uint8_t byte;
        if (!ReadUint8(byte)) return false;
        value |= uint64_t(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) {
            // The fifth group holds bits 28-34; anything above bit 31 cannot be a count.
            if (value > UINT32_MAX) break;
            count = uint32_t(value);
            return true;
        }
    }
    // Reached when the value exceeds 32 bits or when the last permitted byte still announces
    // another.
    MarkFailed();
    return false;
}

// Stops a damaged count before it drives a reservation or a long read. When the stream cannot tell
// what remains, the count passes and ReadBytes has to report the shortage.
bool cKRBinaryIStream::CheckRemaining(uint64_t count) {
    const uint64_t remaining = GetBytesRemaining();
    if (remaining == kUnknownRemaining || count <= remaining) return true;
    MarkFailed();
    return false;
}

bool cKRBinaryIStream::ReadCString(char* buffer, uint32_t maximum) {
    if (!buffer) return false;
    // Emptied first, so the caller has a terminated string on the early failures too.
    buffer[0] = 0;
    uint32_t count = 0;
    if (!ReadStringCount(count) || HasFailed()) return false;
    if (count == 0) return true;
    if (!CheckRemaining(count)) return false;
    // With maximum 4 and a stored count of 10, four bytes are kept and six skipped; buffer[4]
    // takes the terminator.
    const uint32_t kept = count < maximum ? count : maximum;
    if (kept > 0 && !ReadBytes(buffer, kept)) {
        buffer[0] = 0;
        return false;
    }
    buffer[kept] = 0;
    if (!HasFailed() && count > kept) Skip(count - kept);
    return !HasFailed();
}

bool cKRBinaryIStream::ReadString(cKRString& text) {
    text.Clear();
    uint32_t count = 0;
    if (!ReadStringCount(count) || HasFailed()) return false;
    if (!CheckRemaining(count)) return false;
    // Known remaining bytes cover the count, so the whole string can be reserved.
    if (GetBytesRemaining() != kUnknownRemaining) text.Reserve(count);
    char chunk[kStringChunk];
    // 600 bytes arrive as 255, 255 and 90. With an unknown remainder, text grows only as bytes
    // really arrive. After a failure it may hold the pieces read so far.
    while (count > 0 && !HasFailed()) {
        const uint32_t piece = count < kStringChunk ? count : kStringChunk;
        if (!ReadBytes(chunk, piece)) break;
        text.AppendChars(chunk, piece);
        count -= piece;
    }
    // A failed ReadBytes leaves count above zero, so a short string gives false even if the stream
    // is not marked failed.
    return !HasFailed() && count == 0;
}

bool cKRBinaryIStream::ReadObject(cIKRStreamable* object) { return object && object->Read(this); }

void cKRBinaryIStream::SetUserData(cIKRUnknown* userData) {
    // Same order as in the output stream: reference the new object, store it, then release the old
    // one.
    if (userData) userData->AddRef();
    cIKRUnknown* old = mUserData;
    mUserData = userData;
    if (old) old->Release();
}

bool cKRBinaryIStream::SetByteOrder(bool native) {
    mNative = native;
    return true;
}
