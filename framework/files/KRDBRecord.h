#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cKRString;
class cIKRVariant;
class cIKROStream;
class cIKRIStream;
class cIKRDBSegment;

// An open record: its identity (key, access mode, owning segment) and its life.
class cIKRDBRecord : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe56b8f03;

    virtual const cKRResKey* GetKey() = 0;
    virtual void SetKey(const cKRResKey& key) = 0;
    // 0 detached, 1 read, 2 write, 3 both.
    virtual uint8_t GetAccessMode() = 0;
    // Hands the record back to its segment (which stores a written record's bytes).
    virtual bool Close() = 0;
    // Hands the record back without storing anything.
    virtual bool Abort() = 0;
    virtual bool Read(void* buffer, uint32_t length) = 0;
    virtual bool Write(const void* data, uint32_t length) = 0;
    virtual uint32_t GetSize() = 0;
    virtual bool SetSize(uint32_t size) = 0;
    virtual uint32_t GetPosition() = 0;
    virtual bool SeekAbsolute(uint32_t position) = 0;
    virtual bool SeekRelative(int32_t offset) = 0;
    // QueryInterface on the owning segment; false without one.
    virtual bool QuerySegment(uint32_t iid, void** out) = 0;
    virtual void SetSegment(cIKRDBSegment* segment) = 0;
    // True when every bit of mask is set in the flags.
    virtual bool TestFlags(uint8_t mask) = 0;
    virtual void SetFlags(uint8_t mask, bool on) = 0;
    virtual void SetAccessMode(uint8_t mode) = 0;
};

// The typed reader and writer over a record. Integers follow the record's byte-order
// flag (non-zero: least significant byte first); floats are never byte-swapped.
// Array forms take (pointer, element count); every operation returns false on failure.
class cIKRDBRecordStream : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc56b8f08;

    // The record part (no reference added; null for a null object).
    virtual cIKRDBRecord* GetRecord() = 0;

    virtual bool ReadUint8Array(uint8_t* values, uint32_t count) = 0;
    virtual bool ReadUint8(uint8_t& value) = 0;
    virtual bool ReadInt8Array(int8_t* values, uint32_t count) = 0;
    virtual bool ReadInt8(int8_t& value) = 0;
    virtual bool ReadUint16Array(uint16_t* values, uint32_t count) = 0;
    virtual bool ReadUint16(uint16_t& value) = 0;
    virtual bool ReadInt16Array(int16_t* values, uint32_t count) = 0;
    virtual bool ReadInt16(int16_t& value) = 0;
    virtual bool ReadUint32Array(uint32_t* values, uint32_t count) = 0;
    virtual bool ReadUint32(uint32_t& value) = 0;
    virtual bool ReadInt32Array(int32_t* values, uint32_t count) = 0;
    virtual bool ReadInt32(int32_t& value) = 0;
    virtual bool ReadUint64Array(uint64_t* values, uint32_t count) = 0;
    virtual bool ReadUint64(uint64_t& value) = 0;
    virtual bool ReadInt64Array(int64_t* values, uint32_t count) = 0;
    virtual bool ReadInt64(int64_t& value) = 0;
    virtual bool ReadFloatArray(float* values, uint32_t count) = 0;
    virtual bool ReadFloat(float& value) = 0;
    virtual bool ReadDoubleArray(double* values, uint32_t count) = 0;
    virtual bool ReadDouble(double& value) = 0;
    // Accepts the four stored string layouts (32-bit count narrow or UTF-16, 7-bit
    // count, bare text).
    virtual bool ReadString(cKRString& text) = 0;
    // Type, group and instance; the high instance word is left as it was.
    virtual bool ReadResKey(cKRResKey& key) = 0;
    // A 32-bit type code, then the value; on success *out is a new variant holding one
    // reference for the caller. Array counts are checked against the bytes that remain.
    virtual bool ReadVariant(cIKRVariant** out) = 0;
    // Raw bytes at the position; fails, copying nothing, when fewer remain.
    virtual bool ReadBytes(void* buffer, uint32_t length) = 0;

    virtual bool WriteUint8Array(const uint8_t* values, uint32_t count) = 0;
    virtual bool WriteUint8(uint8_t value) = 0;
    virtual bool WriteInt8Array(const int8_t* values, uint32_t count) = 0;
    virtual bool WriteInt8(int8_t value) = 0;
    virtual bool WriteUint16Array(const uint16_t* values, uint32_t count) = 0;
    virtual bool WriteUint16(uint16_t value) = 0;
    virtual bool WriteInt16Array(const int16_t* values, uint32_t count) = 0;
    virtual bool WriteInt16(int16_t value) = 0;
    virtual bool WriteUint32Array(const uint32_t* values, uint32_t count) = 0;
    virtual bool WriteUint32(uint32_t value) = 0;
    virtual bool WriteInt32Array(const int32_t* values, uint32_t count) = 0;
    virtual bool WriteInt32(int32_t value) = 0;
    virtual bool WriteUint64Array(const uint64_t* values, uint32_t count) = 0;
    virtual bool WriteUint64(uint64_t value) = 0;
    virtual bool WriteInt64Array(const int64_t* values, uint32_t count) = 0;
    virtual bool WriteInt64(int64_t value) = 0;
    virtual bool WriteFloatArray(const float* values, uint32_t count) = 0;
    virtual bool WriteFloat(float value) = 0;
    virtual bool WriteDoubleArray(const double* values, uint32_t count) = 0;
    virtual bool WriteDouble(double value) = 0;
    // u32 byte length, then the UTF-8 bytes (no terminator).
    virtual bool WriteString(const cKRString& text) = 0;
    // Type, group and instance as three u32; the high instance word is not written.
    virtual bool WriteResKey(const cKRResKey& key) = 0;
    // The value's type code, then the value; false (after the code) for pointers,
    // components and kinds the stored form has no layout for.
    virtual bool WriteVariant(const cIKRVariant& value) = 0;
    virtual bool WriteBytes(const void* data, uint32_t length) = 0;

    virtual uint32_t GetSize() = 0;
    virtual bool SetSize(uint32_t size) = 0;
    virtual uint32_t GetPosition() = 0;
    virtual bool SeekAbsolute(uint32_t position) = 0;
    virtual bool SeekRelative(int32_t offset) = 0;
    // ReadBytes / WriteBytes of itemSize x count bytes.
    virtual bool ReadItems(void* buffer, uint32_t itemSize, uint32_t count) = 0;
    virtual bool WriteItems(const void* data, uint32_t itemSize, uint32_t count) = 0;
    // WriteString, then the output stream part (for chained writes).
    virtual cIKROStream* WriteStringChained(const cKRString& text) = 0;
    // The output stream part (no reference added).
    virtual cIKROStream* GetOStream() = 0;
    // ReadString, then the input stream part (for chained reads).
    virtual cIKRIStream* ReadStringChained(cKRString& text) = 0;
};
