/*
 * Interns strings in a hash table whose entries are owned by a slot vector and chained through raw
 * pointers in the buckets. The public calls take the lock and then use the private helpers, which
 * rely on it being held. A lookup by text goes through hash and bucket chain, a lookup by index
 * straight to the slot. Init must come first: until then, and again after Shutdown, interning
 * fails and index queries answer as for an invalid index.
 */
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include "framework/files/KRStringHash.h"
#include "math/KRHash.h"
#include "scenegraph/persist/SGAsciiCase.h"

namespace {

constexpr size_t kReservedSlots = 200;
constexpr size_t kReservedFree = 100;

}  // namespace

// For example, 100 gives 193, because 97 is too small. A count above the largest prime gets that
// largest prime, so chains then grow longer instead.
uint32_t KRNameTableBucketsFor(uint32_t count) {
    for (uint32_t prime : cKRSceneGraphNameRegistry::kBucketPrimes)
        if (prime >= count) return prime;
    return std::end(cKRSceneGraphNameRegistry::kBucketPrimes)[-1];
}

cKRSceneGraphNameRegistry* cKRSceneGraphNameRegistry::Get() {
    static cKRSceneGraphNameRegistry registry;
    return &registry;
}

cKRSceneGraphNameRegistry::cKRSceneGraphNameRegistry() {
    mSlots.reserve(kReservedSlots);
    mFree.reserve(kReservedFree);
    mBuckets.assign(KRNameTableBucketsFor(kInitialSizeHint), nullptr);
}

cKRSceneGraphNameRegistry::~cKRSceneGraphNameRegistry() = default;

bool cKRSceneGraphNameRegistry::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSceneGraphNameRegistry::kIID)
        return KRAnswerInterface<cIKRSceneGraphNameRegistry>(this, out);
    *out = nullptr;
    return false;
}

void cKRSceneGraphNameRegistry::Init() {
    std::lock_guard guard(mLock);
    mInitialized = true;
}

// The buckets are reset before the slots because they point at entries the slots own. With the
// free list emptied too, indices start again from 0 after the next Init.
void cKRSceneGraphNameRegistry::Shutdown() {
    std::lock_guard guard(mLock);
    // Back to the table of a new registry.
    mBuckets.assign(KRNameTableBucketsFor(kInitialSizeHint), nullptr);
    mEntryCount = 0;
    mSlots.clear();
    mFree.clear();
    mInitialized = false;
}

int32_t cKRSceneGraphNameRegistry::Intern(const char* text, bool keepCase) {
    sEntry* entry = nullptr;
    return WithEntry(text, keepCase, [&](sEntry* found) { entry = found; }) && entry ? entry->index : -1;
}

// The count is raised inside the callback, which WithEntry runs while it still holds the lock, so
// no release can come between finding the entry and referencing it.
int32_t cKRSceneGraphNameRegistry::InternReferenced(const char* text, bool keepCase) {
    sEntry* entry = nullptr;
    if (!WithEntry(text, keepCase, [&](sEntry* found) {
            entry = found;
            ++found->refCount;
        }))
        return -1;
    return entry->index;
}

template <class tUse>
bool cKRSceneGraphNameRegistry::WithEntry(const char* text, bool keepCase, tUse use) {
    if (!text || !*text) return false;
    // Most names are looked up, not added: a name interned with its case is hashed and
    // compared in place, and copied only when it is new.
    std::string folded;
    // A view, which points either at the caller's text or at folded; folded is therefore declared
    // outside the branch so that it outlives every use of the view.
    std::string_view name(text);
    if (!keepCase) {
        folded.assign(name);
        SGFoldAsciiLower(folded);
        name = folded;
    }
    const uint32_t hash = HashBytes(name.data(), uint32_t(name.size()), 0);
    std::lock_guard guard(mLock);
    if (!mInitialized) return false;
    sEntry* entry = Find(name, hash);
    if (!entry) entry = Add(std::string(name), hash);
    use(entry);
    return true;
}

// Takes the most recently freed index, or else appends a slot. The caller must have checked with
// Find that the text is absent, since nothing here looks for duplicates.
cKRSceneGraphNameRegistry::sEntry* cKRSceneGraphNameRegistry::Add(std::string name, uint32_t hash) {
    int32_t index;
    if (!mFree.empty()) {
        index = mFree.back();
        mFree.pop_back();
    } else {
        index = int32_t(mSlots.size());
        mSlots.emplace_back();
    }
    auto entry = std::make_unique<sEntry>();
    entry->hash = hash;
    entry->index = index;
    entry->text = std::move(name);
    // The chain keeps a raw pointer, which stays right when ownership moves to the slot: moving a
    // unique_ptr does not move the entry itself.
    Insert(entry.get());
    mSlots[size_t(index)] = std::move(entry);
    return mSlots[size_t(index)].get();
}

void cKRSceneGraphNameRegistry::AddRefIndex(int32_t index) {
    std::lock_guard guard(mLock);
    if (sEntry* entry = EntryAt(index)) ++entry->refCount;
}

void cKRSceneGraphNameRegistry::ReleaseIndex(int32_t index) {
    std::lock_guard guard(mLock);
    sEntry* entry = EntryAt(index);
    if (!entry) return;
    // A release of an entry that holds no reference removes it instead of wrapping its
    // count (which would keep it for the rest of the run).
    if (entry->refCount > 0 && --entry->refCount > 0) return;
    // Unlinking must precede the reset, which destroys the entry: otherwise the bucket chain would
    // keep a dangling pointer.
    Unlink(entry);
    mSlots[size_t(index)].reset();
    mFree.push_back(index);
}

const char* cKRSceneGraphNameRegistry::GetString(int32_t index) {
    std::lock_guard guard(mLock);
    const sEntry* entry = EntryAt(index);
    return entry ? entry->text.c_str() : "";
}

uint32_t cKRSceneGraphNameRegistry::GetLength(int32_t index) {
    std::lock_guard guard(mLock);
    const sEntry* entry = EntryAt(index);
    return entry ? uint32_t(entry->text.size()) : 0;
}

uint32_t cKRSceneGraphNameRegistry::GetNameHash(int32_t index) {
    std::lock_guard guard(mLock);
    const sEntry* entry = EntryAt(index);
    return entry ? entry->hash : 0;
}

uint32_t cKRSceneGraphNameRegistry::GetFoldedCRC(int32_t index) {
    std::lock_guard guard(mLock);
    sEntry* entry = EntryAt(index);
    if (!entry) return 0;
    // Zero marks a checksum not yet computed, so a text whose checksum really is 0 is computed
    // again on each call, with the same result.
    if (entry->foldedCRC == 0 && !entry->text.empty()) entry->foldedCRC = KRHashString32(entry->text.c_str(), true);
    return entry->foldedCRC;
}

std::vector<int32_t> cKRSceneGraphNameRegistry::Enumerate() {
    std::lock_guard guard(mLock);
    std::vector<int32_t> live;
    if (!mInitialized) return live;
    for (size_t i = 0; i < mSlots.size(); ++i)
        if (mSlots[i]) live.push_back(int32_t(i));
    return live;
}

uint32_t cKRSceneGraphNameRegistry::GetBucketCount() {
    std::lock_guard guard(mLock);
    return uint32_t(mBuckets.size());
}

uint32_t cKRSceneGraphNameRegistry::GetReferenceCount(int32_t index) {
    std::lock_guard guard(mLock);
    const sEntry* entry = EntryAt(index);
    return entry ? entry->refCount : 0;
}

// Gives null for a negative index, one past the slots or a freed one, so the -1 of a failed Intern
// can be passed to the index calls without effect.
cKRSceneGraphNameRegistry::sEntry* cKRSceneGraphNameRegistry::EntryAt(int32_t index) const {
    if (!mInitialized || index < 0 || size_t(index) >= mSlots.size()) return nullptr;
    return mSlots[size_t(index)].get();
}

cKRSceneGraphNameRegistry::sEntry* cKRSceneGraphNameRegistry::Find(std::string_view text, uint32_t hash) const {
    // The stored hash is compared first, so texts are compared only when the full hashes agree,
    // not for every neighbour in the bucket.
    for (sEntry* entry = mBuckets[hash % mBuckets.size()]; entry; entry = entry->next)
        if (entry->hash == hash && entry->text == text) return entry;
    return nullptr;
}

void cKRSceneGraphNameRegistry::Insert(sEntry* entry) {
    // Growing comes before the bucket is chosen, because the bucket depends on the table size.
    // With 193 buckets, the 194th entry moves the table to 389.
    if (mEntryCount + 1 > mBuckets.size()) Rehash(KRNameTableBucketsFor(mEntryCount + 1));
    sEntry*& head = mBuckets[entry->hash % mBuckets.size()];
    entry->next = head;
    head = entry;
    ++mEntryCount;
}

void cKRSceneGraphNameRegistry::Unlink(sEntry* entry) {
    // Walks the links rather than the entries, so removing the head of a chain needs no special
    // case.
    for (sEntry** link = &mBuckets[entry->hash % mBuckets.size()]; *link; link = &(*link)->next) {
        if (*link != entry) continue;
        *link = entry->next;
        --mEntryCount;
        return;
    }
}

void cKRSceneGraphNameRegistry::Rehash(uint32_t bucketCount) {
    std::vector<sEntry*> buckets(bucketCount, nullptr);
    for (sEntry* head : mBuckets) {
        while (head) {
            // The next pointer is saved first because relinking overwrites it. Entries are moved,
            // not copied, and their stored hashes spare hashing the texts again.
            sEntry* next = head->next;
            sEntry*& into = buckets[head->hash % bucketCount];
            head->next = into;
            into = head;
            head = next;
        }
    }
    mBuckets.swap(buckets);
}
