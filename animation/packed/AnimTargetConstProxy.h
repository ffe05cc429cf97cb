/*
 * Presents one target of a packed animation through cIAnimTarget, for reading only. Getters go
 * through the view base to the shared views, while setters and edits drop their arguments without
 * reporting an error. An object holds little more than its position and record offset, so it can
 * be used only while the set that made it exists.
 */
#pragma once
#include "animation/packed/IAnimTarget.h"
#include "animation/packed/PackedViewBase.h"
#include "framework/com/KRUnknownOwned.h"

#include <cstdint>

class cIIKChain;
class cISharedChannel;

// A target record of a packed animation (28 bytes: kind, channel count, IK chain count,
// channel record form, name length) read in place. Setters and editing do nothing.
class cAnimTargetConstProxy final : public cKRUnknownOwned<cIAnimTarget>, private cPackedViewBase {
public:
    // The tag, name and version that GetClassInfo reports.
    static constexpr uint32_t kCLSID = 0xa9de45bb;
    static constexpr char kClassName[] = "cAnimTargetConstProxy";
    static constexpr uint32_t kVersion = 3;

    // index: the target's position in the resource.
    cAnimTargetConstProxy(cAnimBlobViews* views, uint32_t index, uint32_t record);

    bool QueryInterface(uint32_t iid, void** out) override;
    // Answers success without touching the serializer, as Write does, so a caller cannot tell from
    // the result that nothing was transferred.
    bool Read(cIKRPersistInputSerializer*) override { return true; }
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer*) override { return true; }
    cIKRPersistObject* GetIdentity() override;

    void SetOwner(cIKRPersistObject*) override {}
    void SetName(const char*) override {}
    void SetKind(int32_t) override {}
    // The channel is neither stored nor released, so the caller keeps whatever reference it had.
    void AddChannel(cISharedChannel*) override {}
    void RemoveChannel(uint32_t) override {}
    // Null when index is not below GetChannelCount(). The object belongs to the views.
    cISharedChannel* GetChannel(uint32_t index) const override;
    cISharedChannel* FindChannel(const char* name, uint32_t attributeId) const override;
    cISharedChannel* FindChannelById(uint32_t nameId, uint32_t attributeId) const override;
    void AddIKChain(cIIKChain*) override {}
    void RemoveIKChain(uint32_t) override {}
    cIIKChain* GetIKChain(uint32_t index) const override;
    // Packed chains keep no names: this finds none of them.
    cIIKChain* FindIKChain(const char* name) const override;
    cIIKChain* FindIKChainById(uint32_t nameId) const override;
    cIKRPersistObject* GetOwner() const override { return ViewOwner(); }
    const char* GetName() const override;
    int32_t GetKind() const override;
    bool IsBoneTarget() const override;
    int32_t IndexOfChannel(const cISharedChannel* channel) const override;
    uint32_t GetChannelCount() const override;
    bool IsChannelOutsideIK(uint32_t index) const override;
    bool IsIKPositionChannel(uint32_t index) const override;
    bool HasIKTargetIndex(int32_t index) const override;
    int32_t IndexOfIKChain(const cIIKChain* chain) const override;
    uint32_t GetIKChainCount() const override;

private:
    // Position of this target's entry in the layout. It must belong to the same target as the
    // record offset given to the base, since the kind is read from the record and the counts and
    // name from the entry.
    uint32_t mIndex;
};
