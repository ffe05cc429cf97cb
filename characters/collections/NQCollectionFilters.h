#pragma once
#include "characters/collections/INQCollection.h"
#include "characters/collections/INQCollectionManager.h"
#include "framework/com/KRResKeyFilter.h"
#include "framework/com/KRUnknownOwned.h"

#include <cstdint>

// Accepts the collections whose kind shares a bit with the mask. It is made on the stack
// by the call that uses it, which owns it: a callee that takes and drops a reference
// leaves it alive.
class cNQKindMaskFilter final : public cKRUnknownOwned<cINQItemFilter> {
public:
    explicit cNQKindMaskFilter(uint32_t mask) : mMask(mask) {}
    cNQKindMaskFilter(const cNQKindMaskFilter&) = delete;
    cNQKindMaskFilter& operator=(const cNQKindMaskFilter&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        if (iid != cIKRUnknown::kIID && iid != cINQItemFilter::kIID) {
            *out = nullptr;
            return false;
        }
        *out = static_cast<cINQItemFilter*>(this);
        AddRef();
        return true;
    }
    bool Accept(cIKRPersistResource* item) override {
        cKRAutoRef<cINQCollection> collection;
        return KRQueryInterface(item, collection.Receive()) && (collection->GetKind() & mMask) != 0;
    }

private:
    uint32_t mMask;
};

// Lists the collection records of a segment.
class cNQCollectionKeyFilter final : public cKRResKeyFilter {
public:
    bool IsAccepted(const cKRResKey* key) override { return key && key->mType == kType; }
    static constexpr uint32_t kType = 0x6c4f359d;
};
