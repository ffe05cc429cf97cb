#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The 16-byte address of every resource: type, group and a 64-bit instance number
// split into a low word (mInstance) and a high word (mHighInstance). A plain value.
class cKRResKey {
public:
    uint32_t mType = 0;
    uint32_t mGroup = 0;
    uint32_t mInstance = 0;
    uint32_t mHighInstance = 0;

    constexpr cKRResKey() = default;
    constexpr cKRResKey(uint32_t type, uint32_t group, uint32_t instance, uint32_t highInstance = 0)
        : mType(type), mGroup(group), mInstance(instance), mHighInstance(highInstance) {}

    // The whole 64-bit instance number.
    constexpr uint64_t Instance64() const { return (uint64_t(mHighInstance) << 32) | mInstance; }

    // Orders by type, group, then the whole 64-bit instance (high word first), unsigned.
    constexpr bool operator<(const cKRResKey& other) const {
        if (mType != other.mType) return mType < other.mType;
        if (mGroup != other.mGroup) return mGroup < other.mGroup;
        if (mHighInstance != other.mHighInstance) return mHighInstance < other.mHighInstance;
        return mInstance < other.mInstance;
    }
    constexpr bool operator==(const cKRResKey& other) const = default;
};
static_assert(sizeof(cKRResKey) == 16, "a resource key is four 32-bit words");

// Comparison object for ordered containers; the same order as cKRResKey::operator<.
struct cKRResKeyLess {
    constexpr bool operator()(const cKRResKey& a, const cKRResKey& b) const { return a < b; }
};

// Hash for unordered containers (not an order; callers never rely on iteration order).
struct cKRResKeyHash {
    size_t operator()(const cKRResKey& key) const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint32_t word : {key.mType, key.mGroup, key.mInstance, key.mHighInstance}) {
            h ^= word;
            h *= 0x100000001b3ull;
        }
        return size_t(h ^ (h >> 32));
    }
};

// The keyed caches' bucket rule: the sum of type, group and instance; the high word is
// compared only.
struct cKRResKeyBucketHash {
    size_t operator()(const cKRResKey& key) const { return uint32_t(key.mType + key.mGroup + key.mInstance); }
};

// A growable list to which segments and caches append keys; no order implied.
using cKRResKeyList = std::vector<cKRResKey>;

// Longest text form, including the terminating zero.
inline constexpr size_t kKRResKeyTextMax = 96;

// Writes the message form of a key into buffer (at least kKRResKeyTextMax bytes):
// "group ID = %xu, instance ID = %xu, type = %xu", the instance written as the
// high word in hex followed by the low word as eight hex digits when the high word
// is not 0. Returns buffer.
char* KRResKeyToText(const cKRResKey& key, char* buffer, size_t bufferSize);

// The same text as a std::string.
std::string KRResKeyText(const cKRResKey& key);
