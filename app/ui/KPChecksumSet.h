#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The texts of the web service's checksum list, for exact look-ups of item checksums.
// A chained hash set: the hash is h = h * 33 + byte (from 0), the bucket count grows
// through a table of primes, and the texts are kept back to back in one block so that a
// million lines cost a handful of allocations. Texts are compared byte for byte.
class cKPChecksumSet {
public:
    // Each text and the block of all texts stay below 4 GiB (the list reader bounds them
    // far lower).
    static constexpr uint64_t kMaxTextBytes = 0xFFFFFFFFull;

    // The hash of the set: h = h * 33 + byte, from 0, over the bytes.
    static uint32_t Hash(std::string_view text);

    // True when the text was new; a text already held is stored once. False as well when
    // the block would pass kMaxTextBytes.
    bool Insert(std::string_view text);
    bool Contains(std::string_view text) const;
    size_t Size() const { return mEntries.size(); }
    size_t BucketCount() const { return mBuckets.size(); }
    // Makes room for count texts without growing on the way.
    void Reserve(size_t count);

private:
    static constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

    struct Entry {
        uint32_t hash;
        uint32_t next;  // the next entry of the bucket, or kNoEntry
        uint32_t offset;
        uint32_t length;
    };

    // The smallest prime of the table that is at least count.
    static size_t PrimeAtLeast(size_t count);
    void Rehash(size_t bucketCount);
    bool Equals(const Entry& entry, std::string_view text) const;

    std::string mText;
    std::vector<Entry> mEntries;
    std::vector<uint32_t> mBuckets;  // the first entry of each bucket, or kNoEntry
};
