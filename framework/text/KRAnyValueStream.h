#pragma once
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <memory>
#include <string>

class cIKRIStream;
class cIKROStream;

// The stream forms of the typed values, as binary property files hold them (numbers in the
// stream's byte order, little-endian for those files):
//   AnyUint32 u32 · AnySint32 s32 · AnyFloat32 f32 · AnyBoolean u8 (0 or 1; any non-zero
//   byte reads as true) · AnyString u32 byte count, then the bytes without terminator ·
//   AnyStringSet u32 member count, then each member as a string.

// Whether the kind has a stream form (the six kinds; never AnyAny).
bool KRHasStreamForm(uint32_t typeId);
// False for a kind without a stream form or a failed write.
bool KRWriteAnyValue(cIKROStream& out, const AnyValue& value);
// A counted byte string: u32 count, then the bytes.
bool KRWriteCountedBytes(cIKROStream& out, std::string_view bytes);

// Reads values from a stream of outside data. Every count and byte length is checked
// against the bytes the stream has left before anything is allocated; where the stream
// cannot tell, long texts are read in bounded pieces, so memory follows the bytes that are
// really there. A failed read leaves its reason in Problem().
class cKRAnyValueReader {
public:
    static constexpr uint64_t kUnknownLeft = UINT64_MAX;
    // Bytes a string grows by while its source cannot tell what is left.
    static constexpr uint32_t kPieceBytes = 64 * 1024;

    explicit cKRAnyValueReader(cIKRIStream& in);

    bool ReadUint8(const char* field, uint8_t& value);
    bool ReadUint16(const char* field, uint16_t& value);
    bool ReadUint32(const char* field, uint32_t& value);
    bool ReadFloat(const char* field, float& value);
    // u32 count, then that many bytes.
    bool ReadCountedBytes(const char* field, std::string& out);
    // A scalar or string value of the kind; null (with the problem) on a short read or for
    // a kind without a scalar stream form.
    std::unique_ptr<AnyValue> ReadScalar(uint32_t typeId);
    // A member count, then each member added to the set as it is read.
    bool ReadMembers(AnyStringSet& set);
    // False when fewer than count · unitBytes bytes are left (or may be left).
    bool CheckCount(const char* field, uint64_t count, uint64_t unitBytes);

    const cKRString& Problem() const { return mProblem; }
    uint64_t BytesLeft() const { return mLeft; }

private:
    bool ReadRaw(const char* field, void* buffer, uint32_t count);
    bool Fail(const char* field, uint64_t wanted);

    cIKRIStream& mIn;
    uint64_t mLeft;
    cKRString mProblem;
};
