#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Gives each of at most 32 names (compared without case) an index 0 to 31, so that nodes
// keep sets of them as 32-bit masks. Index 0 is "Practical".
class cIKRNameIndexRegistry : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xc9737f2c;

    // The name's index, registering it when new; 0 when a new name does not fit.
    virtual uint32_t RegisterName(const char* name) = 0;
    // The same, but false (index untouched) when a new name does not fit, so that a caller
    // can tell a full registry from "Practical".
    virtual bool TryRegisterName(const char* name, uint32_t* index) = 0;
    virtual uint32_t GetNameCount() = 0;
    // The name as first registered; null beyond the count or for an empty name.
    virtual const char* GetName(uint32_t index) = 0;
};

class cKRNameIndexRegistry final : public cKRUnknownOfMT<cIKRNameIndexRegistry> {
public:
    static constexpr uint32_t kCLSID = 0x4973819d;
    static constexpr uint32_t kMaxNames = 32;
    static constexpr char kFirstName[] = "Practical";

    cKRNameIndexRegistry();
    static cIKRUnknown* Create();

    // Answers 1 and its interface.
    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t RegisterName(const char* name) override;
    bool TryRegisterName(const char* name, uint32_t* index) override;
    uint32_t GetNameCount() override { return uint32_t(mNames.size()); }
    const char* GetName(uint32_t index) override;

private:
    ~cKRNameIndexRegistry() override = default;

    struct sLessNoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    std::vector<std::string> mNames;
    std::map<std::string, uint32_t, sLessNoCase> mIndices;
};
