#pragma once
#include "animation/resources/IAnimResource.h"

#include <cstdint>

// The packed read-only animation: one byte blob holding targets, channels with packed
// keys, IK chains, event keys and names.
class cIAnimResourceConst : public cIAnimResource {
public:
    static constexpr uint32_t kIID = 0x7b007917;
    static constexpr uint32_t kSizeStatisticCount = 19;

    // Frees a blob read from a record (the object is then empty); a compiled blob stays.
    virtual void ReleaseData() = 0;
    // The blob's bytes as a write lays them out; 0 without a blob or for formats before 6.
    // (The scene-graph resource's GetStoredSize is the size of the stored record.)
    virtual uint32_t GetBlobStoredSize() const = 0;
    // Byte counts by section for memory reports; all 0 without a format-6 blob.
    virtual void GetSizeStatistics(uint32_t (&counters)[kSizeStatisticCount]) const = 0;
};
