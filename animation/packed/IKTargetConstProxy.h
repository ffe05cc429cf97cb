/*
 * Declares a read-only view that puts one IK target record behind the same interface as an
 * editable target. The object itself holds just what its base keeps, the set of views and the
 * start of the record, and each id getter goes through Field to the blob. Callers must therefore
 * work with ids, as the text getters have nothing to give.
 */
#pragma once
#include "animation/ik/IIKTarget.h"
#include "animation/packed/PackedViewBase.h"
#include "framework/com/KRUnknownOwned.h"

#include <cstdint>

// An IK target record of a packed animation (43 bytes: owning target, chain within it,
// index, six name ids) read in place. It keeps no names: the name queries answer null;
// setters do nothing.
class cIKTargetConstProxy final : public cKRUnknownOwned<cIIKTarget>, private cPackedViewBase {
public:
    // GetClassInfo hands out this id together with the name and version below.
    static constexpr uint32_t kCLSID = 0xeb2a8e03;
    static constexpr char kClassName[] = "cIKTargetConstProxy";
    static constexpr uint32_t kVersion = 2;

    // Keeps the pointer to the views without owning it, so the view must not be used after they
    // are gone.
    cIKTargetConstProxy(cAnimBlobViews* views, uint32_t record) : cPackedViewBase(views, record) {}

    bool QueryInterface(uint32_t iid, void** out) override;
    // Reports success without touching the serializer; the data is already in the blob.
    bool Read(cIKRPersistInputSerializer*) override { return true; }
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer*) override { return true; }
    cIKRPersistObject* GetIdentity() override;

    // Callers get no sign that a setter was ignored, so reading the value back is the only way to
    // notice.
    void SetOwner(cIKRPersistObject*) override {}
    void SetIndex(int32_t) override {}
    void SetName(const char*) override {}
    void SetOrientationName(const char*) override {}
    void SetSecondOrientationName(const char*) override {}
    void SetPositionName(const char*) override {}
    void SetTargetChannelName(const char*) override {}
    // The chain record that holds the IK target.
    cIKRPersistObject* GetOwner() const override;
    int32_t GetIndex() const override;
    const char* GetName() const override { return nullptr; }
    const char* GetMirroredName() const override { return nullptr; }
    const char* GetOrientationName() const override { return nullptr; }
    const char* GetSecondOrientationName() const override { return nullptr; }
    const char* GetPositionName() const override { return nullptr; }
    const char* GetTargetChannelName() const override { return nullptr; }
    uint32_t GetNameId() const override;
    uint32_t GetMirroredNameId() const override;
    uint32_t GetOrientationId() const override;
    uint32_t GetSecondOrientationId() const override;
    uint32_t GetPositionId() const override;
    uint32_t GetTargetChannelId() const override;
    bool MatchesChannel(uint32_t nameId, uint32_t attributeId) const override;
    bool IsFirstPosition(uint32_t nameId) const override;

private:
    // Loads four bytes at an offset within the record, with no range check: the offset must be one
    // of the record's id fields.
    uint32_t Field(uint32_t at) const;
};
