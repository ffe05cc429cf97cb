#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The hash under which dictionaries file a name: the same for names that differ only in
// ASCII case. The markup reader hashes each word once and asks every dictionary of its
// stack with that hash.
uint64_t KRMarkupNameHash(std::string_view name);

// Binds names to values for the markup reader; names compare without ASCII case and are
// bound at most once.
class cIKRMarkupDictionary : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1a2bdebb;

    // Binds the name to a new unsigned 32-bit value; false when the name is bound already.
    virtual bool SetNumber(const char* name, uint32_t number) = 0;
    // Binds the name to the variant (referenced); false when the name is bound already.
    virtual bool SetValue(const char* name, cIKRVariant* value) = 0;
    // False when the name is not bound.
    virtual bool Remove(const char* name) = 0;
    // The bound variant, referenced for the caller; false when the name is not bound.
    virtual bool Find(const char* name, cIKRVariant** out) = 0;
    virtual bool Clear() = 0;
    // The bound variant without a reference (the dictionary keeps it while the name stays
    // bound), or null; hash is KRMarkupNameHash(name).
    virtual cIKRVariant* Lookup(std::string_view name, uint64_t hash) = 0;
};

class cKRMarkupDictionary final : public cKRUnknownOf<cIKRMarkupDictionary> {
public:
    static constexpr uint32_t kCLSID = 0xba2e7954;
    static cIKRUnknown* Create();

    cKRMarkupDictionary() = default;
    cKRMarkupDictionary(const cKRMarkupDictionary&) = delete;
    cKRMarkupDictionary& operator=(const cKRMarkupDictionary&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool SetNumber(const char* name, uint32_t number) override;
    bool SetValue(const char* name, cIKRVariant* value) override;
    bool Remove(const char* name) override;
    bool Find(const char* name, cIKRVariant** out) override;
    bool Clear() override;
    cIKRVariant* Lookup(std::string_view name, uint64_t hash) override;
    // How many names are bound.
    uint32_t Count() const { return mCount; }

private:
    // Open addressing with linear probing; a slot without a value is free. Every word of a
    // script is looked up in several dictionaries, most of them missing it: a miss costs a
    // probe or two with the hash the reader made once. The bound names are the program's
    // own; outside words are only looked up.
    struct sSlot {
        uint64_t hash = 0;
        cKRString name;
        cKRAutoRef<cIKRVariant> value;
    };
    ~cKRMarkupDictionary() override = default;
    // The slot holding the name, else the free slot where the probe ended (null when there
    // are no slots).
    sSlot* Probe(std::string_view name, uint64_t hash);
    void Grow();

    std::vector<sSlot> mSlots;  // empty or a power of two long, at most half full
    uint32_t mCount = 0;
};
