/*
 * Keeps an animation in memory as separate members that can be changed one at a time, behind a
 * resource interface and an animation interface. Simple accessors store or return a member as it
 * is; ownership changes, target searches and serialization have methods of their own. Targets and
 * the event channel are held by counted references and are given this object as their owner. The
 * cache links and marks sit in mCache and are not part of the record that Read and Write handle.
 */
#pragma once
#include "animation/channels/IEventChannel.h"
#include "animation/packed/IAnimTarget.h"
#include "animation/resources/AnimCacheLinks.h"
#include "animation/resources/IAnimResource.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "scenegraph/persist/SGResource.h"

#include <cstdint>
#include <vector>

// The editable animation ("_anim" resource): targets with their shared channels and IK
// chains, an event channel, a label, a key=value property text and the scalar parameters
// the locomotion code reads. The packed form is built from it.
class cAnimResource final : public cSGResource, public cIAnimResource {
public:
    // GetClassInfo puts this tag, the class name and the version into the header of each written
    // record, so they belong to the stored format.
    static constexpr uint32_t kCLSID = 0xfb00791d;
    static constexpr char kClassName[] = "cAnimResource";
    // Raise this with any change to the fields WriteScalars puts out, and add a threshold like
    // those below so that ReadScalars can pass over a new field in older records.
    static constexpr uint32_t kVersion = 28;
    // Record versions: before 26 locomotion type 11 was stored as 2; 27 added the match
    // speed and 28 parameter G.
    static constexpr uint32_t kCycleTypeVersion = 26;
    static constexpr uint32_t kMatchSpeedVersion = 27;
    static constexpr uint32_t kParamGVersion = 28;
    // Only the reader applies this pair; SetLocoType(2) stores 2 unchanged.
    static constexpr int32_t kOldCycleType = 2;
    static constexpr int32_t kCycleType = 11;
    // A fixed figure, reported whatever the number of targets and keys, whereas the packed form
    // derives one from the size of its blob.
    static constexpr uint32_t kMemoryKB = 50;
    static constexpr char kPropertySeparator = '\n';

    // A new empty resource, answered through its resource interface.
    static cIKRUnknown* Create() { return static_cast<cISGResource*>(new cAnimResource); }

    bool QueryInterface(uint32_t iid, void** out) override;
    // Calls through either interface end at the one reference count kept by cSGResource.
    uint32_t AddRef() override { return cSGResource::AddRef(); }
    uint32_t Release() override { return cSGResource::Release(); }
    // Appends the targets read to those present; an object another owner holds fails it.
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetNameSuffix() override { return "_anim"; }
    const char* GetTypeCode() override { return "5an"; }

    // Null is taken as an empty text, here and in SetPropertyText.
    void SetLabel(const char* text) override { mLabel.AssignCString(text ? text : ""); }
    void SetPropertyText(const char* text) override { mPropertyText.AssignCString(text ? text : ""); }
    void SetProperty(const char* key, const char* value) override;
    // Fractions are kept here, while the packed form reads its duration from a 16-bit whole
    // number.
    void SetDuration(float milliseconds) override { mDuration = milliseconds; }
    void SetHeadingOffset(float radians) override { mHeadingOffset = radians; }
    void SetLocoType(int32_t type) override { mLocoType = type; }
    void SetTravelDistance(float distance) override { mTravelDistance = distance; }
    void SetPhase(float fraction) override { mPhase = fraction; }
    void SetMatchSpeed(float speed) override { mMatchSpeed = speed; }
    void SetParamG(float value) override { mParamG = value; }
    void SetSpeed(float distancePerMillisecond) override { mSpeed = distancePerMillisecond; }
    void SetTurnAngle(float radians) override { mTurnAngle = radians; }
    void SetParamJ(float value) override { mParamJ = value; }
    void SetParamK(float value) override { mParamK = value; }
    void SetParamL(int32_t value) override { mParamL = value; }
    void SetEventChannel(cIEventChannel* channel) override;
    cIEventChannel* GetEventChannel() override { return mEventChannel.Get(); }
    const cIEventChannel* GetEventChannel() const override { return mEventChannel.Get(); }
    void AddTarget(cIAnimTarget* target) override;
    void RemoveTarget(uint32_t index) override;
    // An index past the end gives null, so a caller may loop until then. The plain pointer carries
    // no reference of its own and is good only while something still holds the target.
    cIAnimTarget* GetTarget(uint32_t index) override { return index < mTargets.size() ? mTargets[index].Get() : nullptr; }
    const cIAnimTarget* GetTarget(uint32_t index) const override {
        return index < mTargets.size() ? mTargets[index].Get() : nullptr;
    }
    cIAnimTarget* FindTargetOfKind(int32_t kind, uint32_t start) override;
    const cIAnimTarget* FindTargetOfKind(int32_t kind, uint32_t start) const override;
    cIAnimTarget* FindBoneTarget(uint32_t start) override;
    const cIAnimTarget* FindBoneTarget(uint32_t start) const override;
    void SetFlagA(bool on) override { mFlagA = on; }
    void SetFlagB(bool on) override { mFlagB = on; }
    void StripDetailChannels() override;

    void SetCacheNext(cIAnimResource* next) override { mCache.SetNext(next); }
    void SetCachePrevious(cIAnimResource* previous) override { mCache.SetPrevious(previous); }
    void SetCacheMarks(bool listed, bool pinned) override { mCache.SetMarks(listed, pinned); }
    void GetInstanceId(sAnimResourceKey& out) const override;

    const char* GetLabel() const override { return mLabel.CStr(); }
    const char* GetPropertyText() const override { return mPropertyText.CStr(); }
    void GetProperty(const char* key, cKRString& out) const override;
    float GetDuration() const override { return mDuration; }
    float GetHeadingOffset() const override { return mHeadingOffset; }
    int32_t GetLocoType() const override { return mLocoType; }
    float GetTravelDistance() const override { return mTravelDistance; }
    float GetPhase() const override { return mPhase; }
    float GetMatchSpeed() const override { return mMatchSpeed; }
    float GetParamG() const override { return mParamG; }
    // Computed on each call from the phase and the turn angle, so a change to either shows at
    // once.
    float GetSidePhase(bool side) const override;
    float GetSpeed() const override { return mSpeed; }
    float GetTurnAngle() const override { return mTurnAngle; }
    float GetParamJ() const override { return mParamJ; }
    float GetParamK() const override { return mParamK; }
    int32_t GetParamL() const override { return mParamL; }
    int32_t IndexOfTarget(const cIAnimTarget* target) const override;
    uint32_t CountTargetsOfKind(int32_t kind) const override;
    uint32_t GetTargetCount() const override { return uint32_t(mTargets.size()); }
    uint32_t CountBoneTargets() const override;
    bool GetFlagA() const override { return mFlagA; }
    bool GetFlagB() const override { return mFlagB; }
    bool HasIKTargetIndex(int32_t index) const override;
    uint32_t GetMemoryKB() const override { return kMemoryKB; }
    bool IsCached() const override { return mCache.IsCached(); }
    bool IsBudgeted() const override { return mCache.IsBudgeted(); }
    bool IsPinned() const override { return mCache.IsPinned(); }
    cIAnimResource* GetCacheNext() const override { return mCache.GetNext(); }
    cIAnimResource* GetCachePrevious() const override { return mCache.GetPrevious(); }

private:
    // Private, so that other code gets its instances from Create, on the heap, as the reference
    // count requires.
    cAnimResource() = default;
    // Releases the event channel and removes every target (each loses its owner).
    ~cAnimResource() override;

    // The index of the first target at or after start that passes; -1 when none.
    template <class Test>
    int32_t FindTarget(uint32_t start, Test test) const;
    // The scalar fields of the record, in record order.
    bool ReadScalars(cIKRPersistInputSerializer* serializer, uint32_t version);
    bool WriteScalars(cIKRPersistOutputSerializer* serializer) const;
    bool ReadEventChannel(cIKRPersistInputSerializer* serializer);

    cAnimCacheLinks mCache;
    // Null until a channel is read or set. It does not return to null afterwards, because
    // SetEventChannel ignores null.
    cKRAutoRef<cIEventChannel> mEventChannel;
    cKRString mLabel;
    cKRString mPropertyText;
    float mDuration = 0.0f;
    float mHeadingOffset = 0.0f;
    int32_t mLocoType = 0;
    float mTravelDistance = 0.0f;
    // GetSidePhase compares this with exactly 0 and 0.5, so a value such as 0.499 takes a
    // different path from 0.5.
    float mPhase = 0.0f;
    float mMatchSpeed = 0.0f;
    float mParamG = 0.0f;
    // The record holds these two the other way round; ReadScalars and WriteScalars follow the
    // record and not this declaration order.
    float mSpeed = 0.0f;
    float mTurnAngle = 0.0f;
    // This and the next one start at 1 and -1, so a resource that never sets them writes those
    // numbers and not zeros.
    float mParamJ = 1.0f;
    float mParamK = -1.0f;
    int32_t mParamL = 0;
    bool mFlagA = false;
    bool mFlagB = false;
    // The position here is the index callers use and the order in the record. Change the list
    // through AddTarget and RemoveTarget alone, as they keep out null and set or clear the owner.
    std::vector<cKRAutoRef<cIAnimTarget>> mTargets;
    // Cleared by the first StripDetailChannels and not set again, so targets added after that keep
    // their detail channels.
    bool mStripPending = true;
};
