/*
 * Gives the event keys of a packed animation the interface of an event channel, for reading and
 * searching only. The channel keeps no keys or count of its own: it asks the views for them on
 * each call. Edits return without effect, so an index found earlier keeps naming the same key for
 * the life of the views.
 */
#pragma once
#include "animation/channels/IEventChannel.h"
#include "animation/packed/PackedViewBase.h"
#include "framework/com/KRUnknownOwned.h"

#include <cstdint>
#include <functional>

// The event channel of a packed animation, over the 16 bytes at header offset 12: its
// keys are the blob's event key records. Editing does nothing; its list is none.
class cEventChannelConstProxy final : public cKRUnknownOwned<cIEventChannel>, private cPackedViewBase {
public:
    static constexpr uint32_t kCLSID = 0xbb426c5e;
    static constexpr char kClassName[] = "cEventChannelConstProxy";
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kHeaderAt = 12;

    // Runs while the views are still being built, before their event keys exist, so nothing may be
    // asked of them here.
    explicit cEventChannelConstProxy(cAnimBlobViews* views) : cPackedViewBase(views, kHeaderAt) {}

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Read(cIKRPersistInputSerializer*) override { return true; }
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer*) override { return true; }

    cIEventKey* GetEventKey(uint32_t index) override;
    // The key is neither kept nor released.
    void AddEventKey(cIEventKey*) override {}
    void RemoveEventKey(uint32_t) override {}
    void TruncateEventKeys(uint32_t) override {}
    void ClearEventKeys() override {}
    int32_t FindEventKey(cIEventKey* key, uint32_t start) override;
    uint32_t GetEventKeyCount() override;
    // Null even when there are keys: callers reach them through GetEventKeyCount and GetEventKey.
    cIEventKeyList* GetKeyList() override { return nullptr; }
    void SetOwner(cIKRPersistObject*) override {}
    cIKRPersistObject* GetOwner() override { return ViewOwner(); }
    // A result equal to the key count means that no key from start on qualifies.
    int32_t FindFirstKeyAfter(float time, uint32_t start) override;
    int32_t FindFirstKeyAtOrAfter(float time, uint32_t start) override;
    int32_t FindKeyById(int32_t id, uint32_t start, bool backward) override;
    int32_t FindKeyByParameter(int32_t id, const char* key, const char* text, uint32_t start, bool backward) override;
    int32_t FindKeyByIntParameter(int32_t id, const char* key, int32_t value, uint32_t start, bool backward) override;
    // The owning resource, no reference added.
    cIKRPersistObject* GetIdentity();

private:
    // Offers keys to match from start upwards, or from start down to 0 when backward is set, and
    // answers the index of the first one accepted.
    int32_t FindKeyWhere(uint32_t start, bool backward, const std::function<bool(cIEventKey*)>& match);
};
