#pragma once
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

class cIEventKey;

// An ordered list of referenced event keys. Indices outside the list are ignored.
class cIEventKeyList : public cIKRSerializable {
public:
    static constexpr uint32_t kIID = 0xbb427bfe;

    // Not referenced; null outside the list.
    virtual cIEventKey* GetEventKey(uint32_t index) = 0;
    // References the key; a list appends it, a channel places it by time. Null is ignored.
    virtual void AddEventKey(cIEventKey* key) = 0;
    virtual void RemoveEventKey(uint32_t index) = 0;
    // Removes the keys from index to the end.
    virtual void TruncateEventKeys(uint32_t index) = 0;
    virtual void ClearEventKeys() = 0;
    // The index of that key object at or after start; -1 when absent.
    virtual int32_t FindEventKey(cIEventKey* key, uint32_t start) = 0;
    virtual uint32_t GetEventKeyCount() = 0;
};
