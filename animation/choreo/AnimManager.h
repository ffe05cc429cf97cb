#pragma once
#include "animation/controllers/IAnimManager.h"
#include "animation/time/IAnimClock.h"
#include "framework/com/KRAutoRef.h"
#include "scenegraph/extensions/Extension.h"

#include <cstdint>
#include <vector>

// The "anim_manager" extension: one clock, the queues it drives and their two update
// lists. It listens to its clock so that a wrap shifts every queue's times. Nothing of it
// is persisted but its header and the extension part.
class cAnimManager final : public cExtension, public cIAnimManager, public cIAnimClockListener {
public:
    static constexpr uint32_t kCLSID = 0x5afeef66;
    static constexpr char kClassName[] = "cAnimManager";
    static constexpr uint32_t kVersion = 2;
    static constexpr char kName[] = "anim_manager";
    static constexpr int32_t kLists = 2;

    cAnimManager() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cExtension::AddRef(); }
    uint32_t Release() override { return cExtension::Release(); }
    bool IsSupportedInterface(uint32_t iid) override;
    // A new manager without clock or queues.
    cIExtension* Clone() override;
    const char* GetTypeName() override { return kName; }
    void GetName(cKRString& out) override;

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    void SetClock(cIAnimClock* clock) override;
    void Detach() override;
    void Update(bool updateOutlets, bool finishNodes) override;
    void OffsetTime(int32_t offset) override;
    cIChoreoQueue* GetQueue(int32_t index) override;
    bool AddQueue(cIChoreoQueue* queue) override;
    void RemoveQueue(cIChoreoQueue* queue) override;
    cIChoreoQueue* GetUpdateItem(int32_t index, int32_t list) override;
    void Activate(cIChoreoQueue* queue, int32_t list) override;
    void Deactivate(cIChoreoQueue* queue, int32_t list) override;
    void ProcessRemovals() override;
    cISceneNode* GetSceneNode() override;
    cIAnimClock* GetClock() override { return mClock.Get(); }
    int32_t FindQueue(cIChoreoQueue* queue) override;
    uint32_t GetQueueCount() override { return uint32_t(mQueues.size()); }
    int32_t FindUpdateItem(cIChoreoQueue* queue, int32_t list) override;
    int32_t GetUpdateItemCount(int32_t list) override;

private:
    using cQueueList = std::vector<cIChoreoQueue*>;
    ~cAnimManager() override;

    // False, with the reason logged, for a list other than 0 and 1.
    static bool ValidList(int32_t list);
    // Takes the queue off every list and its node, and lets it go.
    void RemoveNow(cIChoreoQueue* queue);

    cKRAutoRef<cIAnimClock> mClock;
    std::vector<cKRAutoRef<cIChoreoQueue>> mQueues;
    cQueueList mRemovals;
    cQueueList mUpdateLists[kLists];
    cQueueList mPendingDeactivations[kLists];
};
