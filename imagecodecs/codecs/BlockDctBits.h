#pragma once
#include <cstddef>
#include <cstdint>

// Bits most significant first, over a byte range the writer and reader never leave.

class cBlockDctBitWriter {
public:
    cBlockDctBitWriter(uint8_t* begin, uint8_t* end) : mAt(begin), mEnd(end) {}
    // Appends the low count bits of value (count <= 24).
    void Put(uint32_t value, uint32_t count) {
        mBits = mBits << count | (value & ((1u << count) - 1));
        mCount += count;
        while (mCount >= 8) {
            mCount -= 8;
            PutByte(uint8_t(mBits >> mCount));
        }
        mBits &= (1u << mCount) - 1;
    }
    // Zero bits up to the next byte boundary.
    void Align() {
        if (mCount > 0) Put(0, 8 - mCount);
    }
    void PutByte(uint8_t byte) {
        if (mAt == mEnd) {
            mOverflow = true;
            return;
        }
        *mAt++ = byte;
    }
    uint8_t* Position() const { return mAt; }
    bool Overflowed() const { return mOverflow; }

private:
    uint8_t* mAt;
    uint8_t* mEnd;
    uint32_t mBits = 0;
    uint32_t mCount = 0;
    bool mOverflow = false;
};

class cBlockDctBitReader {
public:
    cBlockDctBitReader(const uint8_t* begin, size_t size) : mData(begin), mSize(size) {}
    // The next count bits (count <= 24) without taking them; zeros past the end.
    uint32_t Peek(uint32_t count) const {
        if (count == 0) return 0;
        const uint64_t byte = mPosition / 8;
        uint32_t word = 0;
        if (byte + 4 <= mSize) {
            word = uint32_t(mData[byte]) << 24 | uint32_t(mData[byte + 1]) << 16 | uint32_t(mData[byte + 2]) << 8 |
                   mData[byte + 3];
        } else {
            for (uint64_t i = 0; i < 4; ++i) word = word << 8 | (byte + i < mSize ? mData[byte + i] : 0u);
        }
        return (word << (mPosition % 8)) >> (32 - count);
    }
    void Skip(uint32_t count) { mPosition += count; }
    uint32_t Get(uint32_t count) {
        const uint32_t value = Peek(count);
        Skip(count);
        return value;
    }
    // Whether more bits were taken than the range holds.
    bool Overran() const { return mPosition > uint64_t(mSize) * 8; }

private:
    const uint8_t* mData;
    uint64_t mSize;
    uint64_t mPosition = 0;
};
