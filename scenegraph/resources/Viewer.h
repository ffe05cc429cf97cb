#pragma once
#include "scenegraph/nodes/ObjectGraphNode.h"
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/resources/IViewer.h"
#include "scenegraph/resources/ViewerRecord.h"

// The viewer resource ("_view", type and class id 0xbca76ddc): a scene-graph resource and
// an object-graph node in one object with one reference count (the node's), holding one
// viewer record. Viewer reference nodes of old versions copy their records from it.
//
// Persisted block "cViewer" version 17 (every version read): the resource part, the node
// part, before version 17 seven words that are dropped, the materials, sixteen floats,
// whether the projection is orthographic and the four orthographic extents. The eye
// offset, the target-aspect flag and an explicit matrix are not stored.
class cViewer final : public cObjectGraphNodeT<cIViewer>, public cSGResource {
    using Node = cObjectGraphNodeT<cIViewer>;

public:
    static constexpr uint32_t kCLSID = 0xbca76ddc;
    static constexpr char kClassName[] = "cViewer";
    static constexpr uint32_t kVersion = 17;
    static constexpr char kNameSuffix[] = "_view";
    static constexpr char kTypeCode[] = "5vr";

    static cIKRUnknown* Create() { return static_cast<cIViewer*>(new cViewer); }

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return Node::AddRef(); }
    uint32_t Release() override { return Node::Release(); }
    uint32_t GetRefCount() override { return Node::GetRefCount(); }
    bool IsSupportedInterface(uint32_t iid) override;
    // Viewers are shared by reference, never copied.
    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;

    const cViewerRecord& GetViewerRecord() override { return mRecord; }
    cViewerRecord& Record() { return mRecord; }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    // Writes the version-17 block Read reads.
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    cIKRPersistObject* GetIdentity() override { return static_cast<cISGResource*>(this); }
    cIKRPersistObject* GetSerializable() override { return static_cast<cISGResource*>(this); }
    cIKRPersistObject* GetPersistObject() override { return static_cast<cISGResource*>(this); }
    const char* GetNameSuffix() override { return kNameSuffix; }
    const char* GetTypeCode() override { return kTypeCode; }
    // The resource name, else the node name.
    const char* GetName() override;
    using Node::SetName;
    using cSGResource::SetName;

private:
    cViewer() = default;
    ~cViewer() override = default;

    const cKREventTypeTable& GetEventTable() override;

    cViewerRecord mRecord;
};
