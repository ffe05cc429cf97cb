#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

class cIEventKeyList;

// A registered component with a single operation that reads the event ids of a list.
class cIAnimEmptyComponent : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3b4265f2;

    // Reads the event id of every key from start to the end and changes nothing: the last
    // id read, or the key count when no key lies at or after start. Only keys and start
    // are used.
    virtual int32_t ReadEventIds(void* unused1, void* unused2, void* unused3, void* unused4, void* unused5,
                                 void* unused6, cIEventKeyList* keys, uint32_t start, void* unused9) = 0;
};

class cAnimEmptyComponent final : public cKRUnknownOfMT<cIAnimEmptyComponent> {
public:
    static constexpr uint32_t kCLSID = 0xdb4265ec;

    cAnimEmptyComponent() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    int32_t ReadEventIds(void*, void*, void*, void*, void*, void*, cIEventKeyList* keys, uint32_t start,
                         void*) override;

private:
    ~cAnimEmptyComponent() override = default;

};
