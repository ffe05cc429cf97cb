/*
 * Converts typed values to counted, untagged bytes and back; no type id is written, so whoever
 * reads must already know the kind. Writing dispatches on the value's type id and stops at the
 * first failed write. Reading goes through an object that tracks how many bytes remain: each
 * successful read lowers that number, and a failure stores a message and returns false or null up
 * the call chain. String sets have their own read path, which fills a set the caller supplies.
 */
#include "framework/text/KRAnyValueStream.h"

#include "framework/files/KRStreamBinary.h"

#include <algorithm>
#include <cstring>

bool KRHasStreamForm(uint32_t typeId) {
    switch (typeId) {
        case AnyUint32::kTypeId:
        case AnySint32::kTypeId:
        case AnyFloat32::kTypeId:
        case AnyBoolean::kTypeId:
        case AnyString::kTypeId:
        case AnyStringSet::kTypeId: return true;
        default: return false;
    }
}

// A length that does not fit 32 bits is refused before anything is written. "abc" goes out as the
// count 3 and three bytes; an empty string is the count 0 alone.
bool KRWriteCountedBytes(cIKROStream& out, std::string_view bytes) {
    if (bytes.size() > UINT32_MAX) return false;
    const auto count = static_cast<uint32_t>(bytes.size());
    return out.WriteUint32(count) && (count == 0 || out.WriteBytes(bytes.data(), count));
}

// The casts rely on the type id naming the concrete class.
bool KRWriteAnyValue(cIKROStream& out, const AnyValue& value) {
    switch (value.GetTypeId()) {
        case AnyUint32::kTypeId: return out.WriteUint32(static_cast<const AnyUint32&>(value).Get());
        case AnySint32::kTypeId: return out.WriteInt32(static_cast<const AnySint32&>(value).Get());
        case AnyFloat32::kTypeId: return out.WriteFloat(static_cast<const AnyFloat32&>(value).Get());
        case AnyBoolean::kTypeId: return out.WriteUint8(static_cast<const AnyBoolean&>(value).Get() ? 1 : 0);
        case AnyString::kTypeId: return KRWriteCountedBytes(out, static_cast<const AnyString&>(value).Text().View());
        case AnyStringSet::kTypeId: {
            const auto& set = static_cast<const AnyStringSet&>(value);
            if (!out.WriteUint32(set.Count())) return false;
            // Members go out in the set's bucket order, not the order they were added. A write
            // that fails here leaves the count and the earlier members in the stream.
            for (std::string_view member : set.Members())
                if (!KRWriteCountedBytes(out, member)) return false;
            return true;
        }
        default: return false;
    }
}

// Only a binary input stream is asked for its remaining size, and only once. From then on mLeft is
// kept by the read methods, so reading from the same stream behind this object's back would make
// it wrong.
cKRAnyValueReader::cKRAnyValueReader(cIKRIStream& in) : mIn(in), mLeft(kUnknownLeft) {
    if (auto* binary = dynamic_cast<cKRBinaryIStream*>(&in)) mLeft = binary->GetBytesRemaining();
}

// Returns false in every case so that callers can report and leave in one statement.
bool cKRAnyValueReader::Fail(const char* field, uint64_t wanted) {
    if (mLeft == kUnknownLeft)
        mProblem.Sprintf("%s: the stream ended before its %llu bytes", field, static_cast<unsigned long long>(wanted));
    else
        mProblem.Sprintf("%s: %llu bytes needed, %llu left", field, static_cast<unsigned long long>(wanted),
                         static_cast<unsigned long long>(mLeft));
    return false;
}

bool cKRAnyValueReader::CheckCount(const char* field, uint64_t count, uint64_t unitBytes) {
    if (mLeft == kUnknownLeft || unitBytes == 0) return true;
    // Dividing instead of multiplying keeps a huge count from overflowing the test. With 10 bytes
    // left and 4 per unit, 10 / 4 is 2, so a count of 3 is refused.
    if (count <= mLeft / unitBytes) return true;
    mProblem.Sprintf("%s %llu needs at least %llu bytes each, %llu left", field,
                     static_cast<unsigned long long>(count), static_cast<unsigned long long>(unitBytes),
                     static_cast<unsigned long long>(mLeft));
    return false;
}

// The budget is tested before the stream is touched and lowered only after success, so the
// subtraction cannot wrap below zero. A count of 0 succeeds without a stream call.
bool cKRAnyValueReader::ReadRaw(const char* field, void* buffer, uint32_t count) {
    if (mLeft != kUnknownLeft && count > mLeft) return Fail(field, count);
    if (count && !mIn.ReadBytes(buffer, count)) return Fail(field, count);
    if (mLeft != kUnknownLeft) mLeft -= count;
    return true;
}

bool cKRAnyValueReader::ReadUint8(const char* field, uint8_t& value) { return ReadRaw(field, &value, 1); }

// Multi-byte numbers use the stream's own typed reads rather than ReadRaw, which would copy the
// bytes without regard to the stream's byte order.
bool cKRAnyValueReader::ReadUint16(const char* field, uint16_t& value) {
    if (mLeft != kUnknownLeft && mLeft < 2) return Fail(field, 2);
    if (!mIn.ReadUint16(value)) return Fail(field, 2);
    if (mLeft != kUnknownLeft) mLeft -= 2;
    return true;
}

bool cKRAnyValueReader::ReadUint32(const char* field, uint32_t& value) {
    if (mLeft != kUnknownLeft && mLeft < 4) return Fail(field, 4);
    if (!mIn.ReadUint32(value)) return Fail(field, 4);
    if (mLeft != kUnknownLeft) mLeft -= 4;
    return true;
}

bool cKRAnyValueReader::ReadFloat(const char* field, float& value) {
    if (mLeft != kUnknownLeft && mLeft < 4) return Fail(field, 4);
    if (!mIn.ReadFloat(value)) return Fail(field, 4);
    if (mLeft != kUnknownLeft) mLeft -= 4;
    return true;
}

bool cKRAnyValueReader::ReadCountedBytes(const char* field, std::string& out) {
    uint32_t count = 0;
    if (!ReadUint32(field, count)) return false;
    // Tested before the string grows, so a count larger than the remaining data costs no memory. A
    // failure up to here leaves out as it was; a later one can leave it partly filled.
    if (mLeft != kUnknownLeft && count > mLeft) return Fail(field, count);
    out.clear();
    // With an unknown end, a lying count fails at the end of the data, never at allocation.
    for (uint32_t done = 0; done < count;) {
        // With a known end the whole text is one piece. With an unknown end, 150000 bytes arrive
        // as 65536, 65536 and 18928.
        const uint32_t piece = mLeft == kUnknownLeft ? std::min(count - done, kPieceBytes) : count - done;
        out.resize(size_t(done) + piece);
        if (!ReadRaw(field, out.data() + done, piece)) return false;
        done += piece;
    }
    return true;
}

std::unique_ptr<AnyValue> cKRAnyValueReader::ReadScalar(uint32_t typeId) {
    switch (typeId) {
        case AnyUint32::kTypeId: {
            uint32_t value = 0;
            return ReadUint32("AnyUint32 value", value) ? std::make_unique<AnyUint32>(value) : nullptr;
        }
        case AnySint32::kTypeId: {
            uint32_t value = 0;
            // The same four bytes are read as unsigned and then reinterpreted, so 0xFFFFFFFF
            // becomes -1.
            return ReadUint32("AnySint32 value", value) ? std::make_unique<AnySint32>(int32_t(value)) : nullptr;
        }
        case AnyFloat32::kTypeId: {
            float value = 0;
            return ReadFloat("AnyFloat32 value", value) ? std::make_unique<AnyFloat32>(value) : nullptr;
        }
        case AnyBoolean::kTypeId: {
            uint8_t value = 0;
            return ReadUint8("AnyBoolean value", value) ? std::make_unique<AnyBoolean>(value != 0) : nullptr;
        }
        case AnyString::kTypeId: {
            std::string text;
            return ReadCountedBytes("AnyString length", text) ? std::make_unique<AnyString>(std::string_view(text))
                                                              : nullptr;
        }
        default:
            mProblem.Sprintf("kind 0x%08x has no scalar stream form", unsigned(typeId));
            return nullptr;
    }
}

// Adds to whatever the set already holds; it is not emptied first. If a member fails to read, the
// ones before it stay in the set.
bool cKRAnyValueReader::ReadMembers(AnyStringSet& set) {
    uint32_t count = 0;
    if (!ReadUint32("AnyStringSet member count", count)) return false;
    // Each member takes at least its 4-byte length.
    if (!CheckCount("AnyStringSet member count", count, 4)) return false;
    std::string member;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadCountedBytes("AnyStringSet member length", member)) return false;
        // The result is ignored on purpose: a repeated member is dropped without failing, so the
        // set can end up with fewer members than the count said.
        set.Add(member);
    }
    return true;
}
