// Opening the game's package sets on a worker thread, so the main thread keeps running;
// lookups wait on the segment lock until the scan is over.
#include "framework/threads/KRAutoLock.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/packagesets/NQPersistSystem.h"

namespace {

constexpr char kBackgroundThreadName[] = "cNQPersistSystem_OpenResourcesInBackground";

}  // namespace

uint32_t cNQPersistSystem::BackgroundBody(void* argument) {
    auto* manager = static_cast<cNQPersistSystem*>(argument);
    for (const char* name : {"Characters", "LotCatalog", "Lots"}) manager->AddFolderFilter(kNQCategoryUserData, name);
    manager->OpenResources(kNQCategoryGame);
    std::vector<cKRAutoRef<cIKRDBSegment>> snapshot;
    {
        cKRAutoLock hold(manager->SegmentListLock());
        const uint32_t count = manager->GetSegmentCount();
        for (uint32_t i = 0; i < count; ++i) snapshot.emplace_back(manager->GetSegmentByIndex(i));
    }
    // Each segment reads its index now rather than at its first lookup.
    for (cIKRDBSegment* segment : snapshot)
        if (segment) segment->GetRecordCount(nullptr);
    ++manager->mBackgroundRuns;
    return 0;
}

bool cNQPersistSystem::OpenResourcesInBackground() {
    cKRAutoLock hold(mBackgroundLock);
    if (mBackgroundThread && mBackgroundThread->IsRunning()) return true;
    if (!mBackgroundThread) {
        mBackgroundThread = std::make_unique<cBQThread>();
        mBackgroundThread->SetName(kBackgroundThreadName);
        mBackgroundThread->SetPriority(kBQPriorityBelowNormal);
    }
    return mBackgroundThread->Start(&cNQPersistSystem::BackgroundBody, this);
}

void cNQPersistSystem::WaitForBackgroundOpen() {
    cBQThread* thread = nullptr;
    {
        cKRAutoLock hold(mBackgroundLock);
        thread = mBackgroundThread.get();
    }
    if (!thread || !thread->IsRunning()) return;
    uint32_t worker = 0, self = 0;
    thread->GetThreadId(&worker);
    KRGetCurrentThreadId(&self);
    if (worker == self) return;
    thread->WaitForExit(kBQWaitForever);
}
