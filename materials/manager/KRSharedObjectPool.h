#pragma once
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// A pool of shareable render objects: equal objects (same hash, IsEqual) are kept once, so
// materials that build identical shaders or controllers share one instance. The pool holds
// no references: a pooled object leaves it through Unshare when it goes away.
class cKRSharedObjectPool {
public:
    // The pooled object equal to object, or object itself entered and marked shared; out
    // receives its interface iid with a reference. False when that one does not answer iid.
    bool Share(cIKRShareableRenderObject* object, uint32_t iid, void** out);
    // Removes the object when the pool's member equal to it is this very object.
    void Unshare(cIKRShareableRenderObject* object);
    size_t GetCount() const { return mMembers.size(); }
    // Forgets every member (they stay marked shared: their release finds nothing to remove).
    void Clear() { mMembers.clear(); }
    // The members, in no fixed order.
    std::vector<cIKRShareableRenderObject*> Members() const;

private:
    cIKRShareableRenderObject* FindEqual(cIKRShareableRenderObject* object) const;

    std::unordered_multimap<uint32_t, cIKRShareableRenderObject*> mMembers;
};
