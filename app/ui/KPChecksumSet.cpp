#include "app/ui/KPChecksumSet.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Primes near successive doublings, so a growing set rehashes about once per doubling.
constexpr uint32_t kPrimes[] = {
    53u,        97u,        193u,       389u,        769u,        1543u,       3079u,      6151u,
    12289u,     24593u,     49157u,     98317u,     196613u,     393241u,     786433u,     1572869u,
    3145739u,   6291469u,   12582917u,  25165843u,   50331653u,   100663319u,  201326611u, 402653189u,
    805306457u, 1610612741u, 3221225473u, 4294967291u,
};

}  // namespace

uint32_t cKPChecksumSet::Hash(std::string_view text) {
    uint32_t h = 0;
    for (unsigned char c : text) h = h * 33u + c;
    return h;
}

size_t cKPChecksumSet::PrimeAtLeast(size_t count) {
    const uint32_t* found = std::lower_bound(std::begin(kPrimes), std::end(kPrimes), count);
    return found == std::end(kPrimes) ? kPrimes[std::size(kPrimes) - 1] : *found;
}

void cKPChecksumSet::Rehash(size_t bucketCount) {
    mBuckets.assign(bucketCount, kNoEntry);
    for (uint32_t i = 0; i < uint32_t(mEntries.size()); ++i) {
        uint32_t& head = mBuckets[mEntries[i].hash % bucketCount];
        mEntries[i].next = head;
        head = i;
    }
}

void cKPChecksumSet::Reserve(size_t count) {
    mEntries.reserve(count);
    if (count > mBuckets.size()) Rehash(PrimeAtLeast(count));
}

bool cKPChecksumSet::Equals(const Entry& entry, std::string_view text) const {
    return entry.length == text.size() && std::memcmp(mText.data() + entry.offset, text.data(), text.size()) == 0;
}

bool cKPChecksumSet::Contains(std::string_view text) const {
    if (mBuckets.empty()) return false;
    const uint32_t hash = Hash(text);
    for (uint32_t i = mBuckets[hash % mBuckets.size()]; i != kNoEntry; i = mEntries[i].next)
        if (mEntries[i].hash == hash && Equals(mEntries[i], text)) return true;
    return false;
}

bool cKPChecksumSet::Insert(std::string_view text) {
    if (uint64_t(mText.size()) + text.size() > kMaxTextBytes || mEntries.size() >= kNoEntry) return false;
    const uint32_t hash = Hash(text);
    if (!mBuckets.empty())
        for (uint32_t i = mBuckets[hash % mBuckets.size()]; i != kNoEntry; i = mEntries[i].next)
            if (mEntries[i].hash == hash && Equals(mEntries[i], text)) return false;
    // One text per bucket on average at most.
    if (mEntries.size() + 1 > mBuckets.size()) Rehash(PrimeAtLeast(std::max<size_t>(2 * mBuckets.size(), 1)));
    const uint32_t index = uint32_t(mEntries.size());
    uint32_t& head = mBuckets[hash % mBuckets.size()];
    mEntries.push_back({hash, head, uint32_t(mText.size()), uint32_t(text.size())});
    head = index;
    mText.append(text);
    return true;
}
