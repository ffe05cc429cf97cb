#pragma once
#include "framework/com/KRAutoRef.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRPersistSegmentSet.h"

#include <cstdint>

// The records of one group in one package, handed out in memory with their 64-byte header
// (the table's name) split off. The package must stay open while the source is used.
class cKPPackageRecordSource final : public cKRPersistSegmentSet {
public:
    // The header length a record's body starts after (shorter records are all header).
    static constexpr uint32_t kHeaderBytes = 64;
    // The option bits SetGroup replaces, and those it always sets and clears.
    static constexpr uint32_t kGroupOptionMask = 0xf << 1;
    static constexpr uint32_t kSetOptions = 1u << 0 | 1u << 14;
    static constexpr uint32_t kClearedOptions = 1u << 15;

    cKPPackageRecordSource() = default;

    void SetPackage(cIKRDBSegment* package) { mPackage = package; }
    cIKRDBSegment* GetPackage() const { return mPackage.Get(); }
    // Stores the group; bits 1 to 4 of the option word become options & 0xF, bits 0 and 14
    // are set and bit 15 cleared.
    void SetGroup(uint32_t group, uint32_t options);
    uint32_t GetGroup() const { return mGroup; }

    // The record {type, group, instance & 0xFFFF, 0}.
    bool OpenRecord(uint32_t type, uint32_t instance, cIKRDBMemoryRecord** out) override;
    // Hands a record OpenRecord gave back to the package when it is the package's own.
    void CloseRecord(cIKRDBMemoryRecord* record);

private:
    cKRAutoRef<cIKRDBSegment> mPackage;
    uint32_t mGroup = 0;
};
