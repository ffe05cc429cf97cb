// The framework's tick and idle lists, the tick driver and the message loop.
#include "framework/com/KRFrameWork.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/MessageQueue.h"

#include <algorithm>

// Keeps the list in descending tick priority: the service goes in front of the first entry with a
// lower one, so equal priorities tick in the order they were added. With 30, 20, 20, 10 listed, a
// new 20 lands just before the 10.
bool cKRFrameWork::AddToTickList(cIKRSystemService* service) {
    if (!service) return false;
    cKRAutoLock lock(mLock);
    if (mTickCopying) return false;
    int32_t priority = service->GetServiceTickPriority();
    uint32_t id = service->GetServiceID();
    for (auto it = mTickList.begin(); it != mTickList.end(); ++it) {
        // An entry with the same id met before the insertion point stays as it is, and the call
        // still reports success, even if that entry is another object.
        if ((*it)->GetServiceID() == id) return true;
        if ((*it)->GetServiceTickPriority() < priority) {
            mTickList.emplace(it, service);
            return true;
        }
    }
    mTickList.emplace_back(service);
    return true;
}

bool cKRFrameWork::AddToIdleList(cIKRSystemService* service) {
    if (!service) return false;
    cKRAutoLock lock(mLock);
    if (mIdleCopying) return false;
    // Duplicates are recognised here by object, not by id, and answer false; new entries simply go
    // to the end.
    for (auto& entry : mIdleList)
        if (entry.Get() == service) return false;
    mIdleList.emplace_back(service);
    return true;
}

// Shared by both lists; the caller must hold mLock and must keep removed alive until the lock is
// gone.
bool cKRFrameWork::RemoveFromList(std::vector<tServiceRef>& list, std::vector<tServiceRef>& releaseList,
                                  int32_t passDepth, bool busy, cIKRSystemService* service, tServiceRef* removed) {
    if (busy) return false;
    // During a pass the service may still be called from the pass's copy: keep it alive
    // until the outermost pass ends.
    if (passDepth > 0) releaseList.emplace_back(service);
    auto it = std::find_if(list.begin(), list.end(), [&](const tServiceRef& e) { return e.Get() == service; });
    if (it == list.end()) return false;
    *removed = std::move(*it);  // released by the caller after the lock
    list.erase(it);
    return true;
}

bool cKRFrameWork::RemoveFromTickList(cIKRSystemService* service) {
    if (!service) return false;
    // Declared before the lock on purpose: locals are destroyed in reverse order, so mLock is free
    // again when this reference is dropped and the service possibly destroyed.
    tServiceRef removed;
    cKRAutoLock lock(mLock);
    return RemoveFromList(mTickList, mTickRelease, mTickDepth, mTickCopying, service, &removed);
}

bool cKRFrameWork::RemoveFromIdleList(cIKRSystemService* service) {
    if (!service) return false;
    tServiceRef removed;
    cKRAutoLock lock(mLock);
    return RemoveFromList(mIdleList, mIdleRelease, mIdleDepth, mIdleCopying, service, &removed);
}

uint32_t cKRFrameWork::GetIdleInterval() {
    cKRAutoLock lock(mLock);
    return mIdleInterval;
}

void cKRFrameWork::SetIdleInterval(int32_t ticks) {
    cKRAutoLock lock(mLock);
    // Tick divides by this value, so zero and negative input become 1, which makes an idle pass
    // due on every tick.
    mIdleInterval = ticks <= 0 ? 1u : static_cast<uint32_t>(ticks);
}

bool cKRFrameWork::IsIdleTickingOn() { return mIdleTicking.load(std::memory_order_acquire); }

void cKRFrameWork::SetIdleTicking(bool on) { mIdleTicking.store(on, std::memory_order_release); }

// Pass arrays are kept per nesting depth and reused, so a tick allocates nothing once
// the lists have reached their size. Passes run on the main thread only.
std::vector<cIKRSystemService*>& cKRFrameWork::PassArray(std::vector<std::vector<cIKRSystemService*>>& arrays,
                                                          int32_t depth) {
    // Depth counts from 1: the outermost pass uses array 0 and a pass nested in it array 1, so the
    // inner one does not overwrite the copy the outer one is still walking.
    if (arrays.size() < size_t(depth)) arrays.resize(size_t(depth));
    std::vector<cIKRSystemService*>& pass = arrays[size_t(depth) - 1];
    pass.clear();
    return pass;
}

// Copies the list under the lock, then calls the services without it, so a service may change the
// lists from its own OnTick. A service added meanwhile is not in this copy, and one removed may
// still be called from it.
void cKRFrameWork::OnTick(uint32_t tick) {
    std::vector<cIKRSystemService*>* pass;
    int32_t depth;
    {
        cKRAutoLock lock(mLock);
        depth = ++mTickDepth;
        mTickCopying = true;
        pass = &PassArray(mTickArrays, depth);
        for (auto& entry : mTickList) pass->push_back(entry.Get());
        mTickCopying = false;
    }
    // Index, not iterators: a nested pass may grow the outer array list.
    size_t count = pass->size();
    for (size_t i = 0; i < count; ++i) mTickArrays[size_t(depth) - 1][i]->OnTick(tick);
    // Outlives the locked block below, so the postponed references are dropped at the end of the
    // function, outside that lock.
    std::vector<tServiceRef> released;
    {
        cKRAutoLock lock(mLock);
        // Only the outermost pass takes the postponed references. A service removed at depth 2 may
        // still stand in the copy of depth 1, so it has to wait for that pass.
        if (mTickDepth == 1) released.swap(mTickRelease);
        --mTickDepth;
    }
}

void cKRFrameWork::Tick() {
    uint32_t tick;
    {
        cKRAutoLock lock(mLock);
        // Services receive the count from before the increment, while the idle test below uses the
        // stored one. If 7 becomes 8 and the interval is 4, OnTick gets 7 and then an idle pass
        // runs.
        tick = mTickCount++;
    }
    OnTick(tick);

    size_t count = 0;
    uint32_t idle = 0;
    int32_t depth;
    {
        cKRAutoLock lock(mLock);
        // Raised even when no idle pass is due, to match the unconditional decrement at the end;
        // count then stays 0 and the loop calls nothing.
        depth = ++mIdleDepth;
        if (mTickCount % mIdleInterval == 0) {
            idle = ++mIdleCount;
            mIdleCopying = true;
            std::vector<cIKRSystemService*>& pass = PassArray(mIdleArrays, depth);
            for (auto& entry : mIdleList) pass.push_back(entry.Get());
            count = pass.size();
            mIdleCopying = false;
        }
    }
    for (size_t i = 0; i < count; ++i) mIdleArrays[size_t(depth) - 1][i]->OnIdle(idle);
    std::vector<tServiceRef> released;
    {
        cKRAutoLock lock(mLock);
        if (mIdleDepth == 1) released.swap(mIdleRelease);
        --mIdleDepth;
    }
}

// In flag mode the code is only stored, and MessageLoop picks it up after the current PumpOnce;
// otherwise it travels through the queue and PumpOnce meets it as WM_QUIT.
void cKRFrameWork::Quit(int32_t code) {
    cKRAutoLock lock(mLock);
    if (mQuitByFlag) {
        mQuitRequested = true;
        mQuitCode = code;
        return;
    }
    platform::PostQuitMessage(code);
}

bool cKRFrameWork::PumpOnce(int32_t* exitCode) {
    if (!IsIdleTickingOn()) platform::WaitMessage();
    platform::Message message;
    // A tick while loading takes a fraction of a millisecond: polling the window system
    // once a millisecond delays no event anyone could notice.
    while (platform::PeekMessage(&message, 0, 0, 0, platform::PM_REMOVE | platform::PM_POLLPACED)) {
        // Leaves at once, without the tick that would otherwise follow the drained queue.
        if (message.message == platform::WM_QUIT) {
            *exitCode = static_cast<int32_t>(static_cast<uint32_t>(message.wParam));
            KRSetExitCode(*exitCode);
            return false;
        }
        platform::TranslateMessage(&message);
        platform::DispatchMessage(&message);
    }
    // Asked again rather than remembered from above, since a dispatched message may have switched
    // idle ticking.
    if (IsIdleTickingOn()) Tick();
    return true;
}

int32_t cKRFrameWork::MessageLoop() {
    int32_t exitCode = 0;
    while (PumpOnce(&exitCode)) {
        cKRAutoLock lock(mLock);
        if (mQuitByFlag && mQuitRequested) {
            KRSetExitCode(mQuitCode);
            return mQuitCode;
        }
    }
    return exitCode;
}
