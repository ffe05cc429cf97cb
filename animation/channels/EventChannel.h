#pragma once
#include "animation/channels/EventKeyListBase.h"
#include "animation/channels/IEventChannel.h"

#include <functional>

// The event keys of an animation, kept in time order, with an owner (not persisted).
class cEventChannel final : public cEventKeyListBase<cIEventChannel>, public cIKRPersistObject {
public:
    static constexpr uint32_t kCLSID = 0xbb426c5d;
    static constexpr char kClassName[] = "cEventChannel";
    static constexpr uint32_t kVersion = 1;

    cEventChannel() = default;
    // A new empty channel (count 0), answered through its channel interface.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cEventKeyListBase::AddRef(); }
    uint32_t Release() override { return cEventKeyListBase::Release(); }
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    // The owner's identity; null without owner.
    cIKRPersistObject* GetIdentity() override { return mOwner ? mOwner->GetIdentity() : nullptr; }

    // Placed before the first key whose time is later than the key's.
    void AddEventKey(cIEventKey* key) override;
    cIEventKeyList* GetKeyList() override { return this; }
    void SetOwner(cIKRPersistObject* owner) override { mOwner = owner; }
    cIKRPersistObject* GetOwner() override { return mOwner; }
    int32_t FindFirstKeyAfter(float time, uint32_t start) override;
    int32_t FindFirstKeyAtOrAfter(float time, uint32_t start) override;
    int32_t FindKeyById(int32_t id, uint32_t start, bool backward) override;
    int32_t FindKeyByParameter(int32_t id, const char* key, const char* text, uint32_t start, bool backward) override;
    int32_t FindKeyByIntParameter(int32_t id, const char* key, int32_t value, uint32_t start, bool backward) override;

private:
    ~cEventChannel() override = default;

    // The first index from start (forward) or from min(start, n - 1) (backward) whose key
    // matches; -1 when none.
    int32_t FindKeyWhere(uint32_t start, bool backward, const std::function<bool(cIEventKey*)>& match);

    cIKRPersistObject* mOwner = nullptr;
};
