/*
 * Stores referenced event keys and reads and writes them as a list record. Reading collects the
 * keys in a separate vector first, and the store's Read template hands them on only when the whole
 * record was good. Ordering is left to the callers, since InsertAt puts a key wherever it is told.
 */
#include "animation/channels/EventKey.h"
#include "animation/channels/EventKeyListBase.h"

#include "animation/channels/ChannelRecordReads.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <algorithm>

namespace {

// Each entry holds at least its class-id word.
constexpr uint32_t kLeastEntryBytes = 4;
// The one class accepted as an embedded key when reading.
constexpr uint32_t kEventKeyClasses[] = {cEventKey::kCLSID};

}  // namespace

void cEventKeyStore::InsertAt(cIEventKey* key, uint32_t index) {
    if (!key) return;
    // An index past the end is clamped: with 3 keys, index 10 appends at 3.
    mKeys.emplace(mKeys.begin() + std::min<size_t>(index, mKeys.size()), key);
}

// Each key is released only after it has left the list, so a key whose release reaches
// back into the list finds it whole.
void cEventKeyStore::Remove(uint32_t index) {
    if (index >= mKeys.size()) return;
    const cKRAutoRef<cIEventKey> key = std::move(mKeys[index]);
    mKeys.erase(mKeys.begin() + index);
}

void cEventKeyStore::Truncate(uint32_t index) {
    // Keys leave from the back, and the size is tested again after each release.
    while (mKeys.size() > index) {
        const cKRAutoRef<cIEventKey> key = std::move(mKeys.back());
        mKeys.pop_back();
    }
}

int32_t cEventKeyStore::Find(cIEventKey* key, uint32_t start) const {
    for (size_t i = start; i < mKeys.size(); ++i)
        if (mKeys[i].Get() == key) return int32_t(i);
    return -1;
}

bool cEventKeyStore::ReadKeys(cIKRPersistInputSerializer* serializer, std::vector<cKRAutoRef<cIEventKey>>& keys) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header)) return false;
    const uint32_t count = serializer->ReadUint32();
    // The count is checked before reserve, so a damaged one does not ask for a huge allocation. At
    // 4 bytes per entry, 1000 keys need at least 4000 bytes.
    if (!CheckAnimRecordCount(serializer, "cEventKeyList key count", count, kLeastEntryBytes)) return false;
    keys.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        cKRAutoRef<cIEventKey> key;
        if (!ReadAnimEmbeddedObject(serializer, "cEventKeyList key", kEventKeyClasses, cIEventKey::kIID,
                                    key.ReceiveVoid()))
            return false;
        // An entry that reads as null is skipped, so the list can be shorter than count.
        if (key) keys.push_back(std::move(key));
    }
    return true;
}

bool cEventKeyStore::Write(cIKRPersistOutputSerializer* serializer) const {
    const cKRSerialClassInfo header{kListClassName, kListCLSID, kListVersion};
    if (!serializer->WriteClassHeader(header) || !serializer->WriteUint32(uint32_t(mKeys.size()))) return false;
    for (const cKRAutoRef<cIEventKey>& key : mKeys)
        if (!serializer->WriteEmbeddedObject(key)) return false;
    return true;
}
