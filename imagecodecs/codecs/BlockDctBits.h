#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Bits most significant first, over a byte range the writer and reader never leave.

class cBlockDctBitWriter {
public:
    cBlockDctBitWriter(uint8_t* begin, uint8_t* end) : mAt(begin), mEnd(end) {}
    // Appends the low count bits of value (count <= 32); whole words go out four bytes at
    // a time.
    void Put(uint32_t value, uint32_t count) { PutFitting(count >= 32 ? value : value & ((1u << count) - 1), count); }
    // Put for a value that fits its count (below 2^count): the coder's codes, whose tables
    // and sizes already bound them, skip the mask.
    void PutFitting(uint32_t value, uint32_t count) {
        mBits = mBits << count | value;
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
            const uint32_t bigEndian = __builtin_bswap32(word);  // most significant byte first
            std::memcpy(mAt, &bigEndian, sizeof bigEndian);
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
    // The next count bits (count <= 32) without taking them; zeros past the end.
    uint32_t Peek(uint32_t count) {
        if (count == 0) return 0;
        if (mCount < count) Refill();
        return uint32_t(mBuffer >> (64 - count));
    }
    void Skip(uint32_t count) {
        if (mCount < count) Refill();
        mBuffer <<= count;
        mCount -= count;
    }
    // Inlined: the decoder takes sign, size and escape bits through it.
    __attribute__((always_inline)) uint32_t Get(uint32_t count) {
        const uint32_t value = Peek(count);
        Skip(count);
        return value;
    }
    // The unchecked forms for a stretch of codes read after one Fill: together they may
    // take up to kFilledBits bits (count >= 1 each).
    static constexpr uint32_t kFilledBits = 32;
    void Fill() {
        if (mCount < kFilledBits) Refill();
    }
    uint32_t PeekFilled(uint32_t count) const { return uint32_t(mBuffer >> (64 - count)); }
    void SkipFilled(uint32_t count) {
        mBuffer <<= count;
        mCount -= count;
    }
    uint32_t GetFilled(uint32_t count) {
        const uint32_t value = PeekFilled(count);
        SkipFilled(count);
        return value;
    }
    // Whether more bits were taken than the range holds.
    bool Overran() const { return mNext * 8 - mCount > mSize * 8; }

private:
    static constexpr uint32_t kFullBytesBits = 56;

    // Tops the buffer up to at least 56 bits, whole bytes at a time, zeros past the end.
    void Refill() {
        if (mNext + 8 <= mSize) {
            uint64_t word;
            std::memcpy(&word, mData + mNext, sizeof word);
            word = __builtin_bswap64(word);  // most significant first
            mBuffer |= word >> mCount;
            mNext += (63 - mCount) / 8;
            // Whole bytes taken: the count's low three bits stay and it reaches 56..63.
            mCount |= kFullBytesBits;
            // The bits of the word past the taken bytes stay in the buffer past the count:
            // they are the stream's next bits in their places, so the next refill's OR of
            // the same bytes leaves them as they are, and no read reaches past the count.
            return;
        }
        while (mCount <= 56) {
            const uint64_t byte = mNext < mSize ? mData[mNext] : 0;
            mBuffer |= byte << (56 - mCount);
            ++mNext;
            mCount += 8;
        }
    }

    const uint8_t* mData;
    uint64_t mSize;
    uint64_t mNext = 0;    // the next byte to load (past the end once zeros are loaded)
    uint64_t mBuffer = 0;  // the loaded bits not yet taken, most significant first
    uint32_t mCount = 0;
};
