#pragma once
#include "animation/choreo/ChoreoEntry.h"

#include <cstdint>
#include <vector>

class cIAnimResource;

// The four choreography entries, each made by class id. A controller class that is not
// registered makes its entry bind nothing (the creation's failure is logged).

// Kind 2: a player node with an animation gets a bone controller when the animation has
// bone targets, an attribute-blend controller for targets of kind 10 and an attribute
// controller for the other targets.
class cChoreoEntryChannels final : public cChoreoEntryT<cIChoreoEntryChannels> {
public:
    static constexpr uint32_t kCLSID = 0xa9de6c9c;
    static cIKRUnknown* Create();
    int32_t GetKind() override { return kChannels; }

private:
    bool BindNode(cIAnimNode* node) override;
};

// Kind 4: a player node with an animation, or a time node with a path, gets an event
// controller.
class cChoreoEntryEvents final : public cChoreoEntryT<cIChoreoEntryEvents> {
public:
    static constexpr uint32_t kCLSID = 0xc8ebf859;
    static cIKRUnknown* Create();
    int32_t GetKind() override { return kEvents; }

private:
    bool BindNode(cIAnimNode* node) override;
};

// Kind 3: look requests share one look-at controller; a player node gets a head IK
// controller per bone target with IK chains. Controllers no longer in use leave with
// their outlets at the next update.
class cChoreoEntryLookAt final : public cChoreoEntryT<cIChoreoEntryLookAt> {
public:
    static constexpr uint32_t kCLSID = 0x68ece76a;
    static cIKRUnknown* Create();
    int32_t GetKind() override { return kLookAt; }
    void Update(int32_t time) override;
    bool Bind(cIAnimNode* node, bool enable) override;
    void Refresh() override;

private:
    bool BindNode(cIAnimNode* node) override;
    bool BindLookRequest(cIAnimNode* node);
    void UnbindLookRequest(cIAnimNode* node);
    // Removes the controllers no one uses, taking their outlets off the queue.
    void Cleanup();
};

// Kind 1: a time node with a path gets a locomotion controller. Keeps the clip selector
// and the items the locomotion planning reads.
class cChoreoLocoRequest final : public cChoreoEntryT<cIChoreoLocoRequest> {
public:
    static constexpr uint32_t kCLSID = 0x7c152dc7;
    static cIKRUnknown* Create();
    int32_t GetKind() override { return kLocomotion; }
    void SetTarget(cIKRUnknown* target) override { mTarget = target; }
    void AddItem(cIKRUnknown* item) override;
    void RemoveItem(uint32_t index) override;
    cIKRUnknown* GetTarget() override { return mTarget.Get(); }
    cIKRUnknown* GetItem(uint32_t index) override;
    cIKRUnknown* FindItemByKey(uint32_t key) override;
    int32_t FindItem(cIKRUnknown* item) override;
    uint32_t GetItemCount() override { return uint32_t(mItems.size()); }

private:
    ~cChoreoLocoRequest() override;
    bool BindNode(cIAnimNode* node) override;

    cKRAutoRef<cIKRUnknown> mTarget;
    std::vector<cKRAutoRef<cIKRUnknown>> mItems;
};

// Whether a node is a time node with a path. Time nodes answer their path through the
// time node's interface; a node without it has none.
bool ChoreoNodeHasPath(cIAnimNode* node);
