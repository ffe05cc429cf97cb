/*
 * Turns typed reads and writes into the raw byte calls that the concrete records provide, swapping
 * integers when the record is not little-endian. Strings are written in one form but recognized in
 * several when read, by looking at their first bytes. The two stream parts are members that work
 * on their owner, so they share its position with direct calls. A record holds a counted reference
 * to its segment from construction until it is closed, aborted, detached or destroyed, and closing
 * goes through that segment.
 */
#include "resdb/segments/KRDBSegmentRecord.h"

#include "framework/text/KRString.h"
#include "framework/text/KRTextEncoding.h"
#include "resdb/segments/KRDBSegment.h"

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Arrays up to this many elements are converted on the stack; larger ones allocate once.
constexpr uint32_t kStackElements = 256;
// Strings up to this many bytes are read into a stack buffer.
constexpr uint32_t kStackStringBytes = 1024;

// Reverses the bytes by moving the lowest one over in each round: 0x1234 gives 0x34, then 0x3412.
// The work is done on the unsigned type so that a negative value does not drag its sign into the
// shifts.
template <class T>
T ByteSwap(T value) {
    using U = std::make_unsigned_t<T>;
    U u = U(value), swapped = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        swapped = U((swapped << 8) | (u & 0xFF));
        u = U(u >> 8);
    }
    return T(swapped);
}

}  // namespace

cKRDBSegmentRecord::cKRDBSegmentRecord(const cKRResKey& key, cIKRDBSegment* segment, uint8_t littleEndian)
    : mKey(key), mLittleEndian(littleEndian), mOStream(*this, littleEndian != 0), mIStream(*this, littleEndian != 0) {
    // Takes the reference that the destructor or a later SetSegment gives back.
    SetSegment(segment);
}

cKRDBSegmentRecord::cKRDBSegmentRecord(cIKRDBSegment* segment, uint8_t littleEndian)
    : cKRDBSegmentRecord(cKRResKey(), segment, littleEndian) {}

cKRDBSegmentRecord::~cKRDBSegmentRecord() {
    if (auto* segment = std::exchange(mSegment, nullptr)) segment->Release();
}

bool cKRDBSegmentRecord::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    switch (iid) {
        case cIKRUnknown::kIID:
        // Both ids lead to the same pointer, so the record has one identity for callers that
        // compare interfaces.
        case cIKRDBRecord::kIID:
            *out = static_cast<cIKRDBRecord*>(this);
            break;
        case cIKRDBRecordStream::kIID:
            *out = static_cast<cIKRDBRecordStream*>(this);
            break;
        case cIKRIStream::kIID:
            *out = static_cast<cIKRIStream*>(&mIStream);
            break;
        case cIKROStream::kIID:
            *out = static_cast<cIKROStream*>(&mOStream);
            break;
        default:
            return false;
    }
    // The stream parts live inside the record, so a caller holding one of them needs the record
    // itself kept alive.
    AddRef();
    return true;
}

// Hands the record to its segment to be stored and closed. Returns false when there is no segment,
// as after an earlier Close.
bool cKRDBSegmentRecord::Close() {
    if (!mSegment) return false;
    // The segment detaches this record (dropping the segment) inside CloseRecord: keep
    // it alive for the call.
    cIKRDBSegment* segment = mSegment;
    segment->AddRef();
    const bool result = segment->CloseRecord(static_cast<cIKRDBRecord*>(this));
    // Drops the segment even if it refused the call, so the record is finished either way.
    SetSegment(nullptr);
    segment->Release();
    return result;
}

// Follows the same steps as Close, with the temporary reference for the same reason, but asks the
// segment to drop the content.
bool cKRDBSegmentRecord::Abort() {
    if (!mSegment) return false;
    cIKRDBSegment* segment = mSegment;
    segment->AddRef();
    const bool result = segment->AbortRecord(static_cast<cIKRDBRecord*>(this));
    SetSegment(nullptr);
    segment->Release();
    return result;
}

bool cKRDBSegmentRecord::QuerySegment(uint32_t iid, void** out) {
    return mSegment && mSegment->QueryInterface(iid, out);
}

void cKRDBSegmentRecord::SetSegment(cIKRDBSegment* segment) {
    // The new reference is taken before the old one is released, so setting the same segment again
    // cannot destroy it in between.
    if (segment) segment->AddRef();
    if (auto* old = std::exchange(mSegment, segment)) old->Release();
}

void cKRDBSegmentRecord::SetFlags(uint8_t mask, bool on) {
    // With flags 0x03 and mask 0x02, switching off leaves 0x01; bits outside the mask keep their
    // state.
    mFlags = on ? uint8_t(mFlags | mask) : uint8_t(mFlags & ~mask);
}

// The order is held in three places, the record's flag and both streams, and they must change
// together or direct and streamed values would disagree.
void cKRDBSegmentRecord::SetLittleEndian(bool littleEndian) {
    mLittleEndian = littleEndian ? 1 : 0;
    mOStream.SetByteOrder(littleEndian);
    mIStream.SetByteOrder(littleEndian);
}

void cKRDBSegmentRecord::Detach() {
    // With the mode at zero, records that check it refuse further reads and seeks, while the
    // object lives on for those who still hold it.
    mAccessMode = 0;
    SetSegment(nullptr);
}

uint32_t cKRDBSegmentRecord::Remaining() {
    const uint32_t size = GetSize();
    const uint32_t position = GetPosition();
    // A position at or past the end gives 0 instead of wrapping around to a huge count.
    return position < size ? size - position : 0;
}

// ---- typed reads ----

template <class T>
bool cKRDBSegmentRecord::ReadArray(T* values, uint32_t count, bool swap) {
    // Computed in 64 bits: 0x20000000 elements of 8 bytes make 4 GiB, which would wrap to 0 in 32
    // bits and seem to succeed.
    const uint64_t bytes = uint64_t(count) * sizeof(T);
    if (bytes > UINT32_MAX) return false;
    if (count == 0) return true;
    if (!ReadBytes(values, uint32_t(bytes))) return false;
    // Decided at compile time because ByteSwap needs an integer type and would not compile for
    // floats.
    if constexpr (std::is_integral_v<T> && sizeof(T) > 1) {
        // The data is taken to match the processor when the flag is set, so swapping happens just
        // for the other order, in place in the caller's array.
        if (swap && !mLittleEndian) {
            for (uint32_t i = 0; i < count; ++i) values[i] = ByteSwap(values[i]);
        }
    }
    return true;
}

// The last argument says whether the byte order applies. Single values are read as arrays of one,
// so they share the checks and the swapping.
bool cKRDBSegmentRecord::ReadUint8Array(uint8_t* v, uint32_t n) { return ReadArray(v, n, false); }
bool cKRDBSegmentRecord::ReadUint8(uint8_t& v) { return ReadArray(&v, 1, false); }
bool cKRDBSegmentRecord::ReadInt8Array(int8_t* v, uint32_t n) { return ReadArray(v, n, false); }
bool cKRDBSegmentRecord::ReadInt8(int8_t& v) { return ReadArray(&v, 1, false); }
bool cKRDBSegmentRecord::ReadUint16Array(uint16_t* v, uint32_t n) { return ReadArray(v, n, true); }
bool cKRDBSegmentRecord::ReadUint16(uint16_t& v) { return ReadArray(&v, 1, true); }
bool cKRDBSegmentRecord::ReadInt16Array(int16_t* v, uint32_t n) { return ReadArray(v, n, true); }
bool cKRDBSegmentRecord::ReadInt16(int16_t& v) { return ReadArray(&v, 1, true); }
bool cKRDBSegmentRecord::ReadUint32Array(uint32_t* v, uint32_t n) { return ReadArray(v, n, true); }
bool cKRDBSegmentRecord::ReadUint32(uint32_t& v) { return ReadArray(&v, 1, true); }
bool cKRDBSegmentRecord::ReadInt32Array(int32_t* v, uint32_t n) { return ReadArray(v, n, true); }
bool cKRDBSegmentRecord::ReadInt32(int32_t& v) { return ReadArray(&v, 1, true); }
bool cKRDBSegmentRecord::ReadUint64Array(uint64_t* v, uint32_t n) { return ReadArray(v, n, true); }
bool cKRDBSegmentRecord::ReadUint64(uint64_t& v) { return ReadArray(&v, 1, true); }
bool cKRDBSegmentRecord::ReadInt64Array(int64_t* v, uint32_t n) { return ReadArray(v, n, true); }
bool cKRDBSegmentRecord::ReadInt64(int64_t& v) { return ReadArray(&v, 1, true); }
// Floats are stored as the processor holds them, whatever the byte-order flag.
bool cKRDBSegmentRecord::ReadFloatArray(float* v, uint32_t n) { return ReadArray(v, n, false); }
bool cKRDBSegmentRecord::ReadFloat(float& v) { return ReadArray(&v, 1, false); }
bool cKRDBSegmentRecord::ReadDoubleArray(double* v, uint32_t n) { return ReadArray(v, n, false); }
bool cKRDBSegmentRecord::ReadDouble(double& v) { return ReadArray(&v, 1, false); }

// The order of the words is type, group, instance, as WriteResKey writes them. The key is not
// changed when the read fails.
bool cKRDBSegmentRecord::ReadResKey(cKRResKey& key) {
    uint32_t words[3];
    if (!ReadUint32Array(words, 3)) return false;
    key.mType = words[0];
    key.mGroup = words[1];
    key.mInstance = words[2];
    return true;
}

void cKRDBSegmentRecord::AppendRest(cKRString& text) {
    const uint32_t rest = Remaining();
    if (rest == 0) return;
    std::vector<char> bytes(rest);
    // A failed read leaves the text as it was and is not reported.
    if (ReadBytes(bytes.data(), rest)) text.AppendChars(bytes.data(), rest);
}

// Either of a string's first two bytes below this marks a seven-bit count (text starts
// with printable bytes).
constexpr uint8_t kFirstTextByte = 0x20;

// Handles the case where no four-byte header could be read at the start of a string. Two bytes 'H'
// 'i' are taken as the text itself, while 0x02 'a' 'b' is a count followed by "ab".
bool cKRDBSegmentRecord::ReadShortString(uint32_t start, cKRString& text) {
    text.Resize(0);
    // From where the string starts, not the record's start: a short string at the end of a
    // record is that string, not the whole record.
    if (!SeekAbsolute(start) && GetPosition() != start) return true;
    uint8_t head[2] = {0, 0};
    const uint32_t left = Remaining();
    if (left == 0) return true;
    const uint32_t peeked = left < 2 ? left : 2;
    // The bytes are just looked at: the position goes back so that the chosen reader sees them
    // again.
    if (!ReadBytes(head, peeked) || !SeekAbsolute(start)) return false;
    if (head[0] < kFirstTextByte || (peeked == 2 && head[1] < kFirstTextByte)) return ReadSevenBitString(text);
    AppendRest(text);
    return true;
}

// Reads a count in groups of seven bits, lowest first, where the top bit of a byte announces
// another one. Bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300, and 300 bytes of text follow.
bool cKRDBSegmentRecord::ReadSevenBitString(cKRString& text) {
    uint32_t count = 0;
    int shift = 0;
    for (int i = 0;; ++i) {
        uint8_t byte = 0;
        // Five bytes are enough for 32 bits, so a count that asks for a sixth is refused.
        if (i == 5 || !ReadUint8(byte)) return false;
        if (shift < 32) count |= uint32_t(byte & 0x7F) << shift;
        if (i == 4 && (byte & 0x70)) return false;  // more than 32 bits
        shift += 7;
        if (!(byte & 0x80)) break;
    }
    text.Resize(0);
    if (count == 0) return true;
    // Compared with what is left before allocating, so a damaged count cannot claim a large
    // buffer.
    if (count > Remaining()) return false;
    std::vector<char> bytes(count);
    if (!ReadBytes(bytes.data(), count)) return false;
    text.AssignChars(bytes.data(), count);
    return true;
}

// Tries the forms in turn: a four-byte header with a count, a seven-bit count, and bare text that
// fills the rest of the record. The highest byte of the header selects the counted forms: 0x00
// counts bytes and 0x10 counts 16-bit units.
bool cKRDBSegmentRecord::ReadString(cKRString& text) {
    const uint32_t start = GetPosition();
    uint32_t header = 0;
    if (!ReadUint32(header)) return ReadShortString(start, text);
    const uint32_t top = header >> 24;
    if (top == 0x00 || top == 0x10) {
        const uint32_t units = header & 0xFFFFFF;
        if (units > kMaxStringUnits) return false;
        // A header of 0x10000005 means 5 units, hence 10 bytes.
        const uint32_t byteCount = top == 0x10 ? units * 2 : units;
        text.Resize(0);
        if (byteCount == 0) return true;
        // A count larger than what the record holds is damaged data: refuse it before
        // allocating anything.
        if (byteCount > Remaining()) return false;
        char stackBytes[kStackStringBytes];
        std::vector<char> heapBytes;
        char* bytes = stackBytes;
        if (byteCount > kStackStringBytes) {
            heapBytes.resize(byteCount);
            bytes = heapBytes.data();
        }
        if (!ReadBytes(bytes, byteCount)) return false;
        // A zero second byte reveals 16-bit text under a byte count: 48 00 69 00 with a count of 4
        // is "Hi". A single byte is taken as it is, because there is no second one to look at.
        if (top == 0x00 && (byteCount == 1 || bytes[1] != 0)) {
            text.AssignChars(bytes, byteCount);
            return true;
        }
        // UTF-16: only the units whose bytes were read.
        std::u16string wide(byteCount / 2, u'\0');
        std::memcpy(wide.data(), bytes, wide.size() * 2);
        // The text was read as raw bytes, so the swapping done by the typed reads has not happened
        // yet.
        if (!mLittleEndian) {
            for (auto& unit : wide) unit = char16_t(ByteSwap(uint16_t(unit)));
        }
        text = KRUTF16ToUTF8(wide);
        return true;
    }
    if ((header & 0xFF) < kFirstTextByte || ((header >> 8) & 0xFF) < kFirstTextByte) {
        // The four bytes taken as a header are really the count and the start of the text, so they
        // are read again.
        if (!SeekRelative(-4)) return false;
        return ReadSevenBitString(text);
    }
    // The first bytes look like text: the record is a bare text.
    if (!SeekRelative(-4)) return false;
    text.Resize(0);
    AppendRest(text);
    return true;
}

// Returns the stream so that calls can be chained; callers who need to know about success use
// ReadString.
cIKRIStream* cKRDBSegmentRecord::ReadStringChained(cKRString& text) {
    ReadString(text);
    return &mIStream;
}

// Items are opaque here: their bytes are passed on as stored, without regard to the byte order.
bool cKRDBSegmentRecord::ReadItems(void* buffer, uint32_t itemSize, uint32_t count) {
    const uint64_t bytes = uint64_t(itemSize) * count;
    if (bytes > UINT32_MAX) return false;
    return ReadBytes(buffer, uint32_t(bytes));
}

// ---- typed writes ----

template <class T>
bool cKRDBSegmentRecord::WriteSingle(T value, bool swap) {
    if constexpr (std::is_integral_v<T> && sizeof(T) > 1) {
        // Swaps the method's own copy, so the caller's variable is not affected.
        if (swap && !mLittleEndian) value = ByteSwap(value);
    }
    return WriteBytes(&value, sizeof(T));
}

template <class T>
bool cKRDBSegmentRecord::WriteArray(const T* values, uint32_t count, bool swap) {
    const uint64_t bytes = uint64_t(count) * sizeof(T);
    if (bytes > UINT32_MAX) return false;
    if (count == 0) return true;
    if constexpr (!std::is_integral_v<T> || sizeof(T) == 1) {
        return WriteBytes(values, uint32_t(bytes));
    } else {
        // When no conversion is needed, the caller's array is written directly without a copy.
        if (!swap || mLittleEndian) return WriteBytes(values, uint32_t(bytes));
        // The caller's array stays as it is: convert into a buffer of our own.
        T stackBuffer[kStackElements];
        std::unique_ptr<T[]> heapBuffer;
        T* converted = stackBuffer;
        if (count > kStackElements) {
            // Uses the form that returns null, so running out of memory becomes a false result
            // instead of an exception.
            heapBuffer.reset(new (std::nothrow) T[count]);
            if (!heapBuffer) return false;
            converted = heapBuffer.get();
        }
        for (uint32_t i = 0; i < count; ++i) converted[i] = ByteSwap(values[i]);
        return WriteBytes(converted, uint32_t(bytes));
    }
}

// As with the reads, the last argument turns the byte order on for wider integers and off for
// bytes and floating-point values.
bool cKRDBSegmentRecord::WriteUint8Array(const uint8_t* v, uint32_t n) { return WriteArray(v, n, false); }
bool cKRDBSegmentRecord::WriteUint8(uint8_t v) { return WriteSingle(v, false); }
bool cKRDBSegmentRecord::WriteInt8Array(const int8_t* v, uint32_t n) { return WriteArray(v, n, false); }
bool cKRDBSegmentRecord::WriteInt8(int8_t v) { return WriteSingle(v, false); }
bool cKRDBSegmentRecord::WriteUint16Array(const uint16_t* v, uint32_t n) { return WriteArray(v, n, true); }
bool cKRDBSegmentRecord::WriteUint16(uint16_t v) { return WriteSingle(v, true); }
bool cKRDBSegmentRecord::WriteInt16Array(const int16_t* v, uint32_t n) { return WriteArray(v, n, true); }
bool cKRDBSegmentRecord::WriteInt16(int16_t v) { return WriteSingle(v, true); }
bool cKRDBSegmentRecord::WriteUint32Array(const uint32_t* v, uint32_t n) { return WriteArray(v, n, true); }
bool cKRDBSegmentRecord::WriteUint32(uint32_t v) { return WriteSingle(v, true); }
bool cKRDBSegmentRecord::WriteInt32Array(const int32_t* v, uint32_t n) { return WriteArray(v, n, true); }
bool cKRDBSegmentRecord::WriteInt32(int32_t v) { return WriteSingle(v, true); }
bool cKRDBSegmentRecord::WriteUint64Array(const uint64_t* v, uint32_t n) { return WriteArray(v, n, true); }
bool cKRDBSegmentRecord::WriteUint64(uint64_t v) { return WriteSingle(v, true); }
bool cKRDBSegmentRecord::WriteInt64Array(const int64_t* v, uint32_t n) { return WriteArray(v, n, true); }
bool cKRDBSegmentRecord::WriteInt64(int64_t v) { return WriteSingle(v, true); }
bool cKRDBSegmentRecord::WriteFloatArray(const float* v, uint32_t n) { return WriteArray(v, n, false); }
bool cKRDBSegmentRecord::WriteFloat(float v) { return WriteSingle(v, false); }
bool cKRDBSegmentRecord::WriteDoubleArray(const double* v, uint32_t n) { return WriteArray(v, n, false); }
bool cKRDBSegmentRecord::WriteDouble(double v) { return WriteSingle(v, false); }

bool cKRDBSegmentRecord::WriteResKey(const cKRResKey& key) {
    const uint32_t words[3] = {key.mType, key.mGroup, key.mInstance};
    return WriteUint32Array(words, 3);
}

// Writes the length in bytes as a header and then the text without a terminator: "abc" in a
// little-endian record becomes 03 00 00 00 61 62 63. An empty string is the header alone.
bool cKRDBSegmentRecord::WriteString(const cKRString& text) {
    const uint32_t length = text.Length();
    if (!WriteUint32(length)) return false;
    return length == 0 || WriteBytes(text.Data(), length);
}

cIKROStream* cKRDBSegmentRecord::WriteStringChained(const cKRString& text) {
    WriteString(text);
    return &mOStream;
}

// The counterpart of ReadItems: the bytes go out unchanged, whatever the byte order.
bool cKRDBSegmentRecord::WriteItems(const void* data, uint32_t itemSize, uint32_t count) {
    const uint64_t bytes = uint64_t(itemSize) * count;
    if (bytes > UINT32_MAX) return false;
    return WriteBytes(data, uint32_t(bytes));
}

// ---- stream parts ----

bool cKRDBSegmentRecord::OStreamPart::WriteCString(const char* text) {
    return mOwner.WriteString(cKRString(text));
}

bool cKRDBSegmentRecord::IStreamPart::Skip(uint32_t count) {
    // The seek takes a signed offset, and a larger count would turn into a move backwards.
    if (count > uint32_t(INT32_MAX)) return false;
    return mOwner.SeekRelative(int32_t(count));
}

uint64_t cKRDBSegmentRecord::IStreamPart::GetBytesRemaining() { return mOwner.Remaining(); }
