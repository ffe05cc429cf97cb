#pragma once
#include "framework/types/KRResKey.h"
#include "resdb/packagesets/NQSpecRequest.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

// A list of spec requests in the loader's order, with an index by key: asking whether
// a key is listed, or finding its only entry, is a lookup instead of a walk, so that
// thousands of queued requests do not cost a walk of the list each. A key may be listed
// more than once (a request made again while its first result is being served); its
// entries are then found by walking. The key of a listed entry must not change.
class cNQSpecRequestList {
public:
    using tEntries = std::list<cNQSpecRequest>;
    using iterator = tEntries::iterator;

    iterator begin() { return mEntries.begin(); }
    iterator end() { return mEntries.end(); }
    bool empty() const { return mEntries.empty(); }
    size_t size() const { return mEntries.size(); }
    cNQSpecRequest& front() { return mEntries.front(); }

    // How many entries the key has.
    uint32_t Count(const cKRResKey& key) const;
    bool Contains(const cKRResKey& key) const { return Count(key) != 0; }
    // The first entry for key in list order, or end().
    iterator Find(const cKRResKey& key);

    // Inserts before position; answers the new entry.
    iterator Insert(iterator position, cNQSpecRequest request);
    void PushBack(cNQSpecRequest request) { Insert(mEntries.end(), std::move(request)); }
    // Removes the entry; answers the one after it.
    iterator Erase(iterator position);
    // Moves the first entry out (the list must not be empty).
    cNQSpecRequest TakeFront();
    void Clear();

    // Removes every entry for which remove(entry) is true, in list order.
    template <class tRemove>
    void RemoveIf(tRemove remove) {
        for (auto it = mEntries.begin(); it != mEntries.end();) it = remove(*it) ? Erase(it) : std::next(it);
    }

private:
    struct cSlot {
        uint32_t count = 0;
        // The entry while it is the key's only one.
        iterator only;
    };

    std::list<cNQSpecRequest> mEntries;
    // An ordered map: keys come from records, so no crafted set of keys can make it slow.
    std::map<cKRResKey, cSlot, cKRResKeyLess> mIndex;
};
