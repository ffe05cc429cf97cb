#include "content/NQContentChecksum.h"

#include "platform/SystemInfo.h"

#include <immintrin.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace {

// x^128 mod the generator: the generator's low part. The fast step relies on it being a
// single byte (every byte above the last is zero).
constexpr uint8_t kFoldPolynomial = kNQChecksumGenerator[kNQChecksumBytes - 1];

constexpr bool GeneratorFitsOneByte() {
    for (size_t i = 0; i + 1 < kNQChecksumBytes; ++i)
        if (kNQChecksumGenerator[i] != 0) return false;
    return true;
}
static_assert(GeneratorFitsOneByte(), "the 16-byte step folds x^128 into one byte");

// Shifts the whole 128-bit register left by one bit (the top bit leaves it).
void ShiftLeftOneBit(uint8_t r[kNQChecksumBytes]) {
    for (size_t n = 0; n + 1 < kNQChecksumBytes; ++n) r[n] = uint8_t((r[n] << 1) | (r[n + 1] >> 7));
    r[kNQChecksumBytes - 1] = uint8_t(r[kNQChecksumBytes - 1] << 1);
}

sNQChecksumRegister gTable[256];

void BuildTable() {
    for (unsigned i = 0; i < 256; ++i) {
        uint8_t r[kNQChecksumBytes] = {};
        r[0] = uint8_t(i);
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = (r[0] & 0x80) != 0;
            ShiftLeftOneBit(r);
            if (top)
                for (size_t n = 0; n < kNQChecksumBytes; ++n) r[n] ^= kNQChecksumGenerator[n];
        }
        std::memcpy(gTable[i].bytes, r, kNQChecksumBytes);
    }
}

uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

void StoreBigEndian64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

// Carry-less square of a polynomial of degree below 32.
constexpr uint64_t SquarePolynomial(uint64_t a) {
    uint64_t square = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (a & (uint64_t(1) << bit)) square |= uint64_t(1) << (2 * bit);
    return square;
}

// x^128 mod the generator, and x^1024 = (x^128)^8 mod the generator: both fit in a word.
constexpr uint64_t kFold128 = kFoldPolynomial;
constexpr uint64_t kFold1024 = SquarePolynomial(SquarePolynomial(SquarePolynomial(kFold128)));
// The overflow of a product (below the multiplier's degree) times x^128's fold (degree 7)
// must stay inside the low word.
static_assert(kFold1024 < (uint64_t(1) << 57), "x^1024 folds into a polynomial of degree 56 or less");

// One term x^kBit of a multiplier: adds (hi:lo) << kBit to the product and collects the
// bits that leave the register. Unrolled at compile time, so a product is a few shifts.
template <uint64_t kMultiplier, int kBit>
inline void AddTerm(uint64_t hi, uint64_t lo, uint64_t& outHi, uint64_t& outLo, uint64_t& overflow) {
    if constexpr ((kMultiplier >> kBit) & 1) {
        if constexpr (kBit == 0) {
            outHi ^= hi;
            outLo ^= lo;
        } else {
            outHi ^= (hi << kBit) | (lo >> (64 - kBit));
            outLo ^= lo << kBit;
            overflow ^= hi >> (64 - kBit);
        }
    }
}

template <uint64_t kMultiplier, int... kBits>
inline void MultiplyTerms(uint64_t& hi, uint64_t& lo, std::integer_sequence<int, kBits...>) {
    uint64_t outHi = 0, outLo = 0, overflow = 0;
    (AddTerm<kMultiplier, kBits>(hi, lo, outHi, outLo, overflow), ...);
    // The overflow times x^128's fold stays inside the low word (see kFold1024).
    uint64_t folded = 0, unusedHi = 0, unusedOverflow = 0;
    (AddTerm<kFold128, kBits>(0, overflow, unusedHi, folded, unusedOverflow), ...);
    hi = outHi;
    lo = outLo ^ folded;
}

// (hi:lo) * multiplier mod the generator, for a multiplier of degree 56 or less (x^128 or
// x^1024 folded). The bits the product pushes above the register fold back once through
// x^128 and land in the low word.
template <uint64_t kMultiplier>
inline void MultiplyModGenerator(uint64_t& hi, uint64_t& lo) {
    MultiplyTerms<kMultiplier>(hi, lo, std::make_integer_sequence<int, 64>());
}

struct sBlock {
    uint64_t hi, lo;
};

inline sBlock LoadBlock(const uint8_t* p) { return {LoadBigEndian64(p), LoadBigEndian64(p + 8)}; }

// Feeds the last bytes (fewer than sixteen) of a run in one step: t bytes D give
// R' = (R xor D * x^(128 - 8t)) * x^(8t) mod the generator, which is what t single-byte
// steps give. The 8t bits the shift pushes out fold back once through x^128's low part;
// they are below x^120, so their product stays inside the register.
void FeedTail(uint64_t& hi, uint64_t& lo, const uint8_t* data, size_t length) {
    using tWide = unsigned __int128;
    uint8_t block[kNQChecksumBytes] = {};
    std::memcpy(block, data, length);
    tWide r = ((tWide(hi) << 64) | lo) ^ ((tWide(LoadBigEndian64(block)) << 64) | LoadBigEndian64(block + 8));
    const unsigned bits = unsigned(8 * length);
    const tWide out = r >> (128 - bits);
    r <<= bits;
    for (unsigned bit = 0; bit < 8; ++bit)
        if ((kFoldPolynomial >> bit) & 1) r ^= out << bit;
    hi = uint64_t(r >> 64);
    lo = uint64_t(r);
}

constexpr size_t kLanes = 8;
constexpr size_t kLaneStride = kLanes * kNQChecksumBytes;

// Sixteen bytes at a time: R' = (R xor D) * x^128 mod the generator, which is what sixteen
// single-byte steps give. Long runs keep eight lanes, each stepping over eight blocks with
// x^1024, so the steps do not wait on each other; the lanes are joined at the end. Both
// forms below feed a run's whole blocks and answer how many bytes they took.
size_t FeedBlocksByShifts(uint64_t& hi, uint64_t& lo, const uint8_t* data, size_t length) {
    const size_t start = length;
    if (length >= 2 * kLaneStride) {
        sBlock lanes[kLanes];
        for (size_t j = 0; j < kLanes; ++j) lanes[j] = LoadBlock(data + j * kNQChecksumBytes);
        lanes[0].hi ^= hi;
        lanes[0].lo ^= lo;
        data += kLaneStride;
        length -= kLaneStride;
        while (length >= kLaneStride) {
            for (size_t j = 0; j < kLanes; ++j) {
                MultiplyModGenerator<kFold1024>(lanes[j].hi, lanes[j].lo);
                const sBlock block = LoadBlock(data + j * kNQChecksumBytes);
                lanes[j].hi ^= block.hi;
                lanes[j].lo ^= block.lo;
            }
            data += kLaneStride;
            length -= kLaneStride;
        }
        // Lane j's last block still needs x^(128 * (lanes - j)): Horner over the lanes.
        hi = lanes[0].hi;
        lo = lanes[0].lo;
        for (size_t j = 1; j < kLanes; ++j) {
            MultiplyModGenerator<kFold128>(hi, lo);
            hi ^= lanes[j].hi;
            lo ^= lanes[j].lo;
        }
        MultiplyModGenerator<kFold128>(hi, lo);
    }
    while (length >= kNQChecksumBytes) {
        hi ^= LoadBigEndian64(data);
        lo ^= LoadBigEndian64(data + 8);
        MultiplyModGenerator<kFold128>(hi, lo);
        data += kNQChecksumBytes;
        length -= kNQChecksumBytes;
    }
    return start - length;
}

// The same steps with the processor's carry-less multiply (chosen at run time). A register
// is one vector, the high word (bytes 0 to 7 of the block) in its upper half.
__attribute__((target("pclmul,ssse3"))) inline __m128i LoadReversed(const uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// r * the multiplier mod the generator; the multiplier vector holds the multiplier (degree
// 56 or less) in its lower half and x^128's fold in its upper half. The high word's product
// reaches at most x^183: its bits from x^128 on (degree below 56) fold back once through
// x^128's low part and land in the low word.
__attribute__((target("pclmul,ssse3"))) inline __m128i MultiplyModGenerator(__m128i r, __m128i multiplier) {
    const __m128i low = _mm_clmulepi64_si128(r, multiplier, 0x00);
    const __m128i high = _mm_clmulepi64_si128(r, multiplier, 0x01);
    const __m128i folded = _mm_clmulepi64_si128(_mm_srli_si128(high, 8), multiplier, 0x10);
    return _mm_xor_si128(_mm_xor_si128(low, _mm_slli_si128(high, 8)), folded);
}

__attribute__((target("pclmul,ssse3"))) size_t FeedBlocksCarryless(uint64_t& hi, uint64_t& lo, const uint8_t* data,
                                                                  size_t length) {
    const size_t start = length;
    const __m128i by128 = _mm_set_epi64x(int64_t(kFold128), int64_t(kFold128));
    const __m128i by1024 = _mm_set_epi64x(int64_t(kFold128), int64_t(kFold1024));
    __m128i r = _mm_set_epi64x(int64_t(hi), int64_t(lo));
    if (length >= 2 * kLaneStride) {
        __m128i lanes[kLanes];
        for (size_t j = 0; j < kLanes; ++j) lanes[j] = LoadReversed(data + j * kNQChecksumBytes);
        lanes[0] = _mm_xor_si128(lanes[0], r);
        data += kLaneStride;
        length -= kLaneStride;
        while (length >= kLaneStride) {
            // Unrolled, the lanes stay in registers.
#pragma GCC unroll 8
            for (size_t j = 0; j < kLanes; ++j)
                lanes[j] = _mm_xor_si128(MultiplyModGenerator(lanes[j], by1024),
                                         LoadReversed(data + j * kNQChecksumBytes));
            data += kLaneStride;
            length -= kLaneStride;
        }
        r = lanes[0];
        for (size_t j = 1; j < kLanes; ++j) r = _mm_xor_si128(MultiplyModGenerator(r, by128), lanes[j]);
        r = MultiplyModGenerator(r, by128);
    }
    for (; length >= kNQChecksumBytes; data += kNQChecksumBytes, length -= kNQChecksumBytes)
        r = MultiplyModGenerator(_mm_xor_si128(r, LoadReversed(data)), by128);
    uint64_t words[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), r);
    lo = words[0];
    hi = words[1];
    return start - length;
}

using tFeedBlocks = size_t (*)(uint64_t& hi, uint64_t& lo, const uint8_t* data, size_t length);

// The tail of fewer than sixteen bytes is one shift and fold.
void Update(sNQChecksumRegister& reg, const uint8_t* data, size_t length, tFeedBlocks feedBlocks) {
    if (length == 0) return;
    uint64_t hi = LoadBigEndian64(reg.bytes);
    uint64_t lo = LoadBigEndian64(reg.bytes + 8);
    const size_t fed = feedBlocks(hi, lo, data, length);
    if (fed < length) FeedTail(hi, lo, data + fed, length - fed);
    StoreBigEndian64(reg.bytes, hi);
    StoreBigEndian64(reg.bytes + 8, lo);
}

}  // namespace

const sNQChecksumRegister* NQChecksumTable() {
    static std::once_flag built;
    std::call_once(built, BuildTable);
    return gTable;
}

void NQChecksumReset(sNQChecksumRegister& reg) { std::memcpy(reg.bytes, kNQChecksumInitial, kNQChecksumBytes); }

void NQChecksumUpdateBytewise(sNQChecksumRegister& reg, const uint8_t* data, size_t length) {
    const sNQChecksumRegister* table = NQChecksumTable();
    uint8_t* r = reg.bytes;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t* t = table[r[0] ^ data[i]].bytes;
        for (size_t n = 0; n + 1 < kNQChecksumBytes; ++n) r[n] = r[n + 1] ^ t[n];
        r[kNQChecksumBytes - 1] = t[kNQChecksumBytes - 1];
    }
}

void NQChecksumUpdate(sNQChecksumRegister& reg, const uint8_t* data, size_t length) {
    Update(reg, data, length, platform::ProcessorHasCarrylessMultiply() ? FeedBlocksCarryless : FeedBlocksByShifts);
}

void NQChecksumUpdateByShifts(sNQChecksumRegister& reg, const uint8_t* data, size_t length) {
    Update(reg, data, length, FeedBlocksByShifts);
}

void NQChecksumToWords(const sNQChecksumRegister& reg, uint32_t words[4]) {
    for (int k = 0; k < 4; ++k) {
        const uint8_t* p = reg.bytes + 4 * k;
        words[k] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
}

// Every item's checksum is shown: the digits come from a table, not a formatted print.
void NQChecksumWordsToText(const uint32_t words[4], char text[33]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int k = 0; k < 4; ++k)
        for (int d = 0; d < 8; ++d) text[8 * k + d] = kDigits[(words[k] >> (28 - 4 * d)) & 0xf];
    text[32] = '\0';
}
