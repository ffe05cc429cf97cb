#pragma once
#include "framework/text/KRString.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRDBRecordStream;

// Tags of the two token-file forms: the little-endian bytes spell "TKT1" and "TKB1".
inline constexpr uint32_t kKRTokenFileTextTag = 0x31544B54;
inline constexpr uint32_t kKRTokenFileBinaryTag = 0x31424B54;

// Identity of one value: its id, element type (1-12) and element count (1-65535).
struct sKRTokenHeader {
    uint32_t id = 0;
    uint16_t type = 0;
    uint16_t count = 0;
    bool operator==(const sKRTokenHeader&) const = default;
};
// The binary form stores the three fields as exactly these 8 bytes.
inline constexpr uint32_t kKRTokenHeaderBytes = 8;

// Element type codes.
enum eKRTokenType : uint16_t {
    kKRTokenUint8 = 1,
    kKRTokenUint16 = 2,
    kKRTokenUint32 = 3,
    kKRTokenInt32 = 4,
    kKRTokenFloat = 5,
    kKRTokenInt64 = 6,
    kKRTokenString = 7,
    kKRTokenKey = 8,
    kKRTokenInt8 = 9,
    kKRTokenInt16 = 10,
    kKRTokenUint64 = 11,
    kKRTokenDouble = 12,
};

// Reads and writes the items of one token file in the binary form, over a record stream.
// Built for one load or one save. Every read is checked against the record's size
// before anything is read: a read whose end would reach the size fails (a well-formed
// file always ends with the end marker's element, which is never read).
class cKRTokenBinaryStream {
public:
    explicit cKRTokenBinaryStream(cIKRDBRecordStream& stream);
    virtual ~cKRTokenBinaryStream() = default;
    cKRTokenBinaryStream(const cKRTokenBinaryStream&) = delete;
    cKRTokenBinaryStream& operator=(const cKRTokenBinaryStream&) = delete;

    virtual bool ReadHeader(sKRTokenHeader& header);
    virtual bool ReadKey(cKRResKey& key);
    virtual bool ReadString(cKRString& text);
    virtual bool ReadDouble(double& value);
    virtual bool ReadFloat(float& value);
    virtual bool ReadInt64(int64_t& value);
    virtual bool ReadUInt64(uint64_t& value);
    virtual bool ReadInt32(int32_t& value);
    virtual bool ReadUInt32(uint32_t& value);
    virtual bool ReadInt16(int16_t& value);
    virtual bool ReadUInt16(uint16_t& value);
    virtual bool ReadInt8(int8_t& value);
    virtual bool ReadUInt8(uint8_t& value);
    // The binary form stores no names.
    virtual bool WriteHeader(const cKRString& name, const sKRTokenHeader& header);
    virtual bool WriteKey(const cKRResKey& key);
    virtual bool WriteString(const cKRString& text);
    virtual bool WriteDouble(double value);
    virtual bool WriteFloat(float value);
    virtual bool WriteInt64(int64_t value);
    virtual bool WriteUInt64(uint64_t value);
    virtual bool WriteInt32(int32_t value);
    virtual bool WriteUInt32(uint32_t value);
    virtual bool WriteInt16(int16_t value);
    virtual bool WriteUInt16(uint16_t value);
    virtual bool WriteInt8(int8_t value);
    virtual bool WriteUInt8(uint8_t value);

    // The fewest bytes one element of the type takes in this form.
    virtual uint32_t MinElementBytes(uint16_t type) const;
    // Bytes of the record not yet consumed.
    uint32_t Remaining() const { return mPosition < mSize ? mSize - mPosition : 0; }
    // Why the last read failed (empty when none did).
    const cKRString& Problem() const { return mProblem; }

protected:
    // Counts n bytes as consumed; false (nothing read) when the end would reach the size.
    bool Consume(uint64_t n, const char* what);

    cIKRDBRecordStream& mStream;
    uint32_t mPosition = 4;  // the format tag has been read
    uint32_t mSize;
    cKRString mProblem;
};

// The text form: a CR LF, the name and "[ id, type, count ]= " per value, then every
// element followed by ", ". Only the tag is binary. Numbers are C-locale text.
class cKRTokenTextStream final : public cKRTokenBinaryStream {
public:
    using cKRTokenBinaryStream::cKRTokenBinaryStream;

    bool ReadHeader(sKRTokenHeader& header) override;
    bool ReadKey(cKRResKey& key) override;
    bool ReadString(cKRString& text) override;
    bool ReadDouble(double& value) override;
    bool ReadFloat(float& value) override;
    bool ReadInt64(int64_t& value) override;
    bool ReadUInt64(uint64_t& value) override;
    bool ReadInt32(int32_t& value) override;
    bool ReadUInt32(uint32_t& value) override;
    bool ReadInt16(int16_t& value) override;
    bool ReadUInt16(uint16_t& value) override;
    bool ReadInt8(int8_t& value) override;
    bool ReadUInt8(uint8_t& value) override;
    bool WriteHeader(const cKRString& name, const sKRTokenHeader& header) override;
    bool WriteKey(const cKRResKey& key) override;
    bool WriteString(const cKRString& text) override;
    bool WriteDouble(double value) override;
    bool WriteFloat(float value) override;
    bool WriteInt64(int64_t value) override;
    bool WriteUInt64(uint64_t value) override;
    bool WriteInt32(int32_t value) override;
    bool WriteUInt32(uint32_t value) override;
    bool WriteInt16(int16_t value) override;
    bool WriteUInt16(uint16_t value) override;
    bool WriteInt8(int8_t value) override;
    bool WriteUInt8(uint8_t value) override;
    uint32_t MinElementBytes(uint16_t type) const override;

private:
    // One token up to the delimiter (consumed, not kept): ";" starts a comment up to the
    // next CR, LF is dropped, CR and TAB become blanks. False at the record's end.
    bool ReadToken(char delimiter, cKRString& token);
    // A decimal number token ("%u" / "%d" as the runtime reads them: blanks, a sign,
    // digits, wrapping); false when it holds no number.
    bool ReadDecimal(char delimiter, uint64_t& bits, const char* what);
    bool WriteText(const char* text, uint32_t length);
    bool WriteFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
