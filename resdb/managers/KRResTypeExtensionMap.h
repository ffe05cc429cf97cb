#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <atomic>
#include <cstdint>
#include <map>

// Which file extensions hold which resource types: an ordered multimap from type to
// extension (without its dot). Among pairs of one type, the first added comes first.
class cIKRResTypeExtensionMap : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa56c8cfd;

    // Placed after the pairs of the same type; true.
    virtual bool Add(uint32_t type, const cIKRString& extension) = 0;
    // The type of the first pair, in map order, whose extension equals name without case
    // (a leading "." of name ignored); else a name of exactly 8 characters read as a
    // hexadecimal type. False when neither gives a type.
    virtual bool TypeOfExtension(const cIKRString& name, uint32_t& type) = 0;
    // The first extension of the type; false when it has none.
    virtual bool ExtensionOfType(uint32_t type, cIKRString& extension) = 0;
    virtual void Clear() = 0;
    // Clear, then every pair of other in its order.
    virtual void CopyFrom(cIKRResTypeExtensionMap* other) = 0;
    // Calls back for every pair in map order.
    virtual void ForEach(void (*callback)(uint32_t type, const cKRString& extension, void* user), void* user) = 0;
};

class cKRResTypeExtensionMap final : public cKRUnknownOfMT<cIKRResTypeExtensionMap> {
public:
    cKRResTypeExtensionMap() = default;
    cKRResTypeExtensionMap(const cKRResTypeExtensionMap&) = delete;
    cKRResTypeExtensionMap& operator=(const cKRResTypeExtensionMap&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Add(uint32_t type, const cIKRString& extension) override;
    bool TypeOfExtension(const cIKRString& name, uint32_t& type) override;
    bool ExtensionOfType(uint32_t type, cIKRString& extension) override;
    void Clear() override { mPairs.clear(); }
    void CopyFrom(cIKRResTypeExtensionMap* other) override;
    void ForEach(void (*callback)(uint32_t type, const cKRString& extension, void* user), void* user) override;

    bool IsEmpty() const { return mPairs.empty(); }

private:
    ~cKRResTypeExtensionMap() override = default;
    std::multimap<uint32_t, cKRString> mPairs;
};
