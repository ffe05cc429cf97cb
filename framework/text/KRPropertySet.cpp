/*
 * Keeps typed values in sets keyed by 32-bit ids or by names. Both sets delegate to one sorted
 * entry vector, searched by bisection, with a single iteration cursor, so a set supports one walk
 * at a time. The name set appends each new name to a text pool and uses its offset there as the
 * numeric key; a hash table leads from name to offset. Pool, table and entry keys must change
 * together: removing a name drops its entry, shortens the pool, lowers the later keys and rebuilds
 * the table, in that order.
 */
#include "framework/text/KRPropertySet.h"

#include "platform/AsciiCase.h"

#include <algorithm>
#include <cstring>

namespace {

// The kinds a set stores as copies; every other value is kept as an owned clone.
bool IsStoredByCopy(uint32_t typeId) {
    return typeId == AnyString::kTypeId || typeId == AnySint32::kTypeId || typeId == AnyFloat32::kTypeId ||
           typeId == AnyBoolean::kTypeId || typeId == AnyUint32::kTypeId;
}

// The kinds whose copies an emptied set keeps for reuse, by their place in the spares; -1
// for any other. Strings are not kept: a string value shares its text object with the
// value it was copied from, and a spare would hold that object alive.
int SpareKind(uint32_t typeId) {
    switch (typeId) {
        case AnyUint32::kTypeId: return 0;
        case AnySint32::kTypeId: return 1;
        case AnyFloat32::kTypeId: return 2;
        case AnyBoolean::kTypeId: return 3;
        default: return -1;
    }
}

}  // namespace

// ---- shared entries ----------------------------------------------------------------------

std::vector<cKRPropertyEntries::sEntry>::iterator cKRPropertyEntries::LowerBound(uint32_t key) {
    return std::lower_bound(mEntries.begin(), mEntries.end(), key,
                            [](const sEntry& entry, uint32_t k) { return entry.key < k; });
}

bool cKRPropertyEntries::Set(uint32_t key, const AnyValue& value) {
    // A set read from its record gets its keys in ascending order: each new one goes last.
    auto at = mEntries.empty() || mEntries.back().key < key ? mEntries.end() : LowerBound(key);
    // An existing key keeps its value object and assigns into it, so this is the one path that can
    // answer false.
    if (at != mEntries.end() && at->key == key) return at->Value()->Assign(value);
    sEntry entry{key, nullptr, nullptr};
    if (IsStoredByCopy(value.GetTypeId())) {
        entry.stored = CopyOf(value);
    } else {
        entry.owned.reset(value.Clone());
        // The AnyAny points at the clone on the heap, so the pointer stays good when the vector
        // moves its entries; owned must live as long as stored.
        entry.stored = std::make_unique<AnyAny>(entry.owned.get());
    }
    // CopyOf touches only the spares, so the position found above still holds. For a key above all
    // others it is the end, which makes this a plain append.
    mEntries.insert(at, std::move(entry));
    return true;
}

// A spare was filed by Clear under the SpareKind of its own type, so the Assign below runs between
// values of equal type.
std::unique_ptr<AnyValue> cKRPropertyEntries::CopyOf(const AnyValue& value) {
    const int kind = SpareKind(value.GetTypeId());
    if (kind < 0 || mSpares[kind].empty()) return std::unique_ptr<AnyValue>(value.Clone());
    std::unique_ptr<AnyValue> copy = std::move(mSpares[kind].back());
    mSpares[kind].pop_back();
    copy->Assign(value);
    return copy;
}

bool cKRPropertyEntries::Remove(uint32_t key) {
    auto at = LowerBound(key);
    if (at == mEntries.end() || at->key != key) return false;
    const size_t index = size_t(at - mEntries.begin());
    mEntries.erase(at);
    // With keys 10, 20, 30 and First just called, mNext is 1; removing 10 lowers it to 0, where 20
    // now stands, so Next answers 20. Removing 30 (index 2) leaves it alone.
    if (index < mNext) --mNext;  // iteration goes on with the entry after the removed one
    return true;
}

// Entries with a clone are passed over because their stored value is only the AnyAny; both go with
// mEntries.clear(), as do strings. Number copies are moved out first and survive in mSpares.
void cKRPropertyEntries::Clear() {
    for (sEntry& entry : mEntries) {
        if (entry.owned) continue;
        const int kind = SpareKind(entry.stored->GetTypeId());
        if (kind >= 0) mSpares[kind].push_back(std::move(entry.stored));
    }
    mEntries.clear();
    mNext = 0;
}

AnyValue* cKRPropertyEntries::Get(uint32_t key) {
    auto at = LowerBound(key);
    return at != mEntries.end() && at->key == key ? at->Value() : nullptr;
}

// At the end neither the outputs nor the cursor change, so repeated calls keep answering false.
bool cKRPropertyEntries::Step(size_t at, uint32_t& key, AnyValue*& value) {
    if (at >= mEntries.size()) return false;
    mNext = at + 1;
    key = mEntries[at].key;
    value = mEntries[at].Value();
    return true;
}

bool cKRPropertyEntries::First(uint32_t& key, AnyValue*& value) { return Step(0, key, value); }

// mNext is 0 in a new or cleared set, so Next without a preceding First starts at the first entry.
bool cKRPropertyEntries::Next(uint32_t& key, AnyValue*& value) { return Step(mNext, key, value); }

// Subtracting one amount from the whole upper part keeps the order. For names "ab", "c", "d" at 0,
// 3, 5, removing "ab" takes 3 bytes and leaves keys 0 and 2. The entry of the removed name must be
// gone already, or two entries would share key 0.
void cKRPropertyEntries::LowerKeysAbove(uint32_t key, uint32_t amount) {
    for (sEntry& entry : mEntries)
        if (entry.key > key) entry.key -= amount;
}

// ---- id-keyed set ------------------------------------------------------------------------

cIKRUnknown* cKRPropertySetUint32::Create() { return new cKRPropertySetUint32; }

bool cKRPropertySetUint32::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRPropertySetUint32::kIID) return false;
    return KRAnswerInterface<cIKRPropertySetUint32>(this, out);
}

bool cKRPropertySetUint32::First(uint32_t* key, AnyValue** value) {
    return key && value && mEntries.First(*key, *value);
}

bool cKRPropertySetUint32::Next(uint32_t* key, AnyValue** value) { return key && value && mEntries.Next(*key, *value); }

bool cKRPropertySetUint32::GetPropertyValue(uint32_t key, AnyValue& value) {
    AnyValue* stored = mEntries.Get(key);
    return stored && value.Assign(*stored);
}

void cKRPropertySetUint32::CopyFrom(cIKRPropertySetUint32& other) {
    // Clearing first would destroy the very entries to be copied. The walk below also moves the
    // other set's cursor.
    if (&other == this) return;
    Clear();
    uint32_t key = 0;
    AnyValue* value = nullptr;
    for (bool more = other.First(&key, &value); more; more = other.Next(&key, &value)) SetProperty(key, *value);
}

// Id 0x2a gives "0x0000002a".
const char* cKRPropertySetUint32::KeyToString(uint32_t key, cKRString& out) {
    out.Sprintf("0x%08x", key);
    return out.CStr();
}

// ---- name-keyed set ----------------------------------------------------------------------

cIKRUnknown* cKRPropertySetString::Create() { return new cKRPropertySetString; }

bool cKRPropertySetString::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRPropertySet::kIID) return false;
    return KRAnswerInterface<cIKRPropertySet>(this, out);
}

// The view points into mPool, so it must not be used after the pool grows or shrinks.
std::string_view cKRPropertySetString::NameAt(uint32_t offset) const {
    const char* begin = mPool.data() + offset;
    return std::string_view(begin, std::strlen(begin));
}

// The folded words mixed in, eight bytes at a time; the size sets the start.
uint32_t cKRPropertySetString::FoldedHash(std::string_view name) {
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
    uint64_t h = 14695981039346656037ull ^ name.size();
    for (size_t at = 0; at < name.size(); at += sizeof(uint64_t)) {
        h = (h ^ platform::FoldAsciiWord(platform::LoadAsciiWord(name.data() + at, name.size() - at))) * kMultiplier;
        // Multiplying carries differences only towards higher bits; the shift brings them down
        // again, since the slot is taken from the low bits.
        h ^= h >> 29;
    }
    return uint32_t(h ^ (h >> 32));
}

// Probing wraps at the table's end: among 16 slots a hash ending in 0xf tries 15, then 0. The loop
// stops because the table is at most half full, so a free slot turns up.
bool cKRPropertySetString::FindName(std::string_view name, uint32_t& offset) const {
    if (mSlots.empty()) return false;
    const uint32_t hash = FoldedHash(name);
    const size_t mask = mSlots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const sSlot& slot = mSlots[at];
        if (slot.name == 0) return false;
        if (slot.hash == hash && slot.size == name.size() &&
            platform::EqualsNoCaseWords(mPool.data() + slot.name - 1, name.data(), name.size())) {
            offset = slot.name - 1;
            return true;
        }
    }
}

// Makes no check for duplicates: the name must not be in the table yet and a slot must be free.
void cKRPropertySetString::PlaceName(uint32_t offset) {
    const std::string_view name = NameAt(offset);
    const uint32_t hash = FoldedHash(name);
    const size_t mask = mSlots.size() - 1;
    size_t at = hash & mask;
    while (mSlots[at].name != 0) at = (at + 1) & mask;
    mSlots[at] = {offset + 1, uint32_t(name.size()), hash};
    ++mNameCount;
}

// Eight names fill half of the first 16 slots; for the ninth, (8 + 1) * 2 = 18 exceeds 16 and the
// table is rebuilt with 32. An empty table grows at the first name by the same test.
void cKRPropertySetString::IndexName(uint32_t offset) {
    constexpr size_t kFirstSlots = 16;
    // Growing enters every pooled name, this one (already pooled) among them.
    if ((size_t(mNameCount) + 1) * 2 > mSlots.size())
        Reindex(std::max(kFirstSlots, mSlots.size() * 2));
    else
        PlaceName(offset);
}

// The slot count must be a power of two, as look-ups mask the hash with the count less one. The
// walk steps from name to name by length plus zero byte.
void cKRPropertySetString::Reindex(size_t slots) {
    mSlots.assign(slots, sSlot{});
    mNameCount = 0;
    for (size_t offset = 0; offset < mPool.size(); offset += NameAt(uint32_t(offset)).size() + 1)
        PlaceName(uint32_t(offset));
}

// Names end at a zero byte in the pool, so a name holding one cannot be stored.
bool cKRPropertySetString::SetProperty(std::string_view name, const AnyValue& value) {
    if (name.find('\0') != std::string_view::npos) return false;
    uint32_t offset = 0;
    if (!FindName(name, offset)) {
        offset = uint32_t(mPool.size());
        mPool.append(name);
        mPool.push_back('\0');
        // Indexing reads the name back up to its zero byte, so both appends must come first.
        IndexName(offset);
    }
    return mEntries.Set(offset, value);
}

bool cKRPropertySetString::RemoveProperty(std::string_view name) {
    uint32_t offset = 0;
    // After Clear a name can be pooled without an entry; Remove then fails and the pool stays as
    // it is.
    if (!FindName(name, offset) || !mEntries.Remove(offset)) return false;
    const uint32_t removed = uint32_t(name.size()) + 1;
    mPool.erase(offset, removed);
    mEntries.LowerKeysAbove(offset, removed);
    // The names after it moved: every offset is entered again.
    Reindex(mSlots.size());
    return true;
}

// The pool keeps its names, so names set again enumerate in their first order.
void cKRPropertySetString::Clear() { mEntries.Clear(); }

// The value is written by the entries and the name only after success, so at the end both stay
// untouched.
bool cKRPropertySetString::First(cKRString* name, AnyValue** value) {
    uint32_t offset = 0;
    if (!name || !value || !mEntries.First(offset, *value)) return false;
    *name = NameAt(offset);
    return true;
}

bool cKRPropertySetString::Next(cKRString* name, AnyValue** value) {
    uint32_t offset = 0;
    if (!name || !value || !mEntries.Next(offset, *value)) return false;
    *name = NameAt(offset);
    return true;
}

// Finding the name is not enough: one left in the pool by Clear has no entry and gives null.
AnyValue* cKRPropertySetString::GetProperty(std::string_view name) {
    uint32_t offset = 0;
    return FindName(name, offset) ? mEntries.Get(offset) : nullptr;
}

bool cKRPropertySetString::GetPropertyValue(std::string_view name, AnyValue& value) {
    AnyValue* stored = GetProperty(name);
    return stored && value.Assign(*stored);
}

// Names already in this set's pool keep their old places, so after copying the order may differ
// from the other set's.
void cKRPropertySetString::CopyFrom(cIKRPropertySet& other) {
    if (&other == this) return;
    Clear();
    cKRString name;
    AnyValue* value = nullptr;
    for (bool more = other.First(&name, &value); more; more = other.Next(&name, &value))
        SetProperty(name.View(), *value);
}

const char* cKRPropertySetString::KeyToString(std::string_view name, cKRString& out) {
    out = name;
    return out.CStr();
}
