/*
 * Owns reference-counted translators in two ordered chains and runs a key through one chain at a
 * time. Both directions share Translate and differ only in the vector they pass, and the identity
 * flag overrides both. Type modes are a separate table that translation does not consult.
 */
#include "resdb/managers/KRResKeyTranslatorChain.h"

cKRResKeyTranslatorChain::~cKRResKeyTranslatorChain() { Clear(); }

void cKRResKeyTranslatorChain::AddFromStored(cIKRResKeyGroupMapper* translator) {
    if (!translator) return;
    translator->AddRef();
    mFromStored.push_back(translator);
}

void cKRResKeyTranslatorChain::AddToStored(cIKRResKeyGroupMapper* translator) {
    if (!translator) return;
    translator->AddRef();
    mToStored.push_back(translator);
}

void cKRResKeyTranslatorChain::Clear() {
    // Swap out first: a translator's release may call back into the segment.
    std::vector<cIKRResKeyGroupMapper*> from, to;
    from.swap(mFromStored);
    to.swap(mToStored);
    for (auto* t : from) t->Release();
    for (auto* t : to) t->Release();
}

bool cKRResKeyTranslatorChain::Translate(const std::vector<cIKRResKeyGroupMapper*>& chain,
                                         const cKRResKey& in, cKRResKey& out) const {
    // Copied first, so identity yields the key unchanged and an empty chain still fills out while
    // answering false.
    out = in;
    if (mIdentity) return true;
    if (chain.empty()) return false;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->MapKey(in, out)) return true;
    }
    return false;
}

bool cKRResKeyTranslatorChain::SetTypeMode(uint32_t type, int32_t value) {
    // -1 is GetTypeMode's answer for an absent type, so it is never stored: setting it erases.
    if (value == -1) return mTypeModes.erase(type) != 0;
    mTypeModes[type] = value;
    return true;
}

int32_t cKRResKeyTranslatorChain::GetTypeMode(uint32_t type) const {
    auto it = mTypeModes.find(type);
    return it == mTypeModes.end() ? -1 : it->second;
}
