#pragma once
#include "animation/controllers/AnimControllerBase.h"
#include "animation/controllers/IAnimBoneController.h"

#include <cstdint>

class cIAnimResource;
class cIAnimTarget;
class cIAnimPlayerNode;
class cIChannelData;
class cIChoreoQueue;
class cIExtension;
class cISharedChannel;
class cITransformNode;

// What BindChannel binds: one shared channel of a target and how its value is placed.
struct sBoneChannelBinding {
    // The character's own node (the queue's owner).
    cITransformNode* referenceNode = nullptr;
    cIChoreoQueue* queue = nullptr;
    cIAnimNode* host = nullptr;
    cIAnimPlayerNode* player = nullptr;
    cIAnimResource* animation = nullptr;
    cIAnimTarget* target = nullptr;
    cISharedChannel* channel = nullptr;
    cISharedChannel* secondRotation = nullptr;
    cISharedChannel* weight = nullptr;
    cISharedChannel* fade = nullptr;
    bool mirrored = false;
    bool ik = false;
    // The node whose space the value is given in, with its "bone_data".
    cITransformNode* spaceNode = nullptr;
    cIExtension* spaceBoneData = nullptr;
    bool selfReference = false;
    bool targetNodeSpace = false;
};

// Makes a playing animation move a skeleton: on set-up it walks the bone targets of its
// host's animation and binds every rotation and position channel of a bone (plain and IK
// chain channels) to a new channel on that bone's uber outlet (found or created on the
// bone). Per tick it only advances its host; the queue applies the outlets.
class cAnimBoneController : public cAnimControllerBase, public cIAnimBoneController {
public:
    static constexpr uint32_t kCLSID = 0x3c154630;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimControllerBase::AddRef(); }
    uint32_t Release() override { return cAnimControllerBase::Release(); }

    void Update(int32_t time) override;
    void SetUp() override;

    // Binds one shared channel (never null) to its bone.
    virtual void BindChannel(const sBoneChannelBinding& binding);

protected:
    cAnimBoneController();
    ~cAnimBoneController() override;

private:
    struct sBindState;
    void BindPlainChannels(sBoneChannelBinding binding, cIAnimTarget* target);
    void BindChains(sBoneChannelBinding binding, cIAnimTarget* target);
    // One pass of BindChannel over one bone.
    void BindOnBone(sBindState& state, const sBoneChannelBinding& binding);

    cKRAutoRef<cIChannelData> mRotationScratch;
    cKRAutoRef<cIChannelData> mPositionScratch;
};
