#pragma once
#include "animation/nodes/IChoreoEntry.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

// What the four choreography entries share, over the entry's own interface: the queue
// (not counted), the time of the last update, the controllers in ascending controller
// kind and the snapshot that keeps an update's walk valid when controllers are added
// during it. A concrete entry binds nodes of its kind in BindNode.
template <class tInterface>
class cChoreoEntryT : public cKRUnknownOfMT<tInterface> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;

    void Update(int32_t time) override;
    void OffsetTime(int32_t delta) override;
    void SetQueue(cIChoreoQueue* queue) override { mQueue = queue; }
    cIAnimController* FindControllerByHost(cIAnimNode* node) override;
    cIAnimController* GetController(uint32_t index) override;
    bool AddController(cIAnimController* controller, cIAnimNode* host) override;
    void RemoveController(uint32_t index) override;
    void RemoveAllControllers() override;
    bool Bind(cIAnimNode* node, bool enable) override;
    cIChoreoQueue* GetQueue() override { return mQueue; }
    int32_t GetTime() override { return mTime; }
    bool FindControllerByInterface(uint32_t iid, void** out, uint32_t firstIndex) override;
    int32_t FindController(cIAnimController* controller) override;
    int32_t GetControllerCount() override { return int32_t(mControllers.size()); }

protected:
    cChoreoEntryT();
    virtual ~cChoreoEntryT();

    // Binding with enable set: creates the node's controllers; false when none.
    virtual bool BindNode(cIAnimNode* node) = 0;
    // Removes every controller hosted by the node.
    void UnbindNode(cIAnimNode* node);
    // Creates a controller of the class and adds it for the host; false (with the reason
    // logged) when the class cannot be created.
    bool CreateController(uint32_t classId, cIAnimNode* host);

private:
    cIChoreoQueue* mQueue = nullptr;
    int32_t mTime;
    std::vector<cKRAutoRef<cIAnimController>> mControllers;
    std::vector<cKRAutoRef<cIAnimController>> mSnapshot;
};

extern template class cChoreoEntryT<cIChoreoEntryChannels>;
extern template class cChoreoEntryT<cIChoreoEntryEvents>;
extern template class cChoreoEntryT<cIChoreoEntryLookAt>;
extern template class cChoreoEntryT<cIChoreoLocoRequest>;
