#pragma once
#include "framework/com/KRCOMDirector.h"

#include <cstdint>
#include <span>

// One class of the animation module: its class id, its name, the interface it is used
// through, and its factory.
struct sAnimClassRow {
    uint32_t classId;
    const char* name;
    uint32_t mainIID;
    tKRClassFactory factory;
};

// The animation module's 62 classes in registration order (the prediction service
// first, the anim manager last).
std::span<const sAnimClassRow> AnimClassTable();

// The class ids of the table that records may name (each has a factory).
std::span<const uint32_t> AnimPersistableClasses();
