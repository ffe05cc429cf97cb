#pragma once
#include "framework/com/KRMemory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// The compressor's match search. The rule it answers: walk every entered position with
// the same 3-byte hash as p, newest first, while it lies within the window; a candidate
// that agrees with p on more bytes than the best so far (up to the longest match
// allowed) is accepted when its length minus its command's cost beats the best's
// length minus cost, strictly; the walk stops when an accepted length reaches the
// longest match.
//
// That walk visits hundreds of positions per search on text-like records, nearly all
// of which cannot win. The finder visits only candidates that can: from the band of
// distances a candidate lies in and the best so far follows the fewest bytes it must
// agree on, and once that reaches a finer level's prefix (4, 7 or 14 bytes) the walk
// moves to that level's chain, which links only the positions whose first bytes hash
// alike. It holds every candidate that agrees on that many bytes, newest first, so the
// same candidates are accepted in the same order: the result is the plain walk's, byte
// for byte. The walk's cost is its chain of dependent loads, most of them cache misses;
// more levels would shorten it but grow the tables every position is entered into.

// Longest match a command can carry.
inline constexpr uint32_t kKRLZMaxMatch = 1028;
// Farthest match: offset 131,072 is distance 131,071.
inline constexpr uint32_t kKRLZWindow = 131071;
// Matches nearer than these distances (offset - 1) fit the 2- and 3-byte commands.
inline constexpr uint32_t kKRLZNearDistance = 1024;
inline constexpr uint32_t kKRLZMiddleDistance = 16384;
// Longest match of the 2- and 3-byte commands.
inline constexpr uint32_t kKRLZNearMaxLength = 10;
inline constexpr uint32_t kKRLZMiddleMaxLength = 67;

// Bytes of the command that carries a match of length at distance d (offset - 1).
inline uint32_t KRLZMatchCost(uint32_t d, uint32_t length) {
    if (d < kKRLZNearDistance && length <= kKRLZNearMaxLength) return 2;
    if (d < kKRLZMiddleDistance && length <= kKRLZMiddleMaxLength) return 3;
    return 4;
}

// The accepted match: length 0 when no candidate was accepted.
struct cKRLZMatch {
    uint32_t length;
    uint32_t cost;
    uint32_t distance;  // offset - 1
};

class cKRLZMatchFinder {
public:
    // Over source[0, length); the caller keeps source alive. Entering nothing yet.
    cKRLZMatchFinder(const uint8_t* source, uint32_t length);
    ~cKRLZMatchFinder();
    cKRLZMatchFinder(const cKRLZMatchFinder&) = delete;
    cKRLZMatchFinder& operator=(const cKRLZMatchFinder&) = delete;

    // False when the tables could not be allocated.
    bool IsValid() const { return mHead && mChain && mFine; }

    // The match the walk accepts at p (p < length), over the positions entered so far,
    // which must all lie below p.
    cKRLZMatch Find(uint32_t p) const;

    // Enters position p, or every position of [from, to), into the chains.
    void Enter(uint32_t p);
    void EnterRange(uint32_t from, uint32_t to);

    // Prefix lengths of the finer chains, shortest first, chosen by the walk's steps and
    // cache misses on record-like data.
    static constexpr uint32_t kFinePrefix[] = {4, 7, 14};
    static constexpr int kFineLevels = int(sizeof kFinePrefix / sizeof kFinePrefix[0]);

private:
    // Levels: 0 is the 3-byte hash chain, 1 to kFineLevels the finer ones.
    void EnterNearEnd(uint32_t p);
    int32_t FirstAtOrBelow(int level, int32_t anchor, uint32_t p, int32_t below) const;
    const int32_t* ChainOf(int level) const;

    const uint8_t* mSource;
    uint32_t mLength;
    // The 3-byte hash chain: 65,536 heads, 131,072 links.
    int32_t* mHead;
    int32_t* mChain;
    // The finer chains in one block: per level 2^mFineHeadBits heads and mFineLinks
    // links (the input's length, at most 131,072).
    int32_t* mFine;
    uint32_t mFineHeadBits;
    uint32_t mFineLinks;
    int32_t* mFineHead[kFineLevels];
    int32_t* mFineChain[kFineLevels];
};

// The search and the tables, inline: only the compressor includes this header.

namespace nKRLZMatchFinder {

inline constexpr uint32_t kHashSize = 65536;
inline constexpr uint32_t kChainSize = 131072;
inline constexpr uint32_t kChainMask = kChainSize - 1;
// Below this length the 3-byte heads are cleared one per input position rather than all
// 65,536: a small record touches few of them.
inline constexpr uint32_t kClearHeadsByPosition = kHashSize / 16;
// The finer heads grow with the input up to 65,536 each: a small record needs few.
inline constexpr uint32_t kFineHeadBitsMin = 8;
inline constexpr uint32_t kFineHeadBitsMax = 16;

// Bytes past the end of the input hash as 0.
inline uint32_t HashAt(const uint8_t* source, uint32_t length, uint32_t p) {
    const uint32_t b0 = source[p];
    const uint32_t b1 = p + 1 < length ? source[p + 1] : 0;
    const uint32_t b2 = p + 2 < length ? source[p + 2] : 0;
    return ((b0 << 8) | b2) ^ (b1 << 4);
}

inline uint64_t Load64(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

inline uint32_t Load32(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// The finer chains' hash of the first `prefix` bytes (4 or more) at bytes, into bits bits.
// Any function of those bytes keeps the result; one that sees fewer of them only
// lengthens the chains.
inline uint32_t FineHash(const uint8_t* bytes, uint32_t prefix, uint32_t bits) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t kSecondWord = 0xC2B2AE3D27D4EB4Full;
    const uint64_t key = prefix >= 8 ? Load64(bytes) ^ (Load64(bytes + prefix - 8) * kSecondWord)
                                     : Load32(bytes) | uint64_t(Load32(bytes + prefix - 4)) << 32;
    return uint32_t((key * kMultiplier) >> (64 - bits));
}

// How many leading bytes of a and b agree, up to limit; both hold at least limit bytes.
inline uint32_t MatchingBytes(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t count = 0;
    while (count + 8 <= limit) {
        const uint64_t difference = Load64(a + count) ^ Load64(b + count);
        // On a little-endian host the lowest set bit marks the first differing byte.
        static_assert(std::endian::native == std::endian::little);
        if (difference != 0) return count + uint32_t(std::countr_zero(difference)) / 8;
        count += 8;
    }
    while (count < limit && a[count] == b[count]) ++count;
    return count;
}

// The prefix every candidate on a level's chain shares with p (level 0: the 3 hashed bytes).
constexpr uint32_t PrefixOf(int level) { return level == 0 ? 3 : cKRLZMatchFinder::kFinePrefix[level - 1]; }

// Distance bands, nearest first: the cheapest command a match in the band can take.
inline constexpr int kBands = 3;
inline constexpr uint32_t kBandCost[kBands] = {2, 3, 4};

// A quick test that a candidate agrees with p on the first `needed` bytes, from one load:
// the 8 bytes ending at byte needed - 1 (or the first needed bytes, masked), or the single
// byte needed - 1 where fewer than 8 bytes remain.
struct cProbe {
    uint32_t offset;
    uint64_t mask;
    uint64_t expected;
    bool wide;

    cProbe(const uint8_t* current, uint32_t needed, uint32_t remaining) {
        wide = remaining >= 8;
        if (!wide) {
            offset = needed - 1;
            mask = 0xFF;
            expected = current[offset];
            return;
        }
        offset = needed >= 8 ? needed - 8 : 0;
        mask = needed >= 8 ? ~0ull : (1ull << (8 * needed)) - 1;
        expected = Load64(current + offset) & mask;
    }
    bool Passes(const uint8_t* candidate) const {
        const uint64_t word = wide ? Load64(candidate + offset) : candidate[offset];
        return (word & mask) == expected;
    }
};

}  // namespace nKRLZMatchFinder

inline cKRLZMatchFinder::cKRLZMatchFinder(const uint8_t* source, uint32_t length)
    : mSource(source),
      mLength(length),
      mHead(static_cast<int32_t*>(KRMemoryAllocate(nKRLZMatchFinder::kHashSize * sizeof(int32_t)))),
      mChain(static_cast<int32_t*>(KRMemoryAllocate(nKRLZMatchFinder::kChainSize * sizeof(int32_t)))),
      mFine(nullptr),
      mFineHeadBits(std::clamp(uint32_t(std::bit_width(length)), nKRLZMatchFinder::kFineHeadBitsMin,
                               nKRLZMatchFinder::kFineHeadBitsMax)),
      mFineLinks(std::clamp(length, 1u, nKRLZMatchFinder::kChainSize)),
      mFineHead(),
      mFineChain() {
    const size_t heads = size_t(1) << mFineHeadBits;
    mFine = static_cast<int32_t*>(KRMemoryAllocate(kFineLevels * (heads + mFineLinks) * sizeof(int32_t)));
    if (!IsValid()) return;
    // Only the heads of hashes the input holds are ever read, and a small input holds few.
    if (length < nKRLZMatchFinder::kClearHeadsByPosition) {
        for (uint32_t p = 0; p < length; ++p) mHead[nKRLZMatchFinder::HashAt(source, length, p)] = -1;
    } else {
        std::memset(mHead, 0xFF, nKRLZMatchFinder::kHashSize * sizeof(int32_t));
    }
    for (int i = 0; i < kFineLevels; ++i) {
        mFineHead[i] = mFine + i * heads;
        mFineChain[i] = mFine + kFineLevels * heads + i * size_t(mFineLinks);
    }
    std::memset(mFine, 0xFF, kFineLevels * heads * sizeof(int32_t));
}

inline cKRLZMatchFinder::~cKRLZMatchFinder() {
    KRMemoryFree(mHead);
    KRMemoryFree(mChain);
    KRMemoryFree(mFine);
}

inline void cKRLZMatchFinder::Enter(uint32_t p) {
    const uint32_t remaining = mLength - p;
    const uint32_t slot = p & nKRLZMatchFinder::kChainMask;
    const uint8_t* const bytes = mSource + p;
    if (remaining < kFinePrefix[kFineLevels - 1]) {
        EnterNearEnd(p);
        return;
    }
    const uint32_t hash = ((uint32_t(bytes[0]) << 8) | bytes[2]) ^ (uint32_t(bytes[1]) << 4);
    mChain[slot] = mHead[hash];
    mHead[hash] = int32_t(p);
    const uint32_t bits = mFineHeadBits;
    // Unrolled, each level's prefix is a constant and its hash a few instructions.
#pragma GCC unroll 8
    for (int i = 0; i < kFineLevels; ++i) {
        const uint32_t fine = nKRLZMatchFinder::FineHash(bytes, kFinePrefix[i], bits);
        int32_t* const head = mFineHead[i];
        mFineChain[i][slot] = head[fine];
        head[fine] = int32_t(p);
    }
}

// Enter for the last positions, which hash past the end and skip the levels whose prefix
// they cannot hold: no search there can need them.
inline void cKRLZMatchFinder::EnterNearEnd(uint32_t p) {
    const uint32_t slot = p & nKRLZMatchFinder::kChainMask;
    const uint32_t hash = nKRLZMatchFinder::HashAt(mSource, mLength, p);
    mChain[slot] = mHead[hash];
    mHead[hash] = int32_t(p);
    const uint32_t remaining = mLength - p;
    for (int i = 0; i < kFineLevels && kFinePrefix[i] <= remaining; ++i) {
        const uint32_t fine = nKRLZMatchFinder::FineHash(mSource + p, kFinePrefix[i], mFineHeadBits);
        mFineChain[i][slot] = mFineHead[i][fine];
        mFineHead[i][fine] = int32_t(p);
    }
}

inline void cKRLZMatchFinder::EnterRange(uint32_t from, uint32_t to) {
    for (uint32_t p = from; p < to; ++p) Enter(p);
}

inline const int32_t* cKRLZMatchFinder::ChainOf(int level) const { return level == 0 ? mChain : mFineChain[level - 1]; }

// The newest position of a finer level's chain at or below `below`: after the anchor, the
// last candidate seen that shares the level's prefix with p, or from the level's head.
// Every position skipped lies above `below` and was seen already or cannot share the prefix.
inline int32_t cKRLZMatchFinder::FirstAtOrBelow(int level, int32_t anchor, uint32_t p, int32_t below) const {
    const int32_t* chain = mFineChain[level - 1];
    const uint32_t hash = nKRLZMatchFinder::FineHash(mSource + p, kFinePrefix[level - 1], mFineHeadBits);
    int32_t c = anchor >= 0 ? chain[uint32_t(anchor) & nKRLZMatchFinder::kChainMask] : mFineHead[level - 1][hash];
    while (c > below) c = chain[uint32_t(c) & nKRLZMatchFinder::kChainMask];
    return c;
}

inline cKRLZMatch cKRLZMatchFinder::Find(uint32_t p) const {
    const uint8_t* const current = mSource + p;
    const uint32_t remaining = mLength - p;
    const uint32_t longest = std::min(remaining, kKRLZMaxMatch);
    const int32_t windowStart = int32_t(p > kKRLZWindow ? p - kKRLZWindow : 0);
    // The lowest candidate position of each band: distance p - c - 1 below 1,024, below
    // 16,384, within the window.
    const auto bandLow = [&](uint32_t distances) {
        return std::max(windowStart, int32_t(p > distances ? p - distances : 0));
    };
    const int32_t low[nKRLZMatchFinder::kBands] = {bandLow(kKRLZNearDistance), bandLow(kKRLZMiddleDistance),
                                                   windowStart};

    cKRLZMatch best{0, 2, 0};
    uint32_t bestLength = 2;  // what a candidate must beat before any is accepted
    int level = 0;
    int band = 0;
    // Per finer level, the last candidate seen that shares its prefix with p.
    int32_t anchor[kFineLevels + 1];
    std::fill(anchor, anchor + kFineLevels + 1, -1);
    int32_t c = mHead[nKRLZMatchFinder::HashAt(mSource, mLength, p)];
    for (;;) {
        while (band + 1 < nKRLZMatchFinder::kBands && c < low[band]) ++band;
        if (c < windowStart) break;
        // Fewest bytes a candidate of this band must agree on to be accepted: more than
        // the best, and enough that length minus the band's cheapest cost beats it.
        const uint32_t cheapest = nKRLZMatchFinder::kBandCost[band];
        const uint32_t needed = std::max(bestLength + 1, bestLength - best.cost + cheapest + 1);
        if (needed > longest) break;
        int finest = level;
        while (finest < kFineLevels && nKRLZMatchFinder::PrefixOf(finest + 1) <= needed) ++finest;
        if (finest != level) {
            level = finest;
            c = FirstAtOrBelow(level, anchor[level], p, c);
            continue;
        }

        const nKRLZMatchFinder::cProbe probe(current, needed, remaining);
        const int32_t* const chain = ChainOf(level);
        const int32_t bandEnd = low[band];
        while (c >= bandEnd) {
            const int32_t candidate = c;
            c = chain[uint32_t(candidate) & nKRLZMatchFinder::kChainMask];
            if (!probe.Passes(mSource + candidate)) continue;
            const uint32_t count = nKRLZMatchFinder::MatchingBytes(current, mSource + candidate, longest);
            for (int i = level + 1; i <= kFineLevels; ++i)
                if (count >= nKRLZMatchFinder::PrefixOf(i)) anchor[i] = candidate;
            if (count <= bestLength) continue;
            const uint32_t d = p - uint32_t(candidate) - 1;
            const uint32_t cost = KRLZMatchCost(d, count);
            // Signed: a match that costs more than it saves must never win.
            if (int64_t(count) - cost <= int64_t(bestLength) - best.cost) continue;
            best = {count, cost, d};
            bestLength = count;
            break;  // the bytes needed have changed
        }
    }
    return best;
}
