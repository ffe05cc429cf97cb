#pragma once
#include "animation/channels/IEventKey.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;

// The keys of an event key list and their persisted form (class header "cEventKeyList",
// the count, one embedded key each), shared by the list and the event channel.
class cEventKeyStore {
public:
    static constexpr uint32_t kListCLSID = 0x9b427bf9;
    static constexpr char kListClassName[] = "cEventKeyList";
    static constexpr uint32_t kListVersion = 1;

    cEventKeyStore() = default;
    cEventKeyStore(const cEventKeyStore&) = delete;
    cEventKeyStore& operator=(const cEventKeyStore&) = delete;
    ~cEventKeyStore() { Truncate(0); }

    cIEventKey* Get(uint32_t index) const { return index < mKeys.size() ? mKeys[index].Get() : nullptr; }
    uint32_t Count() const { return uint32_t(mKeys.size()); }
    // References the key.
    void InsertAt(cIEventKey* key, uint32_t index);
    void Remove(uint32_t index);
    void Truncate(uint32_t index);
    int32_t Find(cIEventKey* key, uint32_t start) const;

    // Reads the list record; every key read is handed to add (the list's or the channel's
    // AddEventKey). Nothing is added when the record is damaged.
    template <class Add>
    bool Read(cIKRPersistInputSerializer* serializer, Add add) {
        std::vector<cKRAutoRef<cIEventKey>> keys;
        if (!ReadKeys(serializer, keys)) return false;
        for (cKRAutoRef<cIEventKey>& key : keys) add(key.Get());
        return true;
    }
    bool Write(cIKRPersistOutputSerializer* serializer) const;

private:
    static bool ReadKeys(cIKRPersistInputSerializer* serializer, std::vector<cKRAutoRef<cIEventKey>>& keys);

    std::vector<cKRAutoRef<cIEventKey>> mKeys;
};

// The list operations over a store, for the list and the channel interfaces.
template <class Interface>
class cEventKeyListBase : public cKRUnknownOfMT<Interface> {
public:
    cIEventKey* GetEventKey(uint32_t index) override { return mStore.Get(index); }
    void AddEventKey(cIEventKey* key) override { AppendEventKey(key); }
    void RemoveEventKey(uint32_t index) override { mStore.Remove(index); }
    void TruncateEventKeys(uint32_t index) override { mStore.Truncate(index); }
    void ClearEventKeys() override { mStore.Truncate(0); }
    int32_t FindEventKey(cIEventKey* key, uint32_t start) override { return mStore.Find(key, start); }
    uint32_t GetEventKeyCount() override { return mStore.Count(); }

    void AppendEventKey(cIEventKey* key) { mStore.InsertAt(key, mStore.Count()); }
    void InsertEventKeyAt(cIEventKey* key, uint32_t index) { mStore.InsertAt(key, index); }

protected:
    ~cEventKeyListBase() override = default;

    cEventKeyStore mStore;
};
