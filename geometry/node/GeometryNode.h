#pragma once
#include "framework/com/KRCreationSerial.h"
#include "framework/com/KRAutoRef.h"
#include "geometry/node/GeometryNodeData.h"
#include "scenegraph/api/IGeometryBuilder.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/ObjectGraphNode.h"
#include "scenegraph/persist/SGResource.h"

#include <cstdint>
#include <vector>

// The geometry node ("_gmnd", type and class id 0x7ba3838c): a scene-graph node and a
// scene-graph resource in one object with one reference count (the node's; the resource
// part's count is not used). It owns, or knows how to get, one geometry data container:
// a direct reference, the container's resource key, or a chain of builders that make a
// fresh container. From the container it builds its device data (GeometryNodeData.h).
//
// Records come from strangers: a builder list names classes by id (only builders are
// kept), and a container's groups may reach past their lists (such groups get no part).
// Game-side nodes that rewrite their vertices as they draw derive from it and replace
// DrawPart.
class cGeometryNode : public cObjectGraphNodeT<cIGeometryNode>, public cSGResource, public cIGeometryParts {
    using Node = cObjectGraphNodeT<cIGeometryNode>;

public:
    static constexpr uint32_t kCLSID = 0x7ba3838c;
    static constexpr char kClassName[] = "cGeometryNode";
    static constexpr uint32_t kVersion = 12;
    // The class of the containers the node makes.
    static constexpr uint32_t kContainerCLSID = 0xac4f8687;
    // Node flag: build the three vector-visualisation parts.
    static constexpr uint32_t kFlagVisualize = kGeometryNodeFlagVisualize;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return Node::AddRef(); }
    uint32_t Release() override { return Node::Release(); }
    uint32_t GetRefCount() override { return Node::GetRefCount(); }
    bool IsSupportedInterface(uint32_t iid) override;
    // Geometry nodes are shared by reference, never copied: nothing is made.
    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;

    // Messages: the base's handling, then "BuildGeometry" rebuilds and a device event of
    // code 1 remakes the device data.
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;
    // The listeners first (in order), then the connected objects.
    void BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) override;
    // True only with at least one listener, every listener and the base answering true;
    // every listener is asked.
    bool BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) override;

    // The node's own operations (cIGeometryNode).
    cIGeometryParts* GetGeometryParts() override;
    void SetFlags(uint32_t flags) override;
    void AddBuilder(cIGeometryBuilder* builder) override;
    void RemoveAllBuilders() override;
    void Rebuild() override;
    bool FindBuilder(uint32_t iid, void** out) override;
    void AddMessageListener(cIKRConnectable* listener) override;
    void RemoveMessageListener(cIKRConnectable* listener) override;
    int32_t SetGeometryDataContainer(cIGeometryDataContainer* container) override;
    bool GetGeometryDataContainer(cIGeometryDataContainer** out) override;
    void SetBoneVolumes(uint32_t count, cIKRUnknown* const* volumes) override;
    uint32_t GetFlags() override { return mFlags; }
    void GetAllPartNames(cGeometryNameRange* out) override;
    uint32_t CountPartsNamed(const char* name) override;
    void FindPartsNamed(cGeometryPartIndexRange* out, const char* name) override;
    const char* GetPartName(uint32_t part) override;
    const cSGNameHandle& GetPartNameHandle(uint32_t part) override;
    const char* GetMorphTargetGroupName(uint32_t index) override;
    const char* GetMorphTargetChannelName(uint32_t index) override;
    const sGeometryBoneBounds* GetBoneBounds() override { return &mData.boneBounds; }

    // The drawable interface (GeometryNodeParts.cpp): the render context gives the device,
    // its state and the dynamic buffers. Part indices past the parts are refused.
    bool PrepareForDevice(bool makeStateBlocks) override;
    uint32_t GetCreationSerial() override { return mPartsSerial; }
    const sGeometryDescription* GetDescription() override { return &mData.description; }
    const sGeometryPart* GetPart(uint32_t partIndex) override;
    int32_t ProcessPartVertices(uint32_t partIndex, cKRRenderContext* context,
                                nKRGraphic4::cIVertexDeclaration* outputDeclaration, bool hardwareBuffer) override;
    int32_t DrawProcessedPart(uint32_t partIndex, cKRRenderContext* context, int32_t firstVertex) override;
    int32_t DrawPart(uint32_t partIndex, cKRRenderContext* context, bool useStateBlock, bool withStream1) override;

    // The record (GeometryNodeRecord.cpp).
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    cIKRPersistObject* GetIdentity() override { return static_cast<cISGResource*>(this); }
    cIKRPersistObject* GetSerializable() override { return static_cast<cISGResource*>(this); }
    cIKRPersistObject* GetPersistObject() override { return static_cast<cISGResource*>(this); }
    const char* GetNameSuffix() override { return "_gmnd"; }
    const char* GetTypeCode() override { return "5gn"; }
    // The resource name, else the node name.
    const char* GetName() override;
    using Node::SetName;
    using cSGResource::SetName;

    // What the node holds, for its own library and tests.
    const cKRResKey& GetContainerKey() const { return mContainerKey; }
    bool HoldsContainer() const { return bool(mContainer); }
    uint32_t GetBuilderCount() const { return uint32_t(mBuilders.size()); }
    cIGeometryBuilder* GetBuilder(uint32_t index) const {
        return index < mBuilders.size() ? mBuilders[index].Get() : nullptr;
    }
    const sGeometryNodeData& GetData() const { return mData; }
    bool IsPrepared() const { return mData.prepared; }
    bool HasFailed() const { return mData.failed; }

    // The name a container made for the node takes: the node's resource name less its
    // last five characters (the suffix's length) when longer than five, then "_gmdc".
    static std::string ContainerNameFor(const char* nodeName);

protected:
    cGeometryNode();
    ~cGeometryNode() override;
    // The device data, for derived nodes that draw it their own way.
    sGeometryNodeData& MutableData() { return mData; }

private:
    uint32_t mPartsSerial = KRNextCreationSerial();

    // The event descriptions: the node base's plus the geometry and device events.
    const cKREventTypeTable& GetEventTable() override;

    // The property "geomCheckGeomDataIntegrity" (false when unset).
    static bool IntegrityChecksWanted();
    // Keeps a held container; else loads it by key, else builds it with the chain.
    void EnsureContainer();
    // Runs every builder on the container in chain order (checking it after each when
    // the integrity property is set).
    void RunBuilders(cIGeometryDataContainer* container);
    // Drops the container when it can be loaded or built again.
    void DropContainerIfRecreatable();
    bool HasContainerKey() const { return mContainerKey.mType != 0; }
    // Settles and names the container before a write (see Write).
    void SettleContainerForWrite();
    void OnDeviceEvent(const void* record);
    void ListenToDevice();
    void StopListening();
    // Reads a block's builder list (versions 8 and older): only builders are kept.
    bool ReadBuilderList(cIKRPersistInputSerializer* serializer);

    // Hears the graphics system's device events for the node (it holds no reference to the
    // node; the node disconnects it before it goes).
    // Calls every listener registered when the walk starts and still registered when its
    // turn comes, so one removed meanwhile (perhaps to be destroyed) is not called.
    template <class Call>
    void WalkListeners(Call call);

    class cDeviceListener final : public cKRConnectable {
    public:
        explicit cDeviceListener(cGeometryNode* owner) : mOwner(owner) {}
        void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;
        void Detach() { mOwner = nullptr; }

    private:
        cGeometryNode* mOwner;
    };

    uint32_t mFlags = 0;
    sGeometryNodeData mData;
    // Whether the listeners were last told of a good build (and so may hold its tables).
    bool mListenersHoldData = false;
    // Not referenced: a shape listens to the node it holds, so a reference back would be a
    // cycle; a listener removes itself before it goes. Null: removed during a walk.
    std::vector<cIKRConnectable*> mListeners;
    uint32_t mListenerWalks = 0;  // walks of mListeners in progress
    std::vector<cKRAutoRef<cIGeometryBuilder>> mBuilders;
    cKRAutoRef<cIGeometryDataContainer> mContainer;
    cKRResKey mContainerKey{};
    cKRAutoRef<cDeviceListener> mDeviceListener;
    cIKRConnectable* mDeviceSource = nullptr;  // not counted: the framework owns it
};
