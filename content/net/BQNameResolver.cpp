/*
 * Answers host names from dotted text, a shared cache or the platform's lookup. ResolveHost tries
 * the first two, then either looks the name up on the caller's thread or queues a Lookup and calls
 * WakeOrStartThread. ThreadRoutine takes lookups off the queue and Deliver runs them, fills the
 * cache and messages the listener. The queue, thread slots, id counter and cache sit in one Shared
 * object under one mutex, which is let go around lookups, listener calls and the release of queued
 * references, since those may take long or call back in here.
 */
#include "content/net/BQNameResolver.h"

#include "content/net/IBQSocket.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRString.h"
#include "framework/threads/BQThread.h"
#include "platform/AsciiCase.h"
#include "platform/Sockets.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

bool PlatformLookup(const char* host, uint32_t* address) {
    std::vector<uint32_t> addresses;
    if (!platform::LookupHostIPv4(host, addresses)) return false;
    *address = addresses.front();
    return true;
}

int64_t PlatformClock() { return int64_t(std::time(nullptr)); }

// Atomic because resolver threads load these while another thread may replace them; a lookup
// already running finishes with the function it loaded.
std::atomic<cBQNameResolver::tLookupFunction> gLookup{PlatformLookup};
std::atomic<cBQNameResolver::tClockFunction> gClock{PlatformClock};

// A queued lookup owns one reference to its resolver and one to its listener. Copies of the struct
// add none, so ReleaseLookup must run exactly once per queued entry.
struct Lookup {
    cBQNameResolver* resolver;
    int32_t id;
    std::string host;
    cIKRMessageTarget2* listener;
};

// A non-null thread marks the slot as taken. The fields are read and written with the shared lock
// held.
struct Slot {
    cBQThread* thread = nullptr;
    bool idle = false;
    // Reserves an idle thread for one lookup until it really runs. Without it two quick lookups
    // would both count on the same sleeper; with it the second one starts another thread.
    bool woken = false;
    bool stop = false;
    std::condition_variable wake;
};

// Everything the resolvers of the process share, guarded by one lock.
struct Shared {
    std::mutex lock;
    int32_t lastLookupId = 0;
    std::deque<Lookup> queue;
    Slot slots[cBQNameResolver::kThreadSlots];
    std::condition_variable threadEnded;
    std::map<std::string, cBQNameResolver::CacheEntry> cache;
};

// Process-lifetime: resolver threads may still run while static objects are destroyed.
Shared& State() {
    static Shared* shared = new Shared;
    return *shared;
}

int32_t NextId(Shared& shared) { return ++shared.lastLookupId; }

int32_t SlotsInUse(const Shared& shared) {
    int32_t used = 0;
    for (const Slot& slot : shared.slots) used += slot.thread != nullptr;
    return used;
}

void ReleaseLookup(const Lookup& lookup) {
    if (lookup.listener) lookup.listener->Release();
    if (lookup.resolver) lookup.resolver->Release();
}

// Runs on the resolver thread without the lock, because CacheStore takes it. The address is cached
// before the message goes out, so a listener that asks for the same name again can be answered
// from the cache.
void Deliver(const Lookup& lookup) {
    uint32_t address = 0;
    bool found = gLookup.load()(lookup.host.c_str(), &address);
    if (found) cBQNameResolver::CacheStore(lookup.host.c_str(), address, 0);
    cKRMessage2* message = new cKRMessage2;
    message->AddRef();
    message->SetType(cBQNameResolver::kMessageResolved);
    message->SetData1(lookup.id);
    message->SetData2(found ? address : 0u);
    cKRString* host = new cKRString(lookup.host.c_str(), uint32_t(lookup.host.size()));
    message->SetObject1(host);
    lookup.listener->DoMessage(message);
    message->Release();
}

uint32_t ThreadRoutine(void* argument) {
    const int32_t index = int32_t(reinterpret_cast<intptr_t>(argument));
    Shared& shared = State();
    std::unique_lock<std::mutex> lock(shared.lock);
    Slot& slot = shared.slots[index];
    // The stop flag is tested before the queue, so a stopping thread leaves waiting lookups where
    // they are.
    while (!slot.stop) {
        if (shared.queue.empty()) {
            // At most one idle thread stays.
            if (SlotsInUse(shared) > 1) break;
            slot.idle = true;
            // The wait gives up the lock while sleeping. The predicate guards against spurious
            // wake-ups and catches a flag set before the wait began.
            slot.wake.wait(lock, [&] { return slot.woken || slot.stop; });
            slot.woken = false;
            slot.idle = false;
            continue;
        }
        Lookup lookup = shared.queue.front();
        shared.queue.pop_front();
        // Further entries with the same id are dropped undelivered; they still hold references,
        // which are given back once the lock is off.
        std::vector<Lookup> duplicates;
        for (auto it = shared.queue.begin(); it != shared.queue.end();) {
            if (it->id == lookup.id) {
                duplicates.push_back(*it);
                it = shared.queue.erase(it);
            } else {
                ++it;
            }
        }
        // The mutex is not recursive, and a listener may call ResolveHost or Cancel from its
        // message, so it must be free here.
        lock.unlock();
        for (const Lookup& duplicate : duplicates) ReleaseLookup(duplicate);
        if (lookup.listener) Deliver(lookup);
        ReleaseLookup(lookup);
        lock.lock();
    }
    // The thread object goes with its slot; destroying it leaves this thread to finish.
    delete slot.thread;
    slot.thread = nullptr;
    slot.idle = false;
    slot.woken = false;
    // Wakes StopAllThreads, which recounts the slots. The slot was emptied under the same lock, so
    // it can be reused at once.
    shared.threadEnded.notify_all();
    return 0;
}

// Called with the lock held.
void WakeOrStartThread(Shared& shared) {
    for (Slot& slot : shared.slots) {
        if (slot.thread && slot.idle && !slot.woken) {
            slot.woken = true;
            slot.wake.notify_one();
            return;
        }
    }
    for (int32_t i = 0; i < cBQNameResolver::kThreadSlots; ++i) {
        Slot& slot = shared.slots[i];
        if (slot.thread) continue;
        // The slot is filled before Start so that it counts as in use. The new thread first takes
        // the lock, so it waits until the caller lets go.
        slot.thread = new cBQThread;
        slot.thread->SetName("NameResolver");
        if (!slot.thread->Start(ThreadRoutine, reinterpret_cast<void*>(intptr_t(i)))) {
            delete slot.thread;
            slot.thread = nullptr;
        }
        return;
    }
    // Every slot is busy: a thread takes the lookup when it is free.
}

// Stops the threads once more when the process ends.
struct StopAtExit {
    // With -1 the exit is held up for one wait of at most about 250 ms, even if a lookup hangs.
    ~StopAtExit() { cBQNameResolver::StopAllThreads(-1); }
} gStopAtExit;

}  // namespace

void cBQNameResolver::SetLookupFunction(tLookupFunction lookup) { gLookup = lookup ? lookup : PlatformLookup; }
bool cBQNameResolver::LookupFirstAddress(const char* host, uint32_t* address) {
    return gLookup.load()(host, address);
}

void cBQNameResolver::SetClockFunction(tClockFunction clock) { gClock = clock ? clock : PlatformClock; }

bool cBQNameResolver::Init() {
    mInitialised = true;
    return true;
}

// Clears this object's flag alone; the shared cache, queue and threads go on serving other
// resolvers.
bool cBQNameResolver::Shutdown() {
    mInitialised = false;
    return true;
}

int32_t cBQNameResolver::ResolveHost(const char* host, int32_t* id, cIKRMessageTarget2* listener,
                                     uint32_t* address) {
    Shared& shared = State();
    if (IsDottedAddress(host)) {
        uint32_t numeric = ParseNumericAddress(host);
        if (address) *address = numeric;
        std::lock_guard<std::mutex> lock(shared.lock);
        int32_t taken = NextId(shared);
        if (id) *id = taken;
        return numeric != 0 ? kResolved : kFailed;
    }
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        CacheEntry entry;
        if (CacheLookup(host, &entry)) {
            if (address) *address = entry.address;
            int32_t taken = NextId(shared);
            if (id) *id = taken;
            return kResolved;
        }
    }
    // Without a listener the caller's thread does the lookup, with no lock held. A failure stores
    // address 0 and leaves *id untouched.
    if (!listener) {
        uint32_t found = 0;
        if (!gLookup.load()(host, &found)) {
            if (address) *address = 0;
            return kFailed;
        }
        if (address) *address = found;
        {
            std::lock_guard<std::mutex> lock(shared.lock);
            int32_t taken = NextId(shared);
            if (id) *id = taken;
        }
        CacheStore(host, found, 0);
        return kResolved;
    }
    std::lock_guard<std::mutex> lock(shared.lock);
    int32_t taken = NextId(shared);
    // Written before the lock is released, so the caller's id is in place before a resolver thread
    // can deliver the answer.
    if (id) *id = taken;
    AddRef();
    listener->AddRef();
    shared.queue.push_back({this, taken, host, listener});
    WakeOrStartThread(shared);
    return kQueued;
}

// Answers false once a thread has taken the lookup; the listener then still gets its message.
bool cBQNameResolver::Cancel(int32_t id) {
    Shared& shared = State();
    Lookup removed{};
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        auto it = shared.queue.begin();
        while (it != shared.queue.end() && it->id != id) ++it;
        if (it == shared.queue.end()) return false;
        removed = *it;
        shared.queue.erase(it);
    }
    ReleaseLookup(removed);
    return true;
}

// Takes no lock itself; ResolveHost holds it around the call.
bool cBQNameResolver::CacheLookup(const char* host, CacheEntry* out) {
    Shared& shared = State();
    auto it = shared.cache.find(platform::FoldedAscii(host));
    if (it == shared.cache.end()) return false;
    // Stored at 1000 with a lifetime of 1800, an entry is a hit up to 2799 and is erased by a
    // lookup at 2800.
    if (it->second.storedSeconds + it->second.lifetimeSeconds <= gClock.load()()) {
        shared.cache.erase(it);
        return false;
    }
    if (out) *out = it->second;
    return true;
}

void cBQNameResolver::CacheStore(const char* host, uint32_t address, int32_t lifetimeSeconds) {
    Shared& shared = State();
    std::string key = platform::FoldedAscii(host);
    CacheEntry entry{address, lifetimeSeconds != 0 ? lifetimeSeconds : kDefaultLifetimeSeconds, gClock.load()()};
    std::lock_guard<std::mutex> lock(shared.lock);
    shared.cache[key] = entry;
}

void cBQNameResolver::ClearCache() {
    Shared& shared = State();
    std::lock_guard<std::mutex> lock(shared.lock);
    shared.cache.clear();
}

int32_t cBQNameResolver::ThreadCount() {
    Shared& shared = State();
    std::lock_guard<std::mutex> lock(shared.lock);
    return SlotsInUse(shared);
}

int32_t cBQNameResolver::StopAllThreads(int32_t waitSeconds) {
    Shared& shared = State();
    std::unique_lock<std::mutex> lock(shared.lock);
    const int32_t running = SlotsInUse(shared);
    for (Slot& slot : shared.slots) {
        slot.stop = true;
        slot.wake.notify_one();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds < 0 ? 0 : waitSeconds);
    do {
        if (SlotsInUse(shared) == 0) break;
        // Each pass sleeps until a thread ends or 250 ms go by, then the slots are counted again.
        shared.threadEnded.wait_for(lock, std::chrono::milliseconds(250));
    } while (waitSeconds >= 0 && std::chrono::steady_clock::now() < deadline);
    const int32_t stopped = running - SlotsInUse(shared);
    // Cleared so that threads started later can run; one still inside a lookup at this point
    // carries on as before.
    for (Slot& slot : shared.slots) slot.stop = false;
    return stopped;
}
