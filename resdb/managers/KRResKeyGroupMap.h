#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <unordered_map>

// A table that rewrites the group of resource keys, for example when the records of one
// package are copied into another under another group.
class cIKRResKeyGroupMap : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0dbf32ca;

    // The mapper interface of the same object, without a reference.
    virtual cIKRResKeyGroupMapper* GetMapper() = 0;
    // Maps group from to group to (replacing an earlier mapping of from).
    virtual void SetMapping(uint32_t from, uint32_t to) = 0;
    // The group of keys whose group has no mapping; 0 leaves such keys alone.
    virtual void SetDefaultGroup(uint32_t group) = 0;
};

// The group map component. MapKey copies type and both instance words and replaces the
// group by its mapping, else by the default group; false when neither applies (the group
// then stays).
class cKRResKeyGroupMap final : public cKRUnknownOfMT<cIKRResKeyGroupMap, cIKRResKeyGroupMapper> {
public:
    static constexpr uint32_t kCLSID = 0xedbf32a7;
    // The table grows with its mappings: a package's translators hold one mapping each,
    // and a start makes three of them for every package it registers.
    cKRResKeyGroupMap() = default;
    cKRResKeyGroupMap(const cKRResKeyGroupMap&) = delete;
    cKRResKeyGroupMap& operator=(const cKRResKeyGroupMap&) = delete;
    // Class factory: a new map, count 0.
    static cIKRUnknown* Create();

    // Answers 1 and cIKRResKeyGroupMap with the map, cIKRResKeyGroupMapper with the mapper.
    bool QueryInterface(uint32_t iid, void** out) override;

    cIKRResKeyGroupMapper* GetMapper() override { return this; }
    void SetMapping(uint32_t from, uint32_t to) override;
    void SetDefaultGroup(uint32_t group) override { mDefaultGroup = group; }
    bool MapKey(const cKRResKey& in, cKRResKey& out) override;

private:
    ~cKRResKeyGroupMap() override = default;

    // The first group mapped is held here, the others in the table: most maps hold one
    // mapping, and a table costs two allocations for it.
    struct sMapping {
        uint32_t from = 0;
        uint32_t to = 0;
    };
    std::optional<sMapping> mFirst;
    std::unordered_map<uint32_t, uint32_t> mTable;
    uint32_t mDefaultGroup = 0;
};
