#include "framework/threads/KRTimerObject.h"

#include <mutex>
#include <unordered_map>

#include "framework/com/KRServiceRef.h"
#include "framework/threads/KRTimerService.h"

namespace {

// The running start of every timer, by ticket. A firing carries the ticket of the start
// that scheduled it; tickets are never reused, so a firing left over from an earlier start,
// or from a destroyed timer (even one whose address a new timer now has), finds nothing.
// The lock also guards the timers' state; it is never held while a callback thread's
// queue lock is taken, a callback runs or a thread is released.
struct LiveTimers {
    std::mutex lock;
    std::unordered_map<uintptr_t, cKRTimerObject*> starts;
    uintptr_t lastTicket = 0;

    uintptr_t NewTicket() {
        if (++lastTicket == 0) ++lastTicket;
        return lastTicket;
    }
};

LiveTimers& Live() {
    static LiveTimers* const sLive = new LiveTimers;  // outlives static timers
    return *sLive;
}

void ReleaseIf(cIKRUnknown* object) {
    if (object) object->Release();
}

}  // namespace

cKRTimerObject::cKRTimerObject() : mThread(BQGetStaticCallbackThread()) { SetUseService(true); }

cKRTimerObject::~cKRTimerObject() {
    // Ends the running start, so no firing reaches this timer any more.
    Stop();
    cIBQCallbackThread* serviceThread;
    {
        std::lock_guard guard(Live().lock);
        mFunction = nullptr;
        mArgument = 0;
        serviceThread = mUseService ? mThread : nullptr;
    }
    // Outside the lock: the last release waits for the worker, which may be waiting on it.
    if (serviceThread) serviceThread->Release();
}

void cKRTimerObject::SetFirstInterval(uint32_t value) {
    {
        std::lock_guard guard(Live().lock);
        mFirstInterval = value;
    }
    Restart();
}

void cKRTimerObject::GetFirstInterval(uint32_t* out) {
    std::lock_guard guard(Live().lock);
    *out = mFirstInterval;
}

void cKRTimerObject::SetPeriod(uint32_t millis) {
    {
        std::lock_guard guard(Live().lock);
        mPeriod = millis;
    }
    Restart();
}

void cKRTimerObject::GetPeriod(uint32_t* out) {
    std::lock_guard guard(Live().lock);
    *out = mPeriod;
}

void cKRTimerObject::Restart() {
    bool oneShot;
    cIKRUnknown* owner;
    {
        std::lock_guard guard(Live().lock);
        if (!mRunning) return;
        oneShot = mOneShot;
        owner = mOwner;
        if (owner) owner->AddRef();  // survives the Stop below
    }
    Stop();
    StartMode(0, oneShot, owner);
    ReleaseIf(owner);
}

bool cKRTimerObject::Start(uint32_t period, cIKRUnknown* owner) { return StartMode(period, false, owner); }

bool cKRTimerObject::StartOnce(uint32_t delay, cIKRUnknown* owner) { return StartMode(delay, true, owner); }

bool cKRTimerObject::StartMode(uint32_t interval, bool oneShot, cIKRUnknown* owner) {
    cIBQCallbackThread* thread;
    uintptr_t ticket;
    {
        std::lock_guard guard(Live().lock);
        if (mRunning || !mFunction) return false;
        if (owner) owner->AddRef();
        mOwner = owner;
        if (interval == 0)
            interval = mPeriod;
        else if (!oneShot)
            mPeriod = interval;
        mRunning = true;
        mOneShot = oneShot;
        ticket = Live().NewTicket();
        mTicket = ticket;
        Live().starts.emplace(ticket, this);
        thread = mThread;
        thread->AddRef();
    }
    uint32_t id = thread->AddCallback(OnCallback, ticket, interval, oneShot, false);

    cIKRUnknown* dropOwner = nullptr;
    bool orphaned = false;
    {
        std::lock_guard guard(Live().lock);
        if (mTicket == ticket) {
            if (id != 0) {
                mCallbackId = id;
                mEntryThread = thread;  // takes over our reference
                return true;
            }
            Live().starts.erase(ticket);
            mTicket = 0;
            mRunning = false;
            mOneShot = false;
            dropOwner = mOwner;
            mOwner = nullptr;
        } else {
            // Stopped (or a one-shot fired) before the id was known: Stop could not take the
            // entry off, so do it here rather than leave an entry that never does anything.
            orphaned = id != 0;
        }
    }
    if (orphaned) thread->RemoveCallback(id);
    thread->Release();
    ReleaseIf(dropOwner);
    // A one-shot that already fired counts as started.
    return id != 0;
}

bool cKRTimerObject::Stop() {
    uint32_t id;
    cIBQCallbackThread* thread;
    cIKRUnknown* owner;
    {
        std::lock_guard guard(Live().lock);
        id = mCallbackId;
        thread = mEntryThread;
        owner = mRunning ? mOwner : nullptr;
        if (mRunning) mOwner = nullptr;
        if (mTicket) Live().starts.erase(mTicket);
        mTicket = 0;
        mCallbackId = 0;
        mEntryThread = nullptr;
        mRunning = false;
        mOneShot = false;
    }
    // The entry's own thread, even when SetUseService has switched threads since.
    if (thread) {
        thread->RemoveCallback(id);
        thread->Release();
    }
    ReleaseIf(owner);
    return true;
}

bool cKRTimerObject::IsRunning() {
    std::lock_guard guard(Live().lock);
    return mRunning;
}

void cKRTimerObject::SetCallback(tKRTimerFunction function, uintptr_t argument) {
    std::lock_guard guard(Live().lock);
    mFunction = function;
    mArgument = argument;
}

bool cKRTimerObject::SetUseService(bool useService) {
    cIBQCallbackThread* found = nullptr;
    if (useService) {
        {
            std::lock_guard guard(Live().lock);
            if (mUseService) return true;
        }
        cKRServiceRef<cIKRTimerService> service(cKRTimerService::kServiceID);
        if (service) found = service->GetCallbackThread();
        if (found) found->AddRef();
    }
    cIBQCallbackThread* old = nullptr;
    bool result = true;
    {
        std::lock_guard guard(Live().lock);
        if (!useService && !mUseService) return true;
        if (mUseService) old = mThread;
        if (found) {
            mThread = found;
            mUseService = true;
        } else {
            mThread = BQGetStaticCallbackThread();
            mUseService = false;
            result = !useService;
        }
    }
    if (old) old->Release();
    return result;
}

cIBQCallbackThread* cKRTimerObject::GetCallbackThread() {
    std::lock_guard guard(Live().lock);
    return mThread;
}

void cKRTimerObject::OnCallback(uintptr_t ticket) {
    tKRTimerFunction function;
    uintptr_t argument;
    cIKRUnknown* owner;
    cIKRUnknown* finishedOwner = nullptr;
    cIBQCallbackThread* finishedThread = nullptr;
    {
        std::lock_guard guard(Live().lock);
        auto found = Live().starts.find(ticket);
        if (found == Live().starts.end()) return;
        cKRTimerObject* timer = found->second;
        function = timer->mFunction;
        argument = timer->mArgument;
        owner = timer->mOwner;
        if (owner) owner->AddRef();
        if (timer->mOneShot) {
            Live().starts.erase(found);
            finishedOwner = timer->mOwner;
            finishedThread = timer->mEntryThread;
            timer->mOwner = nullptr;
            timer->mEntryThread = nullptr;
            timer->mTicket = 0;
            timer->mCallbackId = 0;
            timer->mRunning = false;
            timer->mOneShot = false;
        }
    }
    ReleaseIf(finishedOwner);
    // May be the thread's last reference; the thread allows that from its own callback.
    if (finishedThread) finishedThread->Release();
    if (function) function(argument);
    ReleaseIf(owner);
}
