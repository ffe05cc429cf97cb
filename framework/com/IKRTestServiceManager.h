#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>

// The framework's test services, by name: services a build carries to test itself while
// the program runs, started and stopped by name and asked for their result. The window
// inspector's test window drives them through this service.
class cIKRTestServiceManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x696a3b10;
    static constexpr uint32_t kServiceID = 0x696a3b11;
    static constexpr int32_t kResultPass = 1;
    static constexpr int32_t kResultFail = 0;

    // The names one by one: ResetNames, then NextName until it answers false.
    virtual void ResetNames() = 0;
    virtual bool NextName(cKRString* out) = 0;
    virtual bool IsRunning(const char* name) = 0;
    // kResultPass, kResultFail, or any other value while the result is unknown.
    virtual int32_t GetResult(const char* name) = 0;
    virtual bool Start(const char* name) = 0;
    virtual bool Stop(const char* name) = 0;
    virtual bool RunAll() = 0;
};
