#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRMessageTarget2;

// The level-of-detail policy (made by the materials code by the class id below): whether
// shapes choose their level, the override level they use, and the table from a size
// measure to a level, read from "LOD" command files.
class cIKRLODManager : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0x2c674b2c;
    static constexpr uint32_t kIID = 0x2c674b25;

    // The face that hears the "useLODs" and "lodOverride" properties (no reference).
    virtual cIKRMessageTarget2* GetPropertyListener() = 0;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // Queues the command file and parses every queued file again; the table is sorted.
    virtual void LoadConfig(const char* path) = 0;
    // Parses again when the queued files changed.
    virtual void ReloadPendingConfig() = 0;
    // The level of the first threshold not below the larger measure (truncated), the
    // last level past every threshold; 0 for an empty table.
    virtual int32_t GetLODLevel(float a, float b) = 0;
    // Selection is on and the table is not empty.
    virtual bool IsLODTableActive() = 0;
    // -1 when none.
    virtual int32_t GetOverrideLevel() = 0;
    // Every shape of every registered scene chooses its level again.
    virtual void RefreshShapeLODs() = 0;
};
