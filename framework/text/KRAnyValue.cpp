#include "framework/text/KRAnyValue.h"

#include "framework/text/KRString.h"

#include <algorithm>
#include <cstdint>
#include <utility>

AnyString::AnyString(const char* text) : mString(new cKRString(text)) { mString->AddRef(); }

AnyString::AnyString(std::string_view text) : mString(new cKRString(text)) { mString->AddRef(); }

AnyString::AnyString(const cIKRString& text) : mString(new cKRString(text)) { mString->AddRef(); }

AnyString::AnyString(cKRString* shared) : mString(shared ? shared : new cKRString) { mString->AddRef(); }

AnyString::AnyString(const AnyString& other) : AnyValue(other), mString(other.mString) { mString->AddRef(); }

AnyString::~AnyString() { mString->Release(); }

bool AnyString::Assign(const AnyValue& other) {
    if (other.GetTypeId() != kTypeId) return false;
    cKRString* theirs = static_cast<const AnyString&>(other).mString;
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
    const uintptr_t mine = reinterpret_cast<uintptr_t>(mTarget);
    const uintptr_t theirs = reinterpret_cast<uintptr_t>(static_cast<const AnyAny&>(other).mTarget);
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

// ---- string set ----------------------------------------------------------------------------

// The buckets are made with the first member: empty sets (every set a reader stores before
// filling it) cost no allocation.
AnyStringSet::AnyStringSet() = default;

AnyStringSet::AnyStringSet(const AnyStringSet& other) : AnyValue(other) {
    for (std::string_view member : other.Members()) Add(member);
}

uint32_t AnyStringSet::Hash(std::string_view member) {
    uint32_t h = 0;
    for (char c : member) h = 33 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    return h;
}

std::vector<std::string>& AnyStringSet::BucketOf(std::string_view member) {
    return mBuckets[Hash(member) % mBuckets.size()];
}

const std::vector<std::string>& AnyStringSet::BucketOf(std::string_view member) const {
    return mBuckets[Hash(member) % mBuckets.size()];
}

bool AnyStringSet::Contains(std::string_view member) const {
    if (mBuckets.empty()) return false;
    const auto& bucket = BucketOf(member);
    return std::find(bucket.begin(), bucket.end(), member) != bucket.end();
}

bool AnyStringSet::Add(std::string_view member) {
    if (Contains(member)) return false;
    if (mBuckets.empty()) mBuckets.resize(kInitialBuckets);
    GrowIfCrowded();
    BucketOf(member).emplace_back(member);
    ++mCount;
    return true;
}

bool AnyStringSet::Remove(std::string_view member) {
    if (mBuckets.empty()) return false;
    auto& bucket = BucketOf(member);
    auto found = std::find(bucket.begin(), bucket.end(), member);
    if (found == bucket.end()) return false;
    bucket.erase(found);
    --mCount;
    return true;
}

void AnyStringSet::Clear() {
    for (auto& bucket : mBuckets) bucket.clear();
    mCount = 0;
}

void AnyStringSet::GrowIfCrowded() {
    if (mCount < 2 * mBuckets.size()) return;
    std::vector<std::vector<std::string>> old(mBuckets.size() * 2);
    old.swap(mBuckets);
    for (auto& bucket : old)
        for (auto& member : bucket) BucketOf(member).push_back(std::move(member));
}

std::vector<std::string_view> AnyStringSet::Members() const {
    std::vector<std::string_view> members;
    members.reserve(mCount);
    for (const auto& bucket : mBuckets)
        for (const auto& member : bucket) members.emplace_back(member);
    return members;
}

bool AnyStringSet::Assign(const AnyValue& other) {
    if (other.GetTypeId() != kTypeId) return false;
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
