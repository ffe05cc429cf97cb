#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"

#include <atomic>
#include <cstdint>
#include <vector>

class cIKRPersistResource;

// Numbered facts about the application that wrote a saved file, kept in a property-set
// resource that is saved to and loaded from the resource database.
class cINQAppInfo : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcdcbe0dd;

    // Name, file version and language of the running application.
    virtual void FillStandard() = 0;
    virtual void SetUint(uint32_t number, uint32_t value) = 0;
    virtual void SetString(uint32_t number, const cIKRString& value) = 0;
    // False when the entry is missing or holds another type.
    virtual bool GetUint(uint32_t number, uint32_t* value) = 0;
    virtual bool GetString(uint32_t number, cIKRString& value) = 0;
    // Appends the numbers of the entries, in the set's order.
    virtual void GetNumbers(std::vector<int32_t>* numbers) = 0;
    // "===== Save Game Info =====" and one "label = value" line per entry.
    virtual void Dump(cIKRString& text) = 0;
    // As the resource (kResourceType, group, instance) of the resource database.
    virtual bool Save(uint32_t group, uint32_t instance) = 0;
    virtual bool Load(uint32_t group, uint32_t instance) = 0;
};

// Entries are keyed by the decimal text of their number: 0 the application's name, 1 its
// version (both strings), 2 its language (a number).
class cNQAppInfo final : public cKRUnknownOfMT<cINQAppInfo> {
public:
    static constexpr uint32_t kCLSID = 0xcdcbe0e3;
    static constexpr uint32_t kResourceType = 0xebfee342;
    static constexpr uint32_t kName = 0;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kLanguage = 2;

    // Class factory: a new object with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    // Needs a set already (a setter or Load makes one), the framework and the application.
    void FillStandard() override;
    void SetUint(uint32_t number, uint32_t value) override;
    void SetString(uint32_t number, const cIKRString& value) override;
    bool GetUint(uint32_t number, uint32_t* value) override;
    bool GetString(uint32_t number, cIKRString& value) override;
    void GetNumbers(std::vector<int32_t>* numbers) override;
    void Dump(cIKRString& text) override;
    bool Save(uint32_t group, uint32_t instance) override;
    bool Load(uint32_t group, uint32_t instance) override;

private:
    ~cNQAppInfo() = default;
    // A new empty property-set resource when none is held.
    void EnsureSet();

    // The resource and the property set it answers (null until first needed).
    cKRAutoRef<cIKRPersistResource> mResource;
    cKRAutoRef<cIKRPropertySet> mSet;
};
