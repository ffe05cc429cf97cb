#pragma once
#include "framework/com/KRResKeyFilter.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>

// The kinds of resource-key filter the system builds. All but the first-occurrence kind
// look only at a key's type and group words, and none allocates while deciding except
// the first-occurrence kind when it accepts a key.

// Keys of one type, whatever their group and instance.
class cKRResKeyFilterType : public cKRResKeyFilter {
public:
    explicit cKRResKeyFilterType(uint32_t type) : mType(type) {}
    bool IsAccepted(const cKRResKey* key) override { return key->mType == mType; }

private:
    uint32_t mType;
};

// Keys whose type is in a set filled by the creator before first use; empty accepts nothing.
class cKRResKeyFilterTypeSet : public cKRResKeyFilter {
public:
    // Adds the type; an id already present is not added twice.
    void AddType(uint32_t type) { mTypes.insert(type); }
    bool IsAccepted(const cKRResKey* key) override { return mTypes.count(key->mType) != 0; }

private:
    std::set<uint32_t> mTypes;
};

// Keys of one group, whatever their type.
class cKRResKeyFilterGroup : public cKRResKeyFilter {
public:
    explicit cKRResKeyFilterGroup(uint32_t group) : mGroup(group) {}
    bool IsAccepted(const cKRResKey* key) override { return key->mGroup == mGroup; }

private:
    uint32_t mGroup;
};

// Keys of one type in one group.
class cKRResKeyFilterTypeGroup : public cKRResKeyFilter {
public:
    cKRResKeyFilterTypeGroup(uint32_t type, uint32_t group) : mType(type), mGroup(group) {}
    bool IsAccepted(const cKRResKey* key) override { return key->mType == mType && key->mGroup == mGroup; }

private:
    uint32_t mType;
    uint32_t mGroup;
};

// Keys whose type is one of a fixed list of constants.
class cKRResKeyFilterFixedTypes : public cKRResKeyFilter {
public:
    bool IsAccepted(const cKRResKey* key) override;

protected:
    cKRResKeyFilterFixedTypes(const uint32_t* types, size_t count) : mTypes(types), mCount(count) {}

private:
    const uint32_t* mTypes;
    size_t mCount;
};

// The object types of the game's package sets: the own filter of their object cache.
class cKRResKeyFilterObjectTypes : public cKRResKeyFilterFixedTypes {
public:
    static constexpr uint32_t kTypes[] = {0x4F424A44, 0x4C697E5A, 0x5B12BF90, 0xEBCF3E27};
    cKRResKeyFilterObjectTypes() : cKRResKeyFilterFixedTypes(kTypes, std::size(kTypes)) {}
};

// String sets: the own filter of the string-set cache.
class cKRResKeyFilterStringSetType : public cKRResKeyFilterFixedTypes {
public:
    static constexpr uint32_t kTypes[] = {0x53545223};
    cKRResKeyFilterStringSetType() : cKRResKeyFilterFixedTypes(kTypes, std::size(kTypes)) {}
};

// Behaviour resources: the own filter of the third cache of the package sets.
class cKRResKeyFilterBehaviorTypes : public cKRResKeyFilterFixedTypes {
public:
    static constexpr uint32_t kTypes[] = {0x42434F4E, 0x42484156, 0x54544142};
    cKRResKeyFilterBehaviorTypes() : cKRResKeyFilterFixedTypes(kTypes, std::size(kTypes)) {}
};

// The five resource types of the pattern and material catalogs.
class cKRResKeyFilterCatalogTypes : public cKRResKeyFilterFixedTypes {
public:
    static constexpr uint32_t kTypes[] = {0x6D619378, 0x2CB230B8, 0x4DCADB7E, 0xACA8EA06, 0xCCA8E925};
    cKRResKeyFilterCatalogTypes() : cKRResKeyFilterFixedTypes(kTypes, std::size(kTypes)) {}
};

// The nine resource types of the part catalogs.
class cKRResKeyFilterCatalogPartTypes : public cKRResKeyFilterFixedTypes {
public:
    static constexpr uint32_t kTypes[] = {0x0C1FE246, 0x0C93E3DE, 0x2C1FD8A1, 0x4C158081, 0x6C93B566,
                                          0x8C1580B5, 0x8C93BF6C, 0x8C93E35C, 0xEBCF3E27};
    cKRResKeyFilterCatalogPartTypes() : cKRResKeyFilterFixedTypes(kTypes, std::size(kTypes)) {}
};

// The one object type the catalogs list.
class cKRResKeyFilterCatalogObjectType : public cKRResKeyFilterFixedTypes {
public:
    static constexpr uint32_t kTypes[] = {0x4C697E5A};
    cKRResKeyFilterCatalogObjectType() : cKRResKeyFilterFixedTypes(kTypes, std::size(kTypes)) {}
};

// The character builder's one type.
class cKRResKeyFilterCharacterType : public cKRResKeyFilterFixedTypes {
public:
    static constexpr uint32_t kTypes[] = {0x6C4F359D};
    cKRResKeyFilterCharacterType() : cKRResKeyFilterFixedTypes(kTypes, std::size(kTypes)) {}
};

// Accepts each matching key once: a key already accepted is refused afterwards, so one
// filter passed to the listings of several segments in turn yields every matching key
// from the first segment asked that holds it. Matching is by type, by group or by both,
// as the creator sets it; with neither set every key is refused. The accepted set only
// grows; listings build a new filter each time.
class cKRResKeyFilterFirstOccurrence : public cKRResKeyFilter {
public:
    void MatchType(uint32_t type) {
        mType = type;
        mMatchType = true;
    }
    void MatchGroup(uint32_t group) {
        mGroup = group;
        mMatchGroup = true;
    }
    bool IsAccepted(const cKRResKey* key) override;

private:
    std::set<cKRResKey, cKRResKeyLess> mAccepted;
    uint32_t mType = 0;
    uint32_t mGroup = 0;
    bool mMatchType = false;
    bool mMatchGroup = false;
};
