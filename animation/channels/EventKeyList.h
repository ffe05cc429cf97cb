#pragma once
#include "animation/channels/EventKeyListBase.h"
#include "animation/channels/IEventKeyList.h"

// A plain list of event keys in the order added.
class cEventKeyList final : public cEventKeyListBase<cIEventKeyList> {
public:
    static constexpr uint32_t kCLSID = cEventKeyStore::kListCLSID;

    cEventKeyList() = default;
    // A new empty list (count 0), answered through its list interface.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override { return mStore.Write(serializer); }

private:
    ~cEventKeyList() override = default;
};
