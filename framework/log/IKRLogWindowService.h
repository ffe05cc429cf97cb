#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRLogReporter;

// Makes log reporters that show their records in a window of their own. The log commands
// look it up; a program without such windows registers none.
class cIKRLogWindowService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xeb6b6192;
    static constexpr uint32_t kServiceID = 0x0b6b619a;

    // A new window reporter titled with the name, with a reference for the caller.
    virtual bool CreateReporter(const char* name, cIKRLogReporter** out) = 0;
};
