#pragma once
#include "framework/com/KRTypedValue.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Where an attribute's value lies in the material's packed attribute block.
struct sKRAttributeLocation {
    const char* name = nullptr;  // the record's text; null when not found
    int32_t index = 0;           // within its type
    int32_t dataSize = 0;
    int32_t offset = 0;          // bytes from the block's start
};

// The attributes a material definition declares: named typed values with defaults, laid
// out as one block ordered by type id, then by name (any case).
class cIKRMaterialAttributeTable : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0ace5c2b;

    virtual void SetName(const char* name) = 0;
    // Keeps a copy of the value under the name; duplicates are not refused (the parser
    // looks first). False for a null name or a value of an unknown kind.
    virtual bool AddAttribute(const char* name, const cKRTypedValue& value) = 0;
    // Null when no name was given.
    virtual const char* GetName() = 0;
    virtual bool IsEmpty() = 0;
    virtual uint32_t GetTypeCount() = 0;
    // The type id index steps from the first (ascending); 0 beyond the count.
    virtual uint32_t GetTypeAt(uint32_t index) = 0;
    virtual uint32_t GetCountForType(uint32_t type) = 0;
    virtual uint32_t GetByteSizeForType(uint32_t type) = 0;
    virtual uint32_t GetTotalByteSize() = 0;
    // The first record of the name (any case) in the type; all zero when absent.
    virtual sKRAttributeLocation FindAttribute(const char* name, uint32_t type) = 0;
    // All zero for an absent type or index.
    virtual sKRAttributeLocation GetAttributeAt(uint32_t type, uint32_t index) = 0;
    // Assigns the default of record index of the value's own type; false, the value left
    // alone, when there is no such record.
    virtual bool GetDefaultValue(cKRTypedValue* value, uint32_t index) = 0;

protected:
    ~cIKRMaterialAttributeTable() override = default;
};
