#pragma once
#include "animation/channels/IChannelOwner.h"
#include "animation/ik/IAnimController.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

class cIEventKey;
class cIEventKeyList;

// The base of every procedural animation controller: its owner entry and host (neither
// counted), the channels it feeds (each told the controller as its owner), the event keys
// it publishes and the sub-controllers it keeps in use. Derived controllers answer their
// own interfaces first, then these; Update and SetUp are theirs.
class cAnimControllerBase : public cKRUnknownOfMT<cIAnimController>, public cIChannelOwner {
public:
    bool QueryInterface(uint32_t iid, void** out) override;

    void ShiftTimes(int32_t) override {}
    void SetHost(cIAnimNode* host) override { mHost = host; }
    void SetUseCount(int32_t count) override { mUseCount = count; }
    void SetOwnerEntry(cIChoreoEntry* entry) override { mOwnerEntry = entry; }
    cIChannel* GetChannel(uint32_t index) override;
    void AddChannel(cIChannel* channel) override;
    void InsertChannel(cIChannel* channel) override;
    void RemoveChannel(uint32_t index) override;
    void Flush(bool final) override;
    cIAnimNode* GetHost() override { return mHost; }
    cIChoreoEntry* GetOwnerEntry() override { return mOwnerEntry; }
    int32_t GetUseCount() override { return mHost ? 1 : mUseCount; }
    int32_t FindChannel(cIChannel* channel) override;
    uint32_t GetChannelCount() override { return uint32_t(mChannels.size()); }
    int32_t GetControllerKind() override { return 0; }

    // The event keys the controller publishes (each forwards to its list).
    virtual void AddEventKey(cIEventKey* key);
    virtual void RemoveEventKey(uint32_t index);
    virtual void TruncateEventKeys(uint32_t index);
    virtual void ClearEventKeys();
    // The list itself, without a reference.
    virtual cIEventKeyList* GetEventKeyList();
    virtual cIEventKey* GetEventKey(uint32_t index);
    virtual int32_t FindEventKey(cIEventKey* key, uint32_t start);
    virtual uint32_t GetEventKeyCount();

    // What its channels read (cIChannelOwner): the host, the look-at request's weight
    // without host, the head IK solves, the heading offset of an animation and the host
    // queue's root reference.
    cIAnimNode* GetChannelHost() override { return GetHost(); }
    float GetHostlessWeight() override;
    cIChannelAngleSolver* GetAngleSolver() override;
    float GetHeadingOffsetOf(cIKRPersistObject* identity) override;
    const cKRRigidTransform* GetRootLocalReference() override;

    // Takes another controller into use: kept counted and its use count raised by one; a
    // flush lets it go and flushes it when this was its last user.
    void AddSubController(cIAnimController* controller);
    uint32_t GetSubControllerCount() const { return uint32_t(mSubControllers.size()); }

protected:
    cAnimControllerBase();
    virtual ~cAnimControllerBase();

private:
    // Takes channel 0 off its outlet; a final flush also detaches an outlet left empty.
    void DisconnectFirstChannel(bool final);

    cIChoreoEntry* mOwnerEntry = nullptr;
    cIAnimNode* mHost = nullptr;
    std::vector<cKRAutoRef<cIChannel>> mChannels;
    cKRAutoRef<cIEventKeyList> mEventKeys;
    std::vector<cKRAutoRef<cIAnimController>> mSubControllers;
    int32_t mUseCount = 0;
};
