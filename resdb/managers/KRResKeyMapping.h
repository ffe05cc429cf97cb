#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRDBSegment;

// Maps one key to another (a resource-key group map, a package set's group
// translator). True when it recognised the key; out is written in any case.
class cIKRResKeyGroupMapper : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcdbf327c;
    virtual bool MapKey(const cKRResKey& in, cKRResKey& out) = 0;
};

// A segment's key-mapping control: the group and mode the resource manager gives it,
// the two translator chains and the per-type modes.
class cIKRResKeyMapper : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3b2271bb;
    // The owning segment, without a reference.
    virtual cIKRDBSegment* GetSegment() = 0;
    virtual uint32_t GetGroup() = 0;
    virtual void SetGroup(uint32_t group) = 0;
    virtual uint32_t GetMode() = 0;
    virtual void SetMode(uint32_t mode) = 0;
    virtual void AddFromStoredTranslator(cIKRResKeyGroupMapper* translator) = 0;
    virtual void AddToStoredTranslator(cIKRResKeyGroupMapper* translator) = 0;
    virtual bool ToStoredKey(const cKRResKey& in, cKRResKey& out) = 0;
    virtual bool FromStoredKey(const cKRResKey& in, cKRResKey& out) = 0;
    // -1 removes the type's entry; false when removing an absent entry.
    virtual bool SetTypeMode(uint32_t type, int32_t value) = 0;
    // The type's value, or -1 when none is set.
    virtual int32_t GetTypeMode(uint32_t type) = 0;
};

// The conversion pair a segment hands to its own storage code: program keys to the keys
// stored in the segment and back.
class cIKRResKeyConverter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xad095a01;
    virtual bool ToStoredKey(const cKRResKey& in, cKRResKey& out) = 0;
    virtual bool FromStoredKey(const cKRResKey& in, cKRResKey& out) = 0;
    virtual uint32_t GetGroupValue() = 0;
    virtual void SetGroupValue(uint32_t value) = 0;
};

// Helpers for storage code: convert through a converter when there is one, else copy.
inline cKRResKey KRToStoredKey(cIKRResKeyConverter* converter, const cKRResKey& key) {
    if (!converter) return key;
    cKRResKey out = key;
    converter->ToStoredKey(key, out);
    return out;
}
inline cKRResKey KRFromStoredKey(cIKRResKeyConverter* converter, const cKRResKey& key) {
    if (!converter) return key;
    cKRResKey out = key;
    converter->FromStoredKey(key, out);
    return out;
}
