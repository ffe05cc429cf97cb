#pragma once
#include <cstddef>
#include <cstdint>

// Bits most significant first, over a byte range the writer and reader never leave.

class cBlockDctBitWriter {
public:
    cBlockDctBitWriter(uint8_t* begin, uint8_t* end) : mAt(begin), mEnd(end) {}
    // Appends the low count bits of value (count <= 32); whole words go out four bytes at
    // a time.
    void Put(uint32_t value, uint32_t count) {
        const uint64_t low = count >= 32 ? value : value & ((1u << count) - 1);
        mBits = mBits << count | low;
        mCount += count;
        if (mCount >= kWordBits) {
            mCount -= kWordBits;
            PutWord(uint32_t(mBits >> mCount));
        }
    }
    // Zero bits up to the next byte boundary, and every pending byte out.
    void Align() {
        if (mCount % 8 != 0) Put(0, 8 - mCount % 8);
        while (mCount > 0) {
            mCount -= 8;
            PutByte(uint8_t(mBits >> mCount));
        }
    }
    // A byte at a byte boundary with nothing pending (after Align).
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
    static constexpr uint32_t kWordBits = 32;

    void PutWord(uint32_t word) {
        if (mEnd - mAt >= 4) {
            mAt[0] = uint8_t(word >> 24);
            mAt[1] = uint8_t(word >> 16);
            mAt[2] = uint8_t(word >> 8);
            mAt[3] = uint8_t(word);
            mAt += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8) PutByte(uint8_t(word >> shift));
    }

    uint8_t* mAt;
    uint8_t* mEnd;
    uint64_t mBits = 0;  // the pending bits are the low mCount (below 32 between calls)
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
