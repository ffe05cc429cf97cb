#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/types/KRResKey.h"
#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// The part skins a builder attached to its model, kept by part key so that assembling the
// same model again puts them back instead of loading the parts anew. At most kCapacity
// entries: storing a new key into a full cache first drops the entry used longest ago.
// Use is stamped from a counter (every store or touch takes the next value), so the
// order is exact however fast the calls come.
class cNQCharacterPartCache {
public:
    static constexpr size_t kCapacity = 11;

    // A shape the skin placed on a shape reference node.
    struct sBinding {
        cKRAutoRef<cIKRUnknown> holder;
        cKRAutoRef<cIKRUnknown> shape;
    };
    struct sEntry {
        cKRAutoRef<cICompositionTreeNode> model;
        cKRAutoRef<cISkinExtension> skin;
        std::vector<sBinding> bindings;
        uint64_t stamp = 0;
    };

    // The entry of key, or null.
    sEntry* Find(const cKRResKey& key);
    // The entry that holds skin, or null.
    sEntry* FindSkin(const cISkinExtension* skin);
    // Stores (or replaces) key's entry with a fresh stamp; bindings start empty.
    void Store(const cKRResKey& key, cICompositionTreeNode* model, cISkinExtension* skin);
    void Touch(sEntry& entry) { entry.stamp = ++mClock; }
    void Clear() { mEntries.clear(); }
    size_t GetCount() const { return mEntries.size(); }
    bool Contains(const cKRResKey& key) const { return mEntries.count(key) != 0; }

private:
    void EvictOldest();

    std::map<cKRResKey, sEntry> mEntries;
    uint64_t mClock = 0;
};
