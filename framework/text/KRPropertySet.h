#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Property sets: reference-counted maps from keys to typed values (AnyValue). The four
// scalar kinds and strings are stored as copies; any other value is stored as a clone
// the set owns, reached through an AnyAny. Entries iterate in ascending key order.

// Keyed by 32-bit ids.
class cIKRPropertySetUint32 : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xebb10cdd;

    // A new entry with a copy of the value, or the stored value assigns from it (false,
    // old value kept, when the types differ).
    virtual bool SetProperty(uint32_t key, const AnyValue& value) = 0;
    // Destroys the entry's value; false when absent.
    virtual bool RemoveProperty(uint32_t key) = 0;
    virtual void Clear() = 0;
    // The first entry / the one after the cursor; false for null arguments or at the end.
    virtual bool First(uint32_t* key, AnyValue** value) = 0;
    virtual bool Next(uint32_t* key, AnyValue** value) = 0;
    // The stored value itself (valid until the entry changes), or null.
    virtual AnyValue* GetProperty(uint32_t key) = 0;
    // The caller's value assigns from the stored one; false when absent or of another type.
    virtual bool GetPropertyValue(uint32_t key, AnyValue& value) = 0;
    virtual bool HasProperty(uint32_t key) = 0;
    virtual uint32_t Count() = 0;
    // Clear, then every entry of the other set in its order.
    virtual void CopyFrom(cIKRPropertySetUint32& other) = 0;
    // "0x%08x" of the key into out; answers out's text.
    virtual const char* KeyToString(uint32_t key, cKRString& out) = 0;
};

// The service id of the application-wide property set, for code below the application
// that reads its tuning values by name (each with a default for when it is absent).
inline constexpr uint32_t kKRApplicationPropertiesServiceID = 0x0ac1887e;

// Keyed by names (byte strings, found without regard to ASCII case; a name keeps the
// spelling it was first set with); iteration follows the order in which names first
// entered the set's name pool, which only RemoveProperty shrinks (Clear keeps it).
class cIKRPropertySet : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4bb0d269;

    virtual bool SetProperty(std::string_view name, const AnyValue& value) = 0;
    virtual bool RemoveProperty(std::string_view name) = 0;
    virtual void Clear() = 0;
    virtual bool First(cKRString* name, AnyValue** value) = 0;
    virtual bool Next(cKRString* name, AnyValue** value) = 0;
    virtual AnyValue* GetProperty(std::string_view name) = 0;
    virtual bool GetPropertyValue(std::string_view name, AnyValue& value) = 0;
    virtual bool HasProperty(std::string_view name) = 0;
    virtual uint32_t Count() = 0;
    virtual void CopyFrom(cIKRPropertySet& other) = 0;
    virtual const char* KeyToString(std::string_view name, cKRString& out) = 0;
};

// The entries both kinds share: sorted by key, at most one per key.
class cKRPropertyEntries {
public:
    bool Set(uint32_t key, const AnyValue& value);
    bool Remove(uint32_t key);
    void Clear();
    AnyValue* Get(uint32_t key);
    uint32_t Count() const { return uint32_t(mEntries.size()); }
    // Moves the cursor to the first entry / the next one; false at the end.
    bool First(uint32_t& key, AnyValue*& value);
    bool Next(uint32_t& key, AnyValue*& value);
    // Lowers every key above the given one by the amount (names removed from the pool).
    void LowerKeysAbove(uint32_t key, uint32_t amount);

private:
    struct sEntry {
        uint32_t key;
        std::unique_ptr<AnyValue> stored;  // a copy, or an AnyAny pointing at owned
        std::unique_ptr<AnyValue> owned;   // the clone behind an AnyAny
        AnyValue* Value() const { return owned ? owned.get() : stored.get(); }
    };

    // The first entry whose key is not below the key (unsigned).
    std::vector<sEntry>::iterator LowerBound(uint32_t key);
    // A copy of a value of a kind stored by copy: a spare of its kind assigned from it, or
    // a clone when none is left.
    std::unique_ptr<AnyValue> CopyOf(const AnyValue& value);
    // Answers the entry at the index and makes it the cursor.
    bool Step(size_t at, uint32_t& key, AnyValue*& value);

    std::vector<sEntry> mEntries;
    size_t mNext = 0;  // the entry Next answers (one past the cursor)
    // The number copies Clear let go, by kind (see CopyOf), for the entries set next: a set
    // emptied and filled again, record after record, costs no allocation per number.
    static constexpr size_t kSpareKinds = 4;
    std::vector<std::unique_ptr<AnyValue>> mSpares[kSpareKinds];
};

class cKRPropertySetUint32 final : public cKRUnknownOfMT<cIKRPropertySetUint32> {
public:
    cKRPropertySetUint32() = default;
    cKRPropertySetUint32(const cKRPropertySetUint32&) = delete;
    cKRPropertySetUint32& operator=(const cKRPropertySetUint32&) = delete;
    // A new empty set with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool SetProperty(uint32_t key, const AnyValue& value) override { return mEntries.Set(key, value); }
    bool RemoveProperty(uint32_t key) override { return mEntries.Remove(key); }
    void Clear() override { mEntries.Clear(); }
    bool First(uint32_t* key, AnyValue** value) override;
    bool Next(uint32_t* key, AnyValue** value) override;
    AnyValue* GetProperty(uint32_t key) override { return mEntries.Get(key); }
    bool GetPropertyValue(uint32_t key, AnyValue& value) override;
    bool HasProperty(uint32_t key) override { return mEntries.Get(key) != nullptr; }
    uint32_t Count() override { return mEntries.Count(); }
    void CopyFrom(cIKRPropertySetUint32& other) override;
    const char* KeyToString(uint32_t key, cKRString& out) override;

private:
    ~cKRPropertySetUint32() override = default;
    cKRPropertyEntries mEntries;
};

class cKRPropertySetString final : public cKRUnknownOfMT<cIKRPropertySet> {
public:
    cKRPropertySetString() = default;
    cKRPropertySetString(const cKRPropertySetString&) = delete;
    cKRPropertySetString& operator=(const cKRPropertySetString&) = delete;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool SetProperty(std::string_view name, const AnyValue& value) override;
    bool RemoveProperty(std::string_view name) override;
    void Clear() override;
    bool First(cKRString* name, AnyValue** value) override;
    bool Next(cKRString* name, AnyValue** value) override;
    AnyValue* GetProperty(std::string_view name) override;
    bool GetPropertyValue(std::string_view name, AnyValue& value) override;
    bool HasProperty(std::string_view name) override { return GetProperty(name) != nullptr; }
    uint32_t Count() override { return mEntries.Count(); }
    void CopyFrom(cIKRPropertySet& other) override;
    const char* KeyToString(std::string_view name, cKRString& out) override;

private:
    ~cKRPropertySetString() override = default;
    struct sSlot {
        uint32_t name = 0;  // the pooled name's offset + 1 (0: an empty slot)
        uint32_t size = 0;  // its length
        uint32_t hash = 0;  // its FoldedHash, which a look-up compares before the bytes
    };

    // Names hash without regard to ASCII case.
    static uint32_t FoldedHash(std::string_view name);

    // The name's offset in the pool; false when absent.
    bool FindName(std::string_view name, uint32_t& offset) const;
    // The name at a pool offset (up to its zero byte).
    std::string_view NameAt(uint32_t offset) const;
    // Enters the pooled name at offset in the index, growing it to stay at most half full.
    void IndexName(uint32_t offset);
    // Puts the pooled name at offset in the first free slot from its hash on.
    void PlaceName(uint32_t offset);
    // Rebuilds the index over every pooled name with slots slots (more than the names).
    void Reindex(size_t slots);

    cKRPropertyEntries mEntries;
    std::string mPool;  // every name followed by a zero byte, in order of first use
    // Each pooled name, placed by its hash and found by probing the next slots, so a
    // lookup does not walk the pool and a new name costs no allocation of its own. The
    // slot count is a power of two.
    std::vector<sSlot> mSlots;
    uint32_t mNameCount = 0;
};
