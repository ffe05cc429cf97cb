#pragma once
// A group mapper for tests: keys of one group map to another, all others are refused
// (and copied unchanged). Counts its references so tests can see them let go.
#include "framework/types/KRResKey.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <cstdint>

class cTestGroupMapper final : public cIKRResKeyGroupMapper {
public:
    cTestGroupMapper(uint32_t from, uint32_t to) : mFrom(from), mTo(to) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override { return --mCount; }
    bool MapKey(const cKRResKey& in, cKRResKey& out) override {
        out = in;
        if (in.mGroup != mFrom) return false;
        out.mGroup = mTo;
        return true;
    }
    uint32_t mCount = 0;

private:
    uint32_t mFrom, mTo;
};
