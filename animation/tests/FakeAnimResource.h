/*
 * Gives cache tests an animation resource with no animation behind it, only a key, a name and a
 * size in KB set at construction. Its one working part is the cache state: the cache setters write
 * to a single cAnimCacheLinks member and the neighbour and mark getters read it back, so these
 * objects can be chained in a list. Setters for animation content drop their arguments, and the
 * matching getters return constants. A static counter follows construction and destruction, so a
 * test can tell whether the last reference was let go.
 */
#pragma once
#include "animation/resources/AnimCacheLinks.h"
#include "animation/resources/IAnimResource.h"
#include "framework/com/KRUnknownCounted.h"

#include <string>

// An animation resource for the cache: a key, a name and a size; the rest answers
// nothing. Counts its references and tells how many are alive.
class FakeAnimResource final : public cKRUnknownOf<cIAnimResource> {
public:
    FakeAnimResource(sAnimResourceKey key, std::string name, uint32_t sizeKB)
        : mKey(key), mName(std::move(name)), mSizeKB(sizeKB) {
        ++sLive;
    }

    // Other ids return false before out is touched, so the caller's pointer keeps its old value.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIAnimResource::kIID) return false;
        return KRAnswerInterface<cIAnimResource>(this, out);
    }
    // Shared by all instances and not reset between tests, so compare it with a value noted
    // beforehand. It is a plain int: create and destroy these objects on one thread at a time.
    static inline int sLive = 0;

    // After SetDuration(2.5f), GetDuration still returns 0; the other content setters are just as
    // empty.
    void SetLabel(const char*) override {}
    void SetPropertyText(const char*) override {}
    void SetProperty(const char*, const char*) override {}
    void SetDuration(float) override {}
    void SetHeadingOffset(float) override {}
    void SetLocoType(int32_t) override {}
    void SetTravelDistance(float) override {}
    void SetPhase(float) override {}
    void SetMatchSpeed(float) override {}
    void SetParamG(float) override {}
    void SetSpeed(float) override {}
    void SetTurnAngle(float) override {}
    void SetParamJ(float) override {}
    void SetParamK(float) override {}
    void SetParamL(int32_t) override {}
    void SetEventChannel(cIEventChannel*) override {}
    cIEventChannel* GetEventChannel() override { return nullptr; }
    const cIEventChannel* GetEventChannel() const override { return nullptr; }
    // Takes no reference to the target, and GetTargetCount stays 0.
    void AddTarget(cIAnimTarget*) override {}
    void RemoveTarget(uint32_t) override {}
    cIAnimTarget* GetTarget(uint32_t) override { return nullptr; }
    const cIAnimTarget* GetTarget(uint32_t) const override { return nullptr; }
    cIAnimTarget* FindTargetOfKind(int32_t, uint32_t) override { return nullptr; }
    const cIAnimTarget* FindTargetOfKind(int32_t, uint32_t) const override { return nullptr; }
    cIAnimTarget* FindBoneTarget(uint32_t) override { return nullptr; }
    const cIAnimTarget* FindBoneTarget(uint32_t) const override { return nullptr; }
    void SetFlagA(bool) override {}
    void SetFlagB(bool) override {}
    void StripDetailChannels() override {}

    // Passes on this object's side only: to put A before B, call A.SetCacheNext(B) and
    // B.SetCachePrevious(A).
    void SetCacheNext(cIAnimResource* next) override { mLinks.SetNext(next); }
    void SetCachePrevious(cIAnimResource* previous) override { mLinks.SetPrevious(previous); }
    // Both marks travel in one call, so to change one, pass the current value of the other as
    // well.
    void SetCacheMarks(bool listed, bool pinned) override { mLinks.SetMarks(listed, pinned); }
    void GetInstanceId(sAnimResourceKey& out) const override { out = mKey; }

    // The pointer is good for the object's lifetime, because mName is not changed after
    // construction.
    const char* GetLabel() const override { return mName.c_str(); }
    const char* GetPropertyText() const override { return ""; }
    // Leaves the caller's string as it was, so clear it first if an old value would mislead.
    void GetProperty(const char*, cKRString&) const override {}
    float GetDuration() const override { return 0; }
    float GetHeadingOffset() const override { return 0; }
    int32_t GetLocoType() const override { return 0; }
    float GetTravelDistance() const override { return 0; }
    float GetPhase() const override { return 0; }
    float GetMatchSpeed() const override { return 0; }
    float GetParamG() const override { return 0; }
    float GetSidePhase(bool) const override { return 0; }
    float GetSpeed() const override { return 0; }
    float GetTurnAngle() const override { return 0; }
    float GetParamJ() const override { return 1; }
    float GetParamK() const override { return -1; }
    int32_t GetParamL() const override { return 0; }
    // With no targets held the answer is -1, since 0 would be a valid index.
    int32_t IndexOfTarget(const cIAnimTarget*) const override { return -1; }
    uint32_t CountTargetsOfKind(int32_t) const override { return 0; }
    uint32_t GetTargetCount() const override { return 0; }
    uint32_t CountBoneTargets() const override { return 0; }
    bool GetFlagA() const override { return false; }
    bool GetFlagB() const override { return false; }
    bool HasIKTargetIndex(int32_t) const override { return false; }
    // Constant per object, so amounts added and later subtracted from a total cancel out.
    uint32_t GetMemoryKB() const override { return mSizeKB; }
    bool IsCached() const override { return mLinks.IsCached(); }
    bool IsBudgeted() const override { return mLinks.IsBudgeted(); }
    bool IsPinned() const override { return mLinks.IsPinned(); }
    cIAnimResource* GetCacheNext() const override { return mLinks.GetNext(); }
    cIAnimResource* GetCachePrevious() const override { return mLinks.GetPrevious(); }

private:
    // Private, so outside code can neither delete the object nor put it on the stack; it ends
    // through its reference count.
    ~FakeAnimResource() override { --sLive; }

    sAnimResourceKey mKey;
    std::string mName;
    uint32_t mSizeKB;
    cAnimCacheLinks mLinks;
};
