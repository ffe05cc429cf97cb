#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

// The listeners collected for one send: the first few in place, any number beyond that on
// the heap, so an ordinary send allocates nothing and a crowded type never overflows.
template <class T>
class cKRCollectedListeners {
public:
    void Add(T* listener) {
        if (mCount < kInPlace)
            mInPlace[mCount] = listener;
        else
            mOverflow.push_back(listener);
        ++mCount;
    }
    size_t Count() const { return mCount; }
    T* At(size_t index) const { return index < kInPlace ? mInPlace[index] : mOverflow[index - kInPlace]; }

private:
    static constexpr size_t kInPlace = 16;
    T* mInPlace[kInPlace];
    std::vector<T*> mOverflow;
    size_t mCount = 0;
};

// The listeners of both message servers, by message type, each holding one reference.
// Every call is made under the owning server's listener lock. A change asked for while a
// send is collecting listeners on the same thread is queued and applied afterwards.
template <class T>
class cKRListenerRegistry {
public:
    // Whether a queued removal keeps its listener referenced until it is applied. The
    // first server's targets are promised no reference beyond their registration, so a
    // listener that was never added is never touched by a reference count there.
    explicit cKRListenerRegistry(bool queuedRemovalHoldsReference)
        : mQueuedRemovalHoldsReference(queuedRemovalHoldsReference) {}
    cKRListenerRegistry(const cKRListenerRegistry&) = delete;
    cKRListenerRegistry& operator=(const cKRListenerRegistry&) = delete;

    // Releases every listener; one listener's failure does not stop the others.
    ~cKRListenerRegistry() {
        for (auto& [type, list] : mListeners)
            for (T* listener : list) {
                try {
                    listener->Release();
                } catch (...) {
                }
            }
        for (Change& change : mQueued)
            if (change.add || mQueuedRemovalHoldsReference) change.listener->Release();
    }

    void Add(T* listener, uint32_t type) { Ask(true, listener, type); }
    void Remove(T* listener, uint32_t type) { Ask(false, listener, type); }

    // Applies queued changes, then references the listeners of the given types (in that
    // order) into collected.
    void Collect(std::initializer_list<uint32_t> types, cKRCollectedListeners<T>& collected) {
        ApplyQueued();
        ++mBusy;
        for (uint32_t type : types) {
            auto found = mListeners.find(type);
            if (found == mListeners.end()) continue;
            for (T* listener : found->second) {
                listener->AddRef();
                collected.Add(listener);
            }
        }
        --mBusy;
    }

private:
    struct Change {
        bool add;
        T* listener;
        uint32_t type;
    };

    void Ask(bool add, T* listener, uint32_t type) {
        if (!listener) return;
        if (mBusy != 0) {
            if (add || mQueuedRemovalHoldsReference) listener->AddRef();
            mQueued.push_back({add, listener, type});
            return;
        }
        Apply(add, listener, type);
        ApplyQueued();
    }

    void ApplyQueued() {
        if (mApplying) return;
        mApplying = true;
        while (mBusy == 0 && !mQueued.empty()) {
            Change change = mQueued.front();
            mQueued.erase(mQueued.begin());
            Apply(change.add, change.listener, change.type);
            if (change.add || mQueuedRemovalHoldsReference) change.listener->Release();
        }
        mApplying = false;
    }

    void Apply(bool add, T* listener, uint32_t type) {
        if (add) {
            std::vector<T*>& list = mListeners[type];
            if (std::find(list.begin(), list.end(), listener) != list.end()) return;
            listener->AddRef();
            list.push_back(listener);
            return;
        }
        auto found = mListeners.find(type);
        if (found == mListeners.end()) return;
        std::vector<T*>& list = found->second;
        auto at = std::find(list.begin(), list.end(), listener);
        if (at == list.end()) return;
        list.erase(at);
        if (list.empty()) mListeners.erase(found);
        listener->Release();
    }

    const bool mQueuedRemovalHoldsReference;
    int32_t mBusy = 0;
    bool mApplying = false;
    std::vector<Change> mQueued;
    std::unordered_map<uint32_t, std::vector<T*>> mListeners;
};
