#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "materials/shaders/IKRMaterialAttributeTable.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The material parser's table of declared attributes (see cIKRMaterialAttributeTable).
// The offset of record i of type t is the byte size of every type before t plus i times
// t's data size.
class cKRMaterialAttributeTable final : public cKRUnknownOf<cIKRMaterialAttributeTable> {
public:
    static constexpr uint32_t kCLSID = 0xaad7c8cf;

    static cIKRUnknown* Create() { return static_cast<cIKRMaterialAttributeTable*>(new cKRMaterialAttributeTable); }

    bool QueryInterface(uint32_t iid, void** out) override;
    void SetName(const char* name) override { mName = name != nullptr ? name : ""; }
    bool AddAttribute(const char* name, const cKRTypedValue& value) override;
    const char* GetName() override { return mName.empty() ? nullptr : mName.c_str(); }
    bool IsEmpty() override { return mTypes.empty(); }
    uint32_t GetTypeCount() override { return static_cast<uint32_t>(mTypes.size()); }
    uint32_t GetTypeAt(uint32_t index) override;
    uint32_t GetCountForType(uint32_t type) override;
    uint32_t GetByteSizeForType(uint32_t type) override;
    uint32_t GetTotalByteSize() override;
    sKRAttributeLocation FindAttribute(const char* name, uint32_t type) override;
    sKRAttributeLocation GetAttributeAt(uint32_t type, uint32_t index) override;
    bool GetDefaultValue(cKRTypedValue* value, uint32_t index) override;

private:
    ~cKRMaterialAttributeTable() override = default;

    struct sRecord {
        std::string name;
        uint32_t dataSize = 0;
        std::vector<uint32_t> value;  // a copy of the typed value, kind word first
    };
    using tRecords = std::vector<sRecord>;

    // Bytes of every type before type.
    uint32_t OffsetOfType(uint32_t type) const;
    sKRAttributeLocation LocationOf(uint32_t type, uint32_t index) const;

    std::string mName;
    std::map<uint32_t, tRecords> mTypes;
};
