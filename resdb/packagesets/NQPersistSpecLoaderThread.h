#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/BQThread.h"
#include "framework/threads/BQTimer.h"
#include "resdb/packagesets/INQPersistSpecLoader.h"
#include "resdb/packagesets/NQSpecRequestList.h"

#include <atomic>
#include <memory>

// Clock of the loader: milliseconds since a fixed point (wraps like a 32-bit tick count).
using tNQClock = uint32_t (*)();

// The prefetch loader. The request queue is shared with the worker thread under its own
// lock; the held results and the statistics belong to the main thread.
class cNQPersistSpecLoaderThread final : public cKRUnknownOfMT<cINQPersistSpecLoader> {
public:
    static constexpr uint32_t kCLSID = 0x8ccf489d;
    static constexpr char kThreadName[] = "NQPersistSpecLoaderThread";
    // How long Stop waits for the worker to finish the record it is reading.
    static constexpr uint32_t kStopWaitMicros = 30u * 1000u * 1000u;
    // Records bigger than this are not read ahead (their size comes from the file).
    static constexpr uint32_t kMaxRecordSize = 0x1000000;

    cNQPersistSpecLoaderThread();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Start() override;
    bool Stop() override;
    bool Request(const cKRResKey& key, bool bypass, bool withDependencies, uint32_t priority, uint32_t lifetime,
                 uint32_t hold) override;
    bool Cancel(const cKRResKey& key) override;
    bool IsAvailable(const cKRResKey& key) override;
    bool IsQueued(const cKRResKey& key) override;
    bool Get(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1, uint32_t value2, bool* held) override;
    bool OnTick() override;
    void Clear() override;
    void GetStatistics(uint32_t* heldHits, uint32_t* droppedAtServe, uint32_t* missesQueued,
                       uint32_t* missesNotQueued) override;

    // Serves finished requests until budget milliseconds have passed or the item limit
    // is reached, then drops expired held results.
    void Serve(uint32_t now, uint32_t budget);
    // The serve budget of a tick for a smoothed tick time: a fifth, within [5, 100] ms.
    static uint32_t BudgetFor(float smoothedTickMs);
    // Replaces the clock (before Start); tests drive time with it.
    void SetClock(tNQClock clock);
    // Whether a finished request for key waits to be served (tests wait on it).
    bool IsDone(const cKRResKey& key);
    size_t GetHeldCount() const { return mHeld.size(); }

    class cQueue;

private:
    ~cNQPersistSpecLoaderThread() override;
    // Takes the first done request still worth serving; false when none is left.
    bool TakeServable(uint32_t now, cNQSpecRequest& out);
    // One served request; false when it was dropped.
    bool ServeOne(cNQSpecRequest& request, uint32_t& itemLimit);
    void PrefetchDependencies(const cNQSpecRequest& request, cIKRUnknown* resource);

    std::shared_ptr<cQueue> mQueue;
    // Results kept for Get, in arrival order.
    cNQSpecRequestList mHeld;
    cBQThread mThread;
    cBQTimer mTickTimer{cBQTimer::kMilliseconds};
    float mSmoothedTickMs = 100.0f / 3.0f;
    uint32_t mHeldHits = 0;
    uint32_t mDroppedAtServe = 0;
    uint32_t mMissesQueued = 0;
    uint32_t mMissesNotQueued = 0;
};
