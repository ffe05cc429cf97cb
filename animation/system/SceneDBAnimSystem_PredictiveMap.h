#pragma once
#include "animation/controllers/IAnimPredictiveMap.h"
#include "animation/system/AnimPredictionMap.h"
#include "animation/system/AnimResourceCache.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/threads/KRRandom.h"
#include "math/IKRGradientNoise.h"

#include <cstdint>
#include <vector>

// The animation module's system service. It starts right after the scene-graph system
// and registers the animation resource classes with the scene graph's resource factory,
// so animation resources load like every scene-graph resource; it never ticks usefully.
// Between start and stop it serves the cache, the prediction map and its lists.
class cSceneDBAnimSystem_PredictiveMap final : public cKRSystemService, public cIAnimPredictiveMap {
public:
    static constexpr uint32_t kCLSID = 0x5afeed72;
    static constexpr int32_t kPriority = 199999;
    // The resource classes registered at start, in this order: the editable and packed
    // animation, the animation scene and the cinematic scene.
    static constexpr uint32_t kResourceClasses[] = {0xfb00791d, 0xfb00791e, 0x499743e5, 0x4d51f042};
    static constexpr uint32_t kNoiseCLSID = 0x9d332114;

    static cIKRUnknown* Create();

    // cIAnimPredictiveMap and the class id answer the service interface; the system
    // service id its service part.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // True also without a scene-graph system (nothing is registered then).
    bool Init() override;
    // Empties the cache, the predictions and both lists, and lets the noise go.
    bool Shutdown() override;

    // Reseeds the random generator (it starts from the clock).
    void SeedRandom(uint32_t seed) { mRandom.Seed(seed); }

    cIAnimListObject* GetFirst(uint32_t index) override;
    void AddFirst(cIAnimListObject* object) override;
    void RemoveFirst(uint32_t index) override;
    cIAnimListEntry* GetSecond(uint32_t index) override;
    cIAnimListEntry* FindSecondById(uint32_t id) override;
    void AddSecond(cIAnimListEntry* entry) override;
    void RemoveSecond(uint32_t index, bool detach) override;
    void SetRotationFlag(bool on) override;

    void Pin(cIAnimResource* resource) override { mCache.Pin(resource); }
    void RegisterKey(const sAnimResourceKey& key) override { mCache.RegisterKey(key); }
    void Touch(cIAnimResource* resource) override { mCache.Touch(resource); }
    void Remove(cIAnimResource* resource) override { mCache.Remove(resource); }
    bool Find(const sAnimResourceKey& key, const char* name, cIAnimResource** out) override {
        return mCache.Find(key, name, out);
    }
    cIAnimResource* GetBudgetedHead() override { return mCache.GetBudgetedHead(); }
    cIAnimResource* GetBudgetedTail() override { return mCache.GetBudgetedTail(); }
    void SetBudget(uint32_t budget) override { mCache.SetBudget(budget); }
    void RemoveAllBudgeted() override { mCache.RemoveAllBudgeted(); }
    void RemoveAllPinned() override { mCache.RemoveAllPinned(); }

    void RecordSuccessor(const sAnimResourceKey& key, const sAnimResourceKey& successor) override {
        mPredictions.Record(key, successor);
    }
    void ForgetKey(const sAnimResourceKey& key) override { mPredictions.Forget(key); }
    void ClearPredictions() override { mPredictions.Clear(); }
    void ResetCounts() override { mPredictions.ResetCounts(); }
    bool ReadPredictions(cIKRIStream* stream) override { return mPredictions.Read(stream); }
    bool WritePredictions(cIKROStream* stream) override { return mPredictions.Write(stream); }

    int32_t IndexOfFirst(cIAnimListObject* object) override;
    uint32_t GetFirstCount() override { return uint32_t(mFirst.size()); }
    int32_t IndexOfSecond(cIAnimListEntry* entry) override;
    uint32_t GetSecondCount() override { return uint32_t(mSecond.size()); }
    uint32_t GetBudget() override { return mCache.GetBudget(); }
    uint32_t GetBudgetedTotal() override { return mCache.GetBudgetedTotal(); }
    uint32_t GetPinnedTotal() override { return mCache.GetPinnedTotal(); }
    int32_t GetBudgetedCount() override { return mCache.GetBudgetedCount(); }
    int32_t GetPinnedCount() override { return mCache.GetPinnedCount(); }
    const sAnimResourceKey* GetSuccessors(const sAnimResourceKey& key) override {
        return mPredictions.GetSuccessors(key);
    }
    int32_t GetPredictionCount() override { return mPredictions.GetCount(); }
    int32_t GetPredictionHistogram(int32_t out[8]) override { return mPredictions.GetHistogram(out); }
    int32_t GetRecordedCount() override { return mPredictions.GetRecordedCount(); }
    int32_t GetDroppedCount() override { return mPredictions.GetDroppedCount(); }
    cIKRGradientNoise* GetNoiseGenerator() override;
    uint32_t NextRandom() override { return mRandom.Next(); }
    float NextRandomUnit() override;

private:
    cSceneDBAnimSystem_PredictiveMap();
    ~cSceneDBAnimSystem_PredictiveMap() override;

    std::vector<cKRAutoRef<cIAnimListObject>> mFirst;
    std::vector<cKRAutoRef<cIAnimListEntry>> mSecond;
    cKRRandom mRandom{cKRRandom::kSeedFromClock};
    cKRAutoRef<cIKRGradientNoise> mNoise;
    cAnimResourceCache mCache;
    cAnimPredictionMap mPredictions;
};
