#pragma once
#include "animation/resources/AnimResourceKey.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimResource;
class cIKRGradientNoise;
class cIKRIStream;
class cIKROStream;

// An object kept on the animation service's first list, which entries of its second
// list use.
class cIAnimListObject : public cIKRUnknown {
public:
    // Whether some user still needs the object; one that is not leaves the first list
    // when its entry is removed with detaching.
    virtual bool IsInUse() = 0;
};

// An element of the animation service's second list: a user of a first-list object.
class cIAnimListEntry : public cIKRUnknown {
public:
    // What FindSecondById looks for.
    virtual uint32_t GetEntryId() = 0;
    // The object this entry uses, with a reference; null when none.
    virtual cIAnimListObject* GetLinkedObject() = 0;
    // Null lets go of the object.
    virtual void SetLinkedObject(cIAnimListObject* object) = 0;
};

// The animation cache and prediction service (service id 0xbafeed76): caches animation
// resources within a budget, keeps the prediction map, two reference lists for its
// users, a random generator and one shared noise generator. Main thread only. List
// indexes outside the list answer null and change nothing.
class cIAnimPredictiveMap : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfafeed6c;
    static constexpr uint32_t kServiceID = 0xbafeed76;

    // No reference is added.
    virtual cIAnimListObject* GetFirst(uint32_t index) = 0;
    // Appends the object with a reference; null is ignored.
    virtual void AddFirst(cIAnimListObject* object) = 0;
    virtual void RemoveFirst(uint32_t index) = 0;
    // No reference is added.
    virtual cIAnimListEntry* GetSecond(uint32_t index) = 0;
    // The first entry of the second list with that id, or null.
    virtual cIAnimListEntry* FindSecondById(uint32_t id) = 0;
    // Appends the entry with a reference; null is ignored.
    virtual void AddSecond(cIAnimListEntry* entry) = 0;
    // Removes the entry; with detach, it also lets go of its object, and an object then
    // no longer in use leaves the first list.
    virtual void RemoveSecond(uint32_t index, bool detach) = 0;
    // Stored for the rotation value operations.
    virtual void SetRotationFlag(bool on) = 0;

    virtual void Pin(cIAnimResource* resource) = 0;
    // Makes the key known without a resource.
    virtual void RegisterKey(const sAnimResourceKey& key) = 0;
    virtual void Touch(cIAnimResource* resource) = 0;
    virtual void Remove(cIAnimResource* resource) = 0;
    // False for an unknown key; true for a known one, with the resource (referenced) when
    // one of that name (case ignored; null matches any) is cached, else with null.
    virtual bool Find(const sAnimResourceKey& key, const char* name, cIAnimResource** out) = 0;
    // Most and least recently used budgeted resources, no reference added.
    virtual cIAnimResource* GetBudgetedHead() = 0;
    virtual cIAnimResource* GetBudgetedTail() = 0;
    // Drops least recently used resources until the budgeted sizes fit.
    virtual void SetBudget(uint32_t budget) = 0;
    virtual void RemoveAllBudgeted() = 0;
    virtual void RemoveAllPinned() = 0;

    // Records that successor was asked for after key.
    virtual void RecordSuccessor(const sAnimResourceKey& key, const sAnimResourceKey& successor) = 0;
    virtual void ForgetKey(const sAnimResourceKey& key) = 0;
    virtual void ClearPredictions() = 0;
    virtual void ResetCounts() = 0;
    // Merges a prediction block into the map; false (with the reason logged) when the
    // block is damaged or ends early.
    virtual bool ReadPredictions(cIKRIStream* stream) = 0;
    virtual bool WritePredictions(cIKROStream* stream) = 0;

    // -1 when absent.
    virtual int32_t IndexOfFirst(cIAnimListObject* object) = 0;
    virtual uint32_t GetFirstCount() = 0;
    virtual int32_t IndexOfSecond(cIAnimListEntry* entry) = 0;
    virtual uint32_t GetSecondCount() = 0;
    virtual uint32_t GetBudget() = 0;
    virtual uint32_t GetBudgetedTotal() = 0;
    virtual uint32_t GetPinnedTotal() = 0;
    virtual int32_t GetBudgetedCount() = 0;
    virtual int32_t GetPinnedCount() = 0;
    // The key's eight successor slots, newest first (all empty for an unknown key).
    virtual const sAnimResourceKey* GetSuccessors(const sAnimResourceKey& key) = 0;
    virtual int32_t GetPredictionCount() = 0;
    // out[n - 1] counts the entries with exactly n leading used slots; returns the sum.
    virtual int32_t GetPredictionHistogram(int32_t out[8]) = 0;
    virtual int32_t GetRecordedCount() = 0;
    virtual int32_t GetDroppedCount() = 0;
    // The shared gradient noise (one dimension, clock-seeded), made on first call; no
    // reference added; null while the noise class is absent.
    virtual cIKRGradientNoise* GetNoiseGenerator() = 0;
    virtual uint32_t NextRandom() = 0;
    // In [0, 1).
    virtual float NextRandomUnit() = 0;
};
