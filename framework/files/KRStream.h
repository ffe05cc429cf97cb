#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Typed serialisation channels. The byte layout they define is a file format: records
// inside package files hold exactly these bytes, so the order and widths below are fixed.
//
//   8/16/32/64-bit integers  1/2/4/8 bytes, little-endian in native order, reversed
//                            when the byte order is set to non-native (big-endian)
//   float / double           4 / 8 bytes of IEEE 754, little-endian whatever the order
//   strings                  string count (7-bit groups, least significant first, bit 7
//                            set on every byte but the last), then the bytes, no zero
//   raw bytes                unchanged, no count

class cKRString;
class cIKROStream;
class cIKRIStream;

// An object that writes itself to an output stream and reads itself back.
class cIKRStreamable : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe4fda3d4;

    virtual bool Write(cIKROStream* stream) = 0;
    virtual bool Read(cIKRIStream* stream) = 0;
};
// The name the resource records use for the same interface.
using cIKRStreamSerializable = cIKRStreamable;

// Output stream. Every operation returns true on success. Failure is reported, never
// raised; HasFailed tells whether the stream is in a failed state.
class cIKROStream : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc51b11cb;

    // Pushes buffered bytes to the sink (what that means is the concrete stream's).
    virtual bool Flush() = 0;

    virtual bool WriteInt8(int8_t value) = 0;
    virtual bool WriteUint8(uint8_t value) = 0;
    virtual bool WriteInt16(int16_t value) = 0;
    virtual bool WriteUint16(uint16_t value) = 0;
    virtual bool WriteInt32(int32_t value) = 0;
    virtual bool WriteUint32(uint32_t value) = 0;
    virtual bool WriteInt64(int64_t value) = 0;
    virtual bool WriteUint64(uint64_t value) = 0;
    virtual bool WriteFloat(float value) = 0;
    virtual bool WriteDouble(double value) = 0;
    // A zero-terminated string: count from its length, then the characters (binary form).
    virtual bool WriteCString(const char* text) = 0;
    // A framework string: count from its byte length, then its UTF-8 bytes.
    virtual bool WriteString(const cKRString& text) = 0;
    // Lets the object write itself to this stream; returns the object's result.
    virtual bool WriteObject(cIKRStreamable* object) = 0;
    // The concrete stream's sink: count bytes unchanged.
    virtual bool WriteBytes(const void* data, uint32_t count) = 0;
    virtual bool HasFailed() = 0;

    // An object the stream carries for its user; held with a reference, released when
    // replaced and when the stream dies.
    virtual void SetUserData(cIKRUnknown* userData) = 0;
    // The held user data, without adding a reference.
    virtual cIKRUnknown* GetUserData() = 0;

    // true: native (little-endian) integers; false: every multi-byte integer big-endian.
    virtual bool SetByteOrder(bool native) = 0;
    // Returns the stream to its empty state where that means something (memory stream).
    virtual bool Reset() = 0;
};

// Input stream; the mirror of cIKROStream.
class cIKRIStream : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x051b11bd;

    // Skips count bytes (characters for text-mode file streams).
    virtual bool Skip(uint32_t count) = 0;

    virtual bool ReadInt8(int8_t& value) = 0;
    virtual bool ReadUint8(uint8_t& value) = 0;
    virtual bool ReadInt16(int16_t& value) = 0;
    virtual bool ReadUint16(uint16_t& value) = 0;
    virtual bool ReadInt32(int32_t& value) = 0;
    virtual bool ReadUint32(uint32_t& value) = 0;
    virtual bool ReadInt64(int64_t& value) = 0;
    virtual bool ReadUint64(uint64_t& value) = 0;
    virtual bool ReadFloat(float& value) = 0;
    virtual bool ReadDouble(double& value) = 0;
    // Reads a counted string into buffer, which holds maximum + 1 bytes: at most maximum
    // characters and a terminating zero. A longer stored string is cut and the rest is
    // skipped, so the stream stays aligned on the next value.
    virtual bool ReadCString(char* buffer, uint32_t maximum) = 0;
    // Reads a counted string into text (emptied first).
    virtual bool ReadString(cKRString& text) = 0;
    // Lets the object read itself from this stream; returns the object's result.
    virtual bool ReadObject(cIKRStreamable* object) = 0;
    // The concrete stream's source: exactly count bytes, or false.
    virtual bool ReadBytes(void* buffer, uint32_t count) = 0;
    virtual bool HasFailed() = 0;

    virtual void SetUserData(cIKRUnknown* userData) = 0;
    virtual cIKRUnknown* GetUserData() = 0;

    virtual bool SetByteOrder(bool native) = 0;
    virtual bool Reset() = 0;
};
