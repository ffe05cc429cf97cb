/*
 * Implements three values that share the AnyValue interface: a string, a pointer and a set of
 * strings. Assign and Compare check the type id before casting: Assign refuses another type and
 * leaves the value as it was, Compare orders different types by id. Strings and pointer targets
 * are shared between copies, while a set adds the members one by one to its own list. That list is
 * in order of addition, with an index of positions once it is long; a bucket count beside it
 * decides only the order in which Members lists them.
 */
#include "framework/text/KRAnyValue.h"

#include "framework/text/KRString.h"

#include <algorithm>
#include <cstdint>
#include <utility>

AnyString::AnyString(const char* text) : mString(new cKRString(text)) { mString->AddRef(); }

AnyString::AnyString(std::string_view text) : mString(new cKRString(text)) { mString->AddRef(); }

AnyString::AnyString(const cIKRString& text) : mString(new cKRString(text)) { mString->AddRef(); }

// The given string is shared, not copied, so a change made through either owner shows in both;
// null yields a newly made string.
AnyString::AnyString(cKRString* shared) : mString(shared ? shared : new cKRString) { mString->AddRef(); }

AnyString::AnyString(const AnyString& other) : AnyValue(other), mString(other.mString) { mString->AddRef(); }

AnyString::~AnyString() { mString->Release(); }

bool AnyString::Assign(const AnyValue& other) {
    if (other.GetTypeId() != kTypeId) return false;
    cKRString* theirs = static_cast<const AnyString&>(other).mString;
    // The new reference is taken before the old one is released, so assigning a value to itself
    // cannot destroy the string in between.
    theirs->AddRef();
    std::exchange(mString, theirs)->Release();
    return true;
}

int32_t AnyString::Compare(const AnyValue& other) const {
    if (other.GetTypeId() != kTypeId) return kTypeId < other.GetTypeId() ? -1 : 1;
    return mString->CompareString(*static_cast<const AnyString&>(other).mString);
}

bool AnyAny::Assign(const AnyValue& other) {
    if (other.GetTypeId() != kTypeId) return false;
    mTarget = static_cast<const AnyAny&>(other).mTarget;
    return true;
}

int32_t AnyAny::Compare(const AnyValue& other) const {
    if (other.GetTypeId() != kTypeId) return kTypeId < other.GetTypeId() ? -1 : 1;
    // Addresses are compared as integers because '<' on pointers to unrelated objects has no
    // specified order.
    const uintptr_t mine = reinterpret_cast<uintptr_t>(mTarget);
    const uintptr_t theirs = reinterpret_cast<uintptr_t>(static_cast<const AnyAny&>(other).mTarget);
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

// ---- string set ----------------------------------------------------------------------------

// Empty sets (every set a reader stores before filling it) cost no allocation.
AnyStringSet::AnyStringSet() = default;

AnyStringSet::AnyStringSet(const AnyStringSet& other) : AnyValue(other) {
    for (std::string_view member : other.Members()) Add(member);
}

uint32_t AnyStringSet::Hash(std::string_view member) {
    uint32_t h = 0;
    // The cast through int8_t makes bytes from 0x80 up negative on every platform, whether char is
    // signed or not. "ab" gives 33 * 97 + 98 = 3299.
    for (char c : member) h = 33 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    return h;
}

namespace {

// Sets up to this size are searched member by member.
constexpr size_t kScannedMembers = 16;
constexpr size_t kFirstSlots = 64;

}  // namespace

size_t AnyStringSet::Find(std::string_view member) const {
    if (mSlots.empty()) {
        for (size_t at = 0; at < mMembers.size(); ++at)
            if (mMembers[at] == member) return at;
        return std::string::npos;
    }
    // Slot counts are powers of two, so the mask stands in for a modulo. A slot holds position +
    // 1, with 0 for empty, and the search ends because Add keeps empty slots.
    const size_t mask = mSlots.size() - 1;
    for (size_t at = Hash(member) & mask;; at = (at + 1) & mask) {
        const uint32_t slot = mSlots[at];
        if (slot == 0) return std::string::npos;
        if (mMembers[slot - 1] == member) return slot - 1;
    }
}

void AnyStringSet::PlaceInIndex(size_t position) {
    const size_t mask = mSlots.size() - 1;
    size_t at = Hash(mMembers[position]) & mask;
    while (mSlots[at] != 0) at = (at + 1) & mask;
    mSlots[at] = uint32_t(position + 1);
}

void AnyStringSet::Reindex() {
    mSlots.clear();
    if (mMembers.size() <= kScannedMembers) return;
    // 17 members need 68 slots, so 64 doubles to 128. That lasts up to 64 members; the 65th would
    // exceed half, and the rebuild takes 512.
    size_t slots = kFirstSlots;
    while (slots < 4 * mMembers.size()) slots *= 2;
    mSlots.assign(slots, 0);
    for (size_t at = 0; at < mMembers.size(); ++at) PlaceInIndex(at);
}

bool AnyStringSet::Contains(std::string_view member) const { return Find(member) != std::string::npos; }

bool AnyStringSet::Add(std::string_view member) {
    if (Contains(member)) return false;
    // Members takes the hash modulo this count, so it must be nonzero before the first member goes
    // in.
    if (mBucketCount == 0) mBucketCount = kInitialBuckets;
    GrowIfCrowded();
    mMembers.emplace_back(member);
    // The index stays at most half full.
    if (mMembers.size() > kScannedMembers && mSlots.size() < 2 * mMembers.size())
        Reindex();
    else if (!mSlots.empty())
        PlaceInIndex(mMembers.size() - 1);
    return true;
}

bool AnyStringSet::Remove(std::string_view member) {
    const size_t at = Find(member);
    if (at == std::string::npos) return false;
    mMembers.erase(mMembers.begin() + std::ptrdiff_t(at));
    if (!mSlots.empty()) Reindex();  // the members after it moved
    return true;
}

void AnyStringSet::Clear() {
    mMembers.clear();
    mSlots.clear();
}

void AnyStringSet::GrowIfCrowded() {
    if (mMembers.size() >= 2 * size_t(mBucketCount)) mBucketCount *= 2;
}

std::vector<std::string_view> AnyStringSet::Members() const {
    // By bucket, then by order of addition: a stable order on (bucket, position).
    std::vector<std::pair<uint32_t, uint32_t>> order;
    order.reserve(mMembers.size());
    for (size_t at = 0; at < mMembers.size(); ++at)
        order.emplace_back(Hash(mMembers[at]) % mBucketCount, uint32_t(at));
    std::sort(order.begin(), order.end());
    std::vector<std::string_view> members;
    members.reserve(mMembers.size());
    for (const auto& [bucket, at] : order) members.emplace_back(mMembers[at]);
    return members;
}

bool AnyStringSet::Assign(const AnyValue& other) {
    if (other.GetTypeId() != kTypeId) return false;
    // Without this check Clear would empty the source before it is read.
    if (&other == this) return true;
    Clear();
    for (std::string_view member : static_cast<const AnyStringSet&>(other).Members()) Add(member);
    return true;
}

int32_t AnyStringSet::Compare(const AnyValue& other) const {
    if (other.GetTypeId() != kTypeId) return kTypeId < other.GetTypeId() ? -1 : 1;
    const auto& theirs = static_cast<const AnyStringSet&>(other);
    if (theirs.Count() != Count()) return 0;
    for (std::string_view member : Members())
        if (!theirs.Contains(member)) return 0;
    return 1;
}
