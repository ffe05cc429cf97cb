#pragma once
#include "resdb/persist/KRSerializable.h"
#include "scenegraph/api/IGeometryBuilder.h"
#include "scenegraph/nodes/SGConnectable.h"

// The base of every geometry builder: the connectable object base (count atomic, with the
// has-connections flag), the owning node (no reference), its notification, and the
// persisted "cGeometryBuilder" part (its class header alone). A builder's block is its
// own class header, this part, then its fields.
class cGeometryBuilder : public cSGConnectableT<cIGeometryBuilder>, public cIKRSerializable {
public:
    static constexpr char kClassName[] = "cGeometryBuilder";
    static constexpr uint32_t kVersion = 3;

    // Answers the serializable id with the persist interface, the builder id, 1 and the
    // connectable id with the builder interface (referenced), the identity id without a
    // reference; nothing else. Derived builders answer their own ids first.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRConnectable::AddRef(); }
    uint32_t Release() override { return cKRConnectable::Release(); }

    // The owner hears the message first, then every connected listener.
    void BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) override;
    void SetOwner(cIKRConnectable* owner) override { mOwner = owner; }
    cIKRConnectable* GetOwner() const { return mOwner; }

    // The base part: its class header alone (read and not kept).
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

protected:
    cGeometryBuilder() = default;
    ~cGeometryBuilder() override = default;

    // The events every builder describes: the process-wide ones and "BuildGeometry".
    const cKREventTypeTable& GetEventTable() override;
    // Tells the owner and listeners that the builder's data changed.
    void NotifyChanged() { BroadcastMessage(kGeometryMsgBuildGeometry, 0, nullptr); }
    // Helpers for derived builders: their own class header, then the base part.
    bool ReadHeaders(cIKRPersistInputSerializer* serializer, cKRSerialClassInfo* own);
    bool WriteHeaders(cIKRPersistOutputSerializer* serializer);

private:
    cIKRConnectable* mOwner = nullptr;
};
