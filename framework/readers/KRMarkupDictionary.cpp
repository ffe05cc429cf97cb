/*
 * Maps names to reference-counted values, ignoring ASCII case, in an open-addressed hash table
 * with linear probing. Probe is the common step: given a name and its hash, it returns either the
 * matching slot or the free one where the name belongs, and storing, lookup and removal build on
 * that. A null value marks a slot as free. The table size is a power of two and at most half the
 * slots are used, so every probe meets a free slot and ends.
 */
#include "framework/readers/KRMarkupDictionary.h"

#include <utility>

#include "platform/AsciiCase.h"

namespace {

// Must be a power of two, because Probe turns a hash into an index with a mask of size - 1.
constexpr size_t kFirstSlots = 16;

// The folded bytes from at (count <= 8 of them: zeros after).
uint64_t LoadFolded(const char* at, size_t count) { return platform::FoldAsciiWord(platform::LoadAsciiWord(at, count)); }

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && platform::EqualsNoCaseWords(a.data(), b.data(), a.size());
}

}  // namespace

uint64_t KRMarkupNameHash(std::string_view name) {
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
    // The length goes in first because short tails are padded with zeros. An 11-byte name is mixed
    // as one 8-byte word and a 3-byte tail.
    uint64_t hash = name.size() * kMultiplier;
    size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        hash = (hash ^ LoadFolded(name.data() + at, 8)) * kMultiplier;
        hash ^= hash >> 29;
    }
    hash = (hash ^ LoadFolded(name.data() + at, name.size() - at)) * kMultiplier;
    return hash ^ hash >> 32;  // the table indexes by the low bits
}

cIKRUnknown* cKRMarkupDictionary::Create() { return new cKRMarkupDictionary; }

bool cKRMarkupDictionary::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRMarkupDictionary::kIID) return false;
    return KRAnswerInterface<cIKRMarkupDictionary>(this, out);
}

cKRMarkupDictionary::sSlot* cKRMarkupDictionary::Probe(std::string_view name, uint64_t hash) {
    // Null is returned solely for a table that has no slots yet.
    if (mSlots.empty()) return nullptr;
    const size_t mask = mSlots.size() - 1;
    for (size_t index = size_t(hash) & mask;; index = (index + 1) & mask) {
        sSlot& slot = mSlots[index];
        if (!slot.value) return &slot;
        if (slot.hash == hash && SameNoCase(slot.name.View(), name)) return &slot;
    }
}

void cKRMarkupDictionary::Grow() {
    const size_t size = mSlots.empty() ? kFirstSlots : mSlots.size() * 2;
    std::vector<sSlot> old = std::exchange(mSlots, std::vector<sSlot>(size));
    for (sSlot& slot : old) {
        if (!slot.value) continue;
        // Names are unique, so probing the new table ends at a free slot; the stored hash saves
        // computing it again.
        sSlot* free = Probe(slot.name.View(), slot.hash);
        *free = std::move(slot);
    }
}

bool cKRMarkupDictionary::SetNumber(const char* name, uint32_t number) {
    cKRAutoRef<cKRVariant> value(new cKRVariant(number));
    return SetValue(name, value);
}

bool cKRMarkupDictionary::SetValue(const char* name, cIKRVariant* value) {
    // A null value cannot be stored, since it would read as a free slot.
    if (!name || !value) return false;
    const std::string_view view(name);
    const uint64_t hash = KRMarkupNameHash(view);
    sSlot* slot = Probe(view, hash);
    if (slot && slot->value) return false;  // the first binding stays
    // Keeps the table at most half full: 16 slots take 8 names, and the ninth (18 > 16) doubles
    // them. Grow replaces the slots, so the old pointer is dead and the name is probed again.
    if (!slot || (mCount + 1) * 2 > mSlots.size()) {
        Grow();
        slot = Probe(view, hash);
    }
    slot->hash = hash;
    slot->name = cKRString(view);
    slot->value = value;
    ++mCount;
    return true;
}

bool cKRMarkupDictionary::Remove(const char* name) {
    if (!name) return false;
    const std::string_view view(name);
    sSlot* slot = Probe(view, KRMarkupNameHash(view));
    if (!slot || !slot->value) return false;
    // Backward-shift deletion: the entries after the freed slot that probed past it move
    // back, so that every probe still ends at the first free slot.
    const size_t mask = mSlots.size() - 1;
    size_t hole = size_t(slot - mSlots.data());
    mSlots[hole] = sSlot();
    for (size_t index = (hole + 1) & mask; mSlots[index].value; index = (index + 1) & mask) {
        // With the hole at 3, an entry at 5 whose home is 4 stays, while one whose home is 2 moves
        // to 3 and the hole becomes 5.
        const size_t home = size_t(mSlots[index].hash) & mask;
        // The entry stays when its home lies cyclically in (hole, index].
        const bool stays = hole <= index ? (hole < home && home <= index) : (hole < home || home <= index);
        if (stays) continue;
        mSlots[hole] = std::move(mSlots[index]);
        mSlots[index] = sSlot();
        hole = index;
    }
    --mCount;
    return true;
}

cIKRVariant* cKRMarkupDictionary::Lookup(std::string_view name, uint64_t hash) {
    // Also covers the table without slots, where Probe would return null. The pointer returned
    // carries no added reference.
    if (mCount == 0) return nullptr;
    sSlot* slot = Probe(name, hash);
    return slot->value ? slot->value.Get() : nullptr;
}

bool cKRMarkupDictionary::Find(const char* name, cIKRVariant** out) {
    if (!name) return false;
    const std::string_view view(name);
    cIKRVariant* value = Lookup(view, KRMarkupNameHash(view));
    if (!value) return false;
    *out = value;
    // This reference is the caller's to release; on a miss out is not written.
    value->AddRef();
    return true;
}

bool cKRMarkupDictionary::Clear() {
    // Values leave after the table is empty: a value's release may reach this dictionary.
    std::vector<sSlot> old = std::exchange(mSlots, {});
    // The old slots are destroyed on return, after the count is reset. Their storage goes too, so
    // the next insertion starts again at 16.
    mCount = 0;
    return true;
}
