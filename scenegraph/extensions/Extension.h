#pragma once
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRSerializable.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/SGConnectable.h"

// The base of scene-graph extensions: the connectable object base, the owner node and
// next link of the owner's extension list, and the persisted "cExtension" part (its class
// header alone). Derived classes write their own header, this part, then their fields.
//
// An extension belongs to the record of the resource that holds its owner node: its
// identity is the owner's, and an unowned extension has none.
class cExtension : public cSGConnectableT<cIExtension>, public cIKRPersistObject {
public:
    static constexpr char kClassName[] = "cExtension";
    static constexpr uint32_t kVersion = 3;

    // Answers 1 and the connectable id with the connectable base, the identity id without
    // a reference, the extension id, and the serializable and persisted-object ids.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRConnectable::AddRef(); }
    uint32_t Release() override { return cKRConnectable::Release(); }

    cIKRSerializable* GetSerializable() override { return this; }
    cIObjectGraphNode* GetOwner() override { return mOwner; }
    const cIObjectGraphNode* GetOwner() const override { return mOwner; }
    cIExtension* GetNext() override { return mNext.Get(); }
    const cIExtension* GetNext() const override { return mNext.Get(); }
    void SetOwner(cIObjectGraphNode* owner) override { mOwner = owner; }
    void SetNext(cIExtension* next) override { mNext = next; }
    bool IsSupportedInterface(uint32_t iid) override;
    bool IsPersistent() override { return true; }
    void GetName(cKRString& out) override;

    // The "cExtension" part: its class header alone (read and not checked).
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    // The owner's identity; null while unowned.
    cIKRPersistObject* GetIdentity() override;

protected:
    cExtension() = default;
    ~cExtension() override = default;

    // Helpers for derived classes: the header of their own class info, then this part.
    bool ReadHeaders(cIKRPersistInputSerializer* serializer, cKRSerialClassInfo* own);
    bool WriteHeaders(cIKRPersistOutputSerializer* serializer);

private:
    cIObjectGraphNode* mOwner = nullptr;
    cKRAutoRef<cIExtension> mNext;
};
