#pragma once
#include "resdb/managers/KRResKeyMapping.h"

#include <map>
#include <vector>

// The state behind a segment's cIKRResKeyMapper: the two translator chains, the
// identity flag and the per-type modes. A segment owns one and forwards to it.
class cKRResKeyTranslatorChain {
public:
    cKRResKeyTranslatorChain() = default;
    ~cKRResKeyTranslatorChain();
    cKRResKeyTranslatorChain(const cKRResKeyTranslatorChain&) = delete;
    cKRResKeyTranslatorChain& operator=(const cKRResKeyTranslatorChain&) = delete;

    // Each added translator is referenced until Clear.
    void AddFromStored(cIKRResKeyGroupMapper* translator);
    void AddToStored(cIKRResKeyGroupMapper* translator);
    bool ToStored(const cKRResKey& in, cKRResKey& out) const { return Translate(mToStored, in, out); }
    bool FromStored(const cKRResKey& in, cKRResKey& out) const { return Translate(mFromStored, in, out); }
    // Releases every translator of both chains.
    void Clear();

    void SetIdentity(bool identity) { mIdentity = identity; }
    bool IsIdentity() const { return mIdentity; }

    bool SetTypeMode(uint32_t type, int32_t value);
    int32_t GetTypeMode(uint32_t type) const;

private:
    // Asks the most recently added translator first; the first that recognises the key wins.
    bool Translate(const std::vector<cIKRResKeyGroupMapper*>& chain, const cKRResKey& in,
                   cKRResKey& out) const;

    std::vector<cIKRResKeyGroupMapper*> mFromStored;
    std::vector<cIKRResKeyGroupMapper*> mToStored;
    std::map<uint32_t, int32_t> mTypeModes;
    bool mIdentity = false;
};
