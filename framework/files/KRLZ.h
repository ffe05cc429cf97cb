#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

// The LZ77 format of compressed package records.
//
// Record:         4-byte little-endian total size (these 4 bytes included), then the
//                 packed stream.
// Packed stream:  magic 10 FB (or 11 FB followed by 3 ignored bytes), the uncompressed
//                 size as 3 big-endian bytes, then commands. Each command byte b0 tells
//                 its form by its top bits:
//   00-7F  b0 b1        literals b0&3, length ((b0>>2)&7)+3,   offset ((b0&0x60)<<3)+b1+1
//   80-BF  b0 b1 b2     literals b1>>6, length (b0&0x3F)+4,    offset ((b1&0x3F)<<8)+b2+1
//   C0-DF  b0 b1 b2 b3  literals b0&3, length ((b0&0x0C)<<6)+b3+5,
//                       offset ((b0&0x10)<<12)+(b1<<8)+b2+1
//   E0-FB  b0           a run of ((b0&0x1F)<<2)+4 literals
//   FC-FF  b0           end of stream with b0&3 literals
// Literals follow their command byte(s); a match copies from earlier output, offset 1
// being the last byte written, and may overlap the bytes it produces.

class cKRString;

// Largest size the 3-byte header field can carry; larger inputs are refused.
inline constexpr uint32_t kKRLZMaxUncompressedSize = 0xFFFFFF;
// Bytes before the command stream: 2-byte magic and 3-byte size.
inline constexpr uint32_t kKRLZPackedHeaderSize = 5;
// Bytes before the packed stream in a record: the 32-bit total size.
inline constexpr uint32_t kKRLZRecordPrefixSize = 4;

// Writes the packed stream of source (magic 10 FB, 3-byte size, commands) into
// destination, which must hold KRLZMaxPackedSize(length) bytes. Returns the packed
// size, or -1 when length is above kKRLZMaxUncompressedSize or the match tables could
// not be allocated. Fast mode enters only the first position of each match into the
// hash chains: faster, somewhat larger output.
int32_t KRLZPack(const uint8_t* source, uint32_t length, uint8_t* destination, bool fast);

// Writes the command stream alone; returns its size, or -1 as KRLZPack.
int32_t KRLZCompressCommands(const uint8_t* source, uint32_t length, uint8_t* destination, bool fast);

// Worst-case packed size of length input bytes: every byte a literal, one run command per
// 112 literals, plus header and end command.
uint32_t KRLZMaxPackedSize(uint32_t length);

// Decodes the packed stream of packedLength bytes into destination (capacity bytes).
// Returns the uncompressed size, or -1 when the stream is damaged: a command or literal
// past packedLength, a match reaching before the start of the output, output beyond the
// header's size or the capacity, or an end reached with fewer bytes than the header
// says. On success consumed (when given) receives the packed bytes read, magic through
// the last literal. After a failure the destination holds whatever was written so far.
int32_t KRLZUnpack(const uint8_t* packed, uint32_t packedLength, uint32_t* consumed,
                   uint8_t* destination, uint32_t capacity);

// The long header forms of image files: 10 FB with a 3-byte size, or 90 FB with a 4-byte
// size for inputs of 2^24 bytes or more; a first byte with bit 0 set (11 FB, 91 FB) carries a
// further size field of the same width before the size, which is skipped. Package records
// keep the 3-byte form above.
inline constexpr uint8_t kKRLZLongMagicFirst = 0x90;
// Largest input the long form packs: the commands' offsets stay within int32_t.
inline constexpr uint32_t kKRLZMaxLongUncompressedSize = 0x7FFFFFFF;

// Writes 10 FB with a 3-byte size below 2^24 bytes, else 90 FB with a 4-byte size, then
// the commands; destination holds KRLZLongMaxPackedSize(length) bytes. Returns the packed
// size, or -1 as KRLZPack.
int32_t KRLZPackLong(const uint8_t* source, uint32_t length, uint8_t* destination, bool fast);
uint32_t KRLZLongMaxPackedSize(uint32_t length);
// Reads any of the four header forms: the bytes before the commands and the uncompressed
// size. False when the magic is not one of them or the header passes packedLength.
bool KRLZReadLongHeader(const uint8_t* packed, uint32_t packedLength, uint32_t* headerBytes, uint32_t* size);
// KRLZUnpack for streams with any of the four header forms.
int32_t KRLZUnpackLong(const uint8_t* packed, uint32_t packedLength, uint32_t* consumed, uint8_t* destination,
                       uint32_t capacity);

// 1- to 4-byte big-endian fields.
uint32_t KRReadBigEndian(const uint8_t* bytes, int count);
void KRWriteBigEndian(uint8_t* bytes, uint32_t value, int count);

// The codec as a component object, as the resource database uses it.
class cIKRLZCodec : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8359908e;

    // Writes a record for source into destination, which must hold
    // GetMaxCompressedSize(sourceLength) bytes; destinationLength receives the record's
    // total size. False (destinationLength 0) when compression failed.
    virtual bool Compress(const void* source, uint32_t sourceLength, void* destination,
                          uint32_t& destinationLength) = 0;
    // Decodes a record of recordLength bytes into destination; size receives the
    // uncompressed size. False when the record is damaged or does not fit.
    virtual bool Decompress(const void* record, uint32_t recordLength, void* destination,
                            uint32_t capacity, uint32_t& size) = 0;
    // length * 15 / 10 + 1024 in 32-bit unsigned arithmetic.
    virtual uint32_t GetMaxCompressedSize(uint32_t length) = 0;
    // The record's stored total size; 0 when the record is too short to hold it.
    virtual uint32_t GetCompressedSize(const void* record, uint32_t recordLength) = 0;
    // The packed header's uncompressed size; 0 when the record is too short to hold it.
    virtual uint32_t GetUncompressedSize(const void* record, uint32_t recordLength) = 0;
    virtual void GetVersion(cKRString& version) = 0;
};

class cKRLZCodec : public cKRUnknownOf<cIKRLZCodec> {
public:
    cKRLZCodec() = default;
    // The database keeps codecs on the stack; a heap codec dies in its last Release.
    ~cKRLZCodec() override = default;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Compress(const void* source, uint32_t sourceLength, void* destination,
                  uint32_t& destinationLength) override;
    bool Decompress(const void* record, uint32_t recordLength, void* destination,
                    uint32_t capacity, uint32_t& size) override;
    uint32_t GetMaxCompressedSize(uint32_t length) override;
    uint32_t GetCompressedSize(const void* record, uint32_t recordLength) override;
    uint32_t GetUncompressedSize(const void* record, uint32_t recordLength) override;
    // Assigns "0.90".
    void GetVersion(cKRString& version) override;

    void SetFastMode(bool fast) { mFastMode = fast; }
    bool IsFastMode() const { return mFastMode; }
    // True when the record is at least 7 bytes, carries the magic 10 FB or 11 FB, and
    // both stored sizes are at most 16,777,216.
    bool IsCompressed(const void* record, uint32_t recordLength);

private:
    bool mFastMode = false;
};
