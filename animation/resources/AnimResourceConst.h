#pragma once
#include "animation/packed/AnimBlobLayout.h"
#include "animation/packed/AnimBlobViews.h"
#include "animation/resources/AnimCacheLinks.h"
#include "animation/resources/IAnimResourceConst.h"
#include "scenegraph/persist/SGResource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The packed animation ("_anim" resource of class 0xfb00791e): the blob is kept as the
// bytes read, walked once at load into a checked layout, and answered read-only. Every
// setter but the cache operations does nothing. Written back as format 6 only.
class cAnimResourceConst final : public cSGResource, public cIAnimResourceConst {
public:
    static constexpr uint32_t kCLSID = 0xfb00791e;
    static constexpr char kClassName[] = "cAnimResourceConst";
    static constexpr char kPropertySeparator = '\n';

    static cIKRUnknown* Create() { return static_cast<cISGResource*>(new cAnimResourceConst); }

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cSGResource::AddRef(); }
    uint32_t Release() override { return cSGResource::Release(); }
    // A damaged blob fails the read with its reason logged; the object keeps nothing of it.
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    // Refuses (logged) an empty object and a blob read from formats 3 to 5.
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetNameSuffix() override { return "_anim"; }
    const char* GetTypeCode() override { return "6an"; }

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
    cIEventChannel* GetEventChannel() override;
    const cIEventChannel* GetEventChannel() const override;
    void AddTarget(cIAnimTarget*) override {}
    void RemoveTarget(uint32_t) override {}
    cIAnimTarget* GetTarget(uint32_t index) override;
    const cIAnimTarget* GetTarget(uint32_t index) const override;
    cIAnimTarget* FindTargetOfKind(int32_t kind, uint32_t start) override;
    const cIAnimTarget* FindTargetOfKind(int32_t kind, uint32_t start) const override;
    cIAnimTarget* FindBoneTarget(uint32_t start) override;
    const cIAnimTarget* FindBoneTarget(uint32_t start) const override;
    void SetFlagA(bool) override {}
    void SetFlagB(bool) override {}
    void StripDetailChannels() override {}

    void SetCacheNext(cIAnimResource* next) override { mCache.SetNext(next); }
    void SetCachePrevious(cIAnimResource* previous) override { mCache.SetPrevious(previous); }
    void SetCacheMarks(bool listed, bool pinned) override { mCache.SetMarks(listed, pinned); }
    void GetInstanceId(sAnimResourceKey& out) const override;

    const char* GetLabel() const override;
    const char* GetPropertyText() const override;
    void GetProperty(const char* key, cKRString& out) const override;
    float GetDuration() const override;
    float GetHeadingOffset() const override { return HeaderFloat(kHeadingOffsetAt); }
    int32_t GetLocoType() const override { return HeaderByte(kLocoTypeAt); }
    float GetTravelDistance() const override { return HeaderFloat(kTravelDistanceAt); }
    float GetPhase() const override { return HeaderFloat(kPhaseAt); }
    float GetMatchSpeed() const override { return HeaderFloat(kMatchSpeedAt); }
    float GetParamG() const override { return HeaderFloat(kParamGAt); }
    float GetSidePhase(bool side) const override;
    float GetSpeed() const override { return HeaderFloat(kSpeedAt); }
    float GetTurnAngle() const override { return HeaderFloat(kTurnAngleAt); }
    float GetParamJ() const override { return HeaderFloat(kParamJAt); }
    float GetParamK() const override { return HeaderFloat(kParamKAt); }
    int32_t GetParamL() const override { return HeaderByte(kParamLAt); }
    int32_t IndexOfTarget(const cIAnimTarget* target) const override;
    uint32_t CountTargetsOfKind(int32_t kind) const override;
    uint32_t GetTargetCount() const override { return mViews ? mViews->TargetCount() : 0; }
    uint32_t CountBoneTargets() const override;
    bool GetFlagA() const override { return (HeaderByte(kFlagsAt) & kFlagABit) != 0; }
    bool GetFlagB() const override { return (HeaderByte(kFlagsAt) & kFlagBBit) != 0; }
    bool HasIKTargetIndex(int32_t index) const override;
    uint32_t GetMemoryKB() const override { return mMemoryKB; }
    bool IsCached() const override { return mCache.IsCached(); }
    bool IsBudgeted() const override { return mCache.IsBudgeted(); }
    bool IsPinned() const override { return mCache.IsPinned(); }
    cIAnimResource* GetCacheNext() const override { return mCache.GetNext(); }
    cIAnimResource* GetCachePrevious() const override { return mCache.GetPrevious(); }

    // The blob is laid out as a write lays it out and answered through the same views as
    // a blob read.
    bool Compile(cIAnimResource* source, bool keepDetail, cIAnimCompileMessages* messages) override;
    void ReleaseData() override;
    uint32_t GetBlobStoredSize() const override;
    void GetSizeStatistics(uint32_t (&counters)[kSizeStatisticCount]) const override;

private:
    static constexpr uint32_t kDurationAt = 0;
    static constexpr uint32_t kFlagsAt = 8;
    static constexpr uint32_t kParamLAt = 9;
    static constexpr uint32_t kLocoTypeAt = 10;
    static constexpr uint32_t kHeadingOffsetAt = 28;
    static constexpr uint32_t kTravelDistanceAt = 32;
    static constexpr uint32_t kPhaseAt = 36;
    static constexpr uint32_t kMatchSpeedAt = 40;
    static constexpr uint32_t kParamGAt = 44;
    static constexpr uint32_t kSpeedAt = 48;
    static constexpr uint32_t kTurnAngleAt = 52;
    static constexpr uint32_t kParamJAt = 56;
    static constexpr uint32_t kParamKAt = 60;
    // The counters of GetSizeStatistics (the header's counts its texts' zero bytes, not
    // their padding; 8, 9, 18 and 19 stay 0).
    static constexpr uint32_t kHeaderStatistic = 0;
    static constexpr uint32_t kTargetStatistic = 1;
    static constexpr uint32_t kTargetNameStatistic = 2;
    static constexpr uint32_t kChannelStatistic = 3;
    static constexpr uint32_t kChannelNameStatistic = 4;
    static constexpr uint32_t kComponentStatistic = 5;
    static constexpr uint32_t kKeyStatistic = 6;
    // The shares of the channel, channel name, component and key counters that belong to
    // detail channels.
    static constexpr uint32_t kDetailStatistic = 13;
    static constexpr uint32_t kChainStatistic = 9;
    static constexpr uint32_t kIKTargetStatistic = 10;
    static constexpr uint32_t kEventStatistic = 11;
    static constexpr uint32_t kEventTextStatistic = 12;
    static constexpr uint32_t kFlagABit = 1;
    static constexpr uint32_t kFlagBBit = 2;

    cAnimResourceConst() = default;
    ~cAnimResourceConst() override = default;

    bool HasBlob() const { return mBlobSize != 0; }
    // Takes the blob when it parses as a blob of that class version, with its views.
    bool Adopt(std::unique_ptr<uint8_t[]> blob, uint32_t size, uint32_t classVersion);
    float HeaderFloat(uint32_t at) const;
    int32_t HeaderByte(uint32_t at) const { return HasBlob() ? mBlob[at] : 0; }
    // The blob as format 6 writes it: pointer fields hold the filler, padding 0, 1, 2.
    std::vector<uint8_t> StoredBlob() const;
    // Adds the detail channels' bytes to counters 14 to 17.
    void CountDetailChannels(uint32_t (&counters)[kSizeStatisticCount]) const;

    cAnimCacheLinks mCache;
    uint32_t mMemoryKB = 0;
    // The bytes read (the loaded array: one allocation, not zeroed before the read fills
    // it) and where their records lie.
    std::unique_ptr<uint8_t[]> mBlob;
    size_t mBlobSize = 0;
    // A compiled blob stays when the data read from a record is released.
    bool mCompiled = false;
    cAnimBlobLayout mLayout;
    // The objects over the records, built once per loaded blob; they end before it.
    std::unique_ptr<cAnimBlobViews> mViews;
};
