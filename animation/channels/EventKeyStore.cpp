#include "animation/channels/EventKey.h"
#include "animation/channels/EventKeyListBase.h"

#include "animation/channels/ChannelRecordReads.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <algorithm>

namespace {

// Each entry holds at least its class-id word.
constexpr uint32_t kLeastEntryBytes = 4;
constexpr uint32_t kEventKeyClasses[] = {cEventKey::kCLSID};

}  // namespace

void cEventKeyStore::InsertAt(cIEventKey* key, uint32_t index) {
    if (!key) return;
    key->AddRef();
    mKeys.insert(mKeys.begin() + std::min<size_t>(index, mKeys.size()), key);
}

void cEventKeyStore::Remove(uint32_t index) {
    if (index >= mKeys.size()) return;
    cIEventKey* key = mKeys[index];
    mKeys.erase(mKeys.begin() + index);
    key->Release();
}

void cEventKeyStore::Truncate(uint32_t index) {
    while (mKeys.size() > index) {
        cIEventKey* key = mKeys.back();
        mKeys.pop_back();
        key->Release();
    }
}

int32_t cEventKeyStore::Find(cIEventKey* key, uint32_t start) const {
    for (size_t i = start; i < mKeys.size(); ++i)
        if (mKeys[i] == key) return int32_t(i);
    return -1;
}

bool cEventKeyStore::ReadKeys(cIKRPersistInputSerializer* serializer, std::vector<cIEventKey*>& keys) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header)) return false;
    const uint32_t count = serializer->ReadUint32();
    if (!CheckAnimRecordCount(serializer, "cEventKeyList key count", count, kLeastEntryBytes)) return false;
    keys.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        cIEventKey* key = nullptr;
        if (!ReadAnimEmbeddedObject(serializer, "cEventKeyList key", kEventKeyClasses, cIEventKey::kIID,
                                    reinterpret_cast<void**>(&key)))
            return false;
        if (key) keys.push_back(key);
    }
    return true;
}

bool cEventKeyStore::Write(cIKRPersistOutputSerializer* serializer) const {
    const cKRSerialClassInfo header{kListClassName, kListCLSID, kListVersion};
    if (!serializer->WriteClassHeader(header) || !serializer->WriteUint32(uint32_t(mKeys.size()))) return false;
    for (cIEventKey* key : mKeys)
        if (!serializer->WriteEmbeddedObject(key)) return false;
    return true;
}
