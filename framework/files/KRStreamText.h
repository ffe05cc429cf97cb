#pragma once
#include "framework/files/KRStreamBinary.h"

// The base of output streams that write text: every typed value is formatted as text in
// the C locale ("%d", "%u", "%lld", "%llu", "%g") and written through WriteCString, with
// no separator between values. Raw bytes become a hex dump. Concrete text streams supply
// WriteCString and Flush.
class cKRTextOStream : public cKRBinaryOStream {
public:
    cKRTextOStream() = default;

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
    bool WriteCString(const char* text) override = 0;
    // Writes the string's characters (up to its first zero byte).
    bool WriteString(const cKRString& text) override;
    // "\nHEXDUMP:\n", then "%02x " per byte with a line break after every 25th, then "\n".
    bool WriteBytes(const void* data, uint32_t count) override;
    // A text stream has no failed state of its own.
    bool HasFailed() override { return false; }

protected:
    ~cKRTextOStream() override = default;

private:
    [[gnu::format(printf, 2, 3)]] bool WriteFormatted(const char* format, ...);
};
