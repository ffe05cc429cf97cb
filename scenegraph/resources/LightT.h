#pragma once
#include "framework/com/KREventTypeTable.h"
#include "math/KRBoundingBox.h"
#include "math/KRTransform.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/ReferentNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/resources/ILight.h"

// The event tables of the lights: the tree messages and "BoundsUpdated"; the standard
// lights add "LightDependentAttributesChanged".
const cKREventTypeTable& SGLightEventTable();
const cKREventTypeTable& SGStandardLightEventTable();

// The base of every light over its kind interface (cIStandardLight or one of the special
// kinds): a scene-graph resource and a referent node in one object with one reference
// count (the node's). Answers the kind's id, cILight and the referent-node id with the
// kind interface, then the node's and the resource's ids. The kind's radiance until a
// class says otherwise is a constant. Persisted block "cLightT" version 1: the resource
// part, then the referent part.
template <class tKind, uint32_t kConstantRadiance>
class cLightT : public cReferentNodeT<tKind>, public cSGResource {
    using Referent = cReferentNodeT<tKind>;

public:
    static constexpr char kLightClassName[] = "cLightT";
    static constexpr uint32_t kLightVersion = 1;
    static constexpr char kNameSuffix[] = "_lght";

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        if (iid == tKind::kIID || iid == cILight::kIID || iid == cILight::kReferentIID)
            return KRAnswerInterface<tKind>(this, out);
        if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID || iid == cISGResource::kIID ||
            iid == cISGResource::kPersistResource2IID)
            return KRAnswerInterface<cISGResource>(this, out);
        if (iid == cIKRPersistResource::kIID) return KRAnswerInterface<cIKRPersistResource>(this, out);
        return Referent::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return Referent::AddRef(); }
    uint32_t Release() override { return Referent::Release(); }
    uint32_t GetRefCount() override { return Referent::GetRefCount(); }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == tKind::kIID || iid == cILight::kIID || iid == cILight::kReferentIID ||
               Referent::IsSupportedInterface(iid);
    }

    void AddUser(cICompositionTreeNode* node) override { Referent::AddUser(node); }
    void RemoveUser(cICompositionTreeNode* node) override { Referent::RemoveUser(node); }
    uint32_t GetUserCount() override { return uint32_t(Referent::GetUsers().size()); }
    cISGResource* GetLightResource() override { return this; }
    const cIStandardLight* GetStandardLight() const override { return nullptr; }
    cIStandardLight* GetStandardLight() override { return nullptr; }
    cIKRShapeVolume* GetBoundingVolume() override { return nullptr; }
    float GetMaxRadianceInBox(const cKRBoundingBox&, const cKRTransform&) override { return float(kConstantRadiance); }
    float GetRadianceAt(const Vector3f&) override { return float(kConstantRadiance); }

    // The resource name when the light has one, else the node name.
    const char* GetName() override {
        const char* resourceName = cSGResource::GetName();
        return resourceName && *resourceName ? resourceName : Referent::GetName();
    }
    using Referent::SetName;
    using cSGResource::SetName;
    cIKRPersistObject* GetSerializable() override { return static_cast<cISGResource*>(this); }
    cIKRPersistObject* GetPersistObject() override { return static_cast<cISGResource*>(this); }
    // A light is its own identity.
    cIKRPersistObject* GetIdentity() override { return static_cast<cISGResource*>(this); }
    const char* GetNameSuffix() override { return kNameSuffix; }

protected:
    cLightT() = default;
    ~cLightT() override = default;

    const cKREventTypeTable& GetEventTable() override { return SGLightEventTable(); }

    // The "cLightT" block: header (not examined), resource part, referent part.
    bool ReadLightPart(cIKRPersistInputSerializer* serializer) {
        cKRSerialClassInfo header;
        return serializer->ReadClassHeader(&header) && cSGResource::Read(serializer) &&
               Referent::ReadReferentPart(serializer);
    }
    bool WriteLightPart(cIKRPersistOutputSerializer* serializer) {
        cKRSerialClassInfo header;
        header.mName = kLightClassName;
        header.mTag = 0;
        header.mVersion = kLightVersion;
        return serializer->WriteClassHeader(header) && cSGResource::Write(serializer) &&
               Referent::WriteReferentPart(serializer);
    }
    // What every clone takes: the referent part (the resource part stays empty).
    void CopyLightPartInto(cLightT* clone) { this->Part().CloneInto(clone); }

    // Writes a class header.
    static bool WriteHeader(cIKRPersistOutputSerializer* serializer, const char* name, uint32_t tag,
                            uint32_t version) {
        cKRSerialClassInfo header;
        header.mName = name;
        header.mTag = tag;
        header.mVersion = version;
        return serializer->WriteClassHeader(header);
    }
    // Tells the users and connections with an empty value.
    void Tell(uint32_t messageId) {
        cKRTypedNone empty;
        this->BroadcastMessage(messageId, 0, &empty);
    }
};
