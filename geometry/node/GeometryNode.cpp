/*
 * Runs a scene-graph node that turns one geometry data container into device data and tells its
 * listeners when that data changes. Builds go through Rebuild: it obtains a container (held,
 * loaded by key, or made by the builder chain), builds mData from it, drops the container if it
 * can be had again, then broadcasts. New flags, a build message and a usable device lead there,
 * while changing the container or the builders does not, so the caller asks for that rebuild.
 * Listeners and the device source are uncounted pointers, so the order of removal and teardown
 * matters.
 */
#include "geometry/node/GeometryNode.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRPropertySet.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4System.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kDeviceBecameUsable = 1;
// The event code is an int32 at byte 4, so a device event record must have at least 8 readable
// bytes.
constexpr size_t kEventCodeOffset = 4;
// The descriptions of the node's own messages: count 2 (1 for the query), 8 bytes.
constexpr uint32_t kNodeMessageKind = 1;
constexpr uint32_t kNodeMessageValueType = 0x7b256782;
constexpr uint32_t kNodeMessageCount = 2;
constexpr uint32_t kNodeQueryCount = 1;
constexpr uint32_t kNodeMessageSize = 8;

}  // namespace

// The property is looked up afresh on each call, so a change takes effect at the next run of the
// builders. Without the property service the answer is false.
bool cGeometryNode::IntegrityChecksWanted() {
    cKRServiceRef<cIKRPropertySet> properties(kKRApplicationPropertiesServiceID);
    if (!properties) return false;
    AnyBoolean check(false);
    properties->GetPropertyValue("geomCheckGeomDataIntegrity", check);
    return check.Get();
}

cIKRUnknown* cGeometryNode::Create() { return static_cast<cIGeometryNode*>(new cGeometryNode); }

cGeometryNode::cGeometryNode() : mDeviceListener(new cDeviceListener(this)) {
    UpdateGeometryDescription(mData);
    ListenToDevice();
}

// The listener and the builders are reference counted and may outlive the node through other
// holders. Each has its pointer back to the node cleared here, or a late event or builder call
// would reach a destroyed object.
cGeometryNode::~cGeometryNode() {
    StopListening();
    mDeviceListener->Detach();
    for (auto& builder : mBuilders) builder->SetOwner(nullptr);
}

bool cGeometryNode::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIGeometryNode::kIID) return KRAnswerInterface<cIGeometryNode>(this, out);
    if (iid == cIGeometryParts::kIID) return KRAnswerInterface<cIGeometryParts>(this, out);
    // This branch hands out the pointer without adding a reference, so the caller must not release
    // it.
    if (iid == kUncountedIID) {
        *out = static_cast<cIGeometryNode*>(this);
        return true;
    }
    // The persisted object of the node is its resource.
    if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID || iid == cISGResource::kIID ||
        iid == cISGResource::kPersistResource2IID)
        return KRAnswerInterface<cISGResource>(this, out);
    if (iid == cIKRPersistResource::kIID) return KRAnswerInterface<cIKRPersistResource>(this, out);
    return Node::QueryInterface(iid, out);
}

bool cGeometryNode::IsSupportedInterface(uint32_t iid) {
    return iid == cIGeometryNode::kIID || Node::IsSupportedInterface(iid);
}

bool cGeometryNode::Clone(uint32_t, uint32_t, void** out, cSGCloneContext*) {
    if (out) *out = nullptr;
    return false;
}

const char* cGeometryNode::GetName() {
    const char* resourceName = cSGResource::GetName();
    return resourceName && *resourceName ? resourceName : Node::GetName();
}

const cKREventTypeTable& cGeometryNode::GetEventTable() {
    static const cKREventTypeTable table = [] {
        // Starts from a copy of the composition messages, so the additions below stay out of the
        // shared table. The static is filled once, on first use, for all nodes.
        cKREventTypeTable made = SGCompositionMessageTable();
        KRAddEventType(made, {kSGMsgGeometryNodeUpdated, "GeometryNodeUpdated", kNodeMessageKind, kNodeMessageValueType,
                              kNodeMessageCount, kNodeMessageSize});
        KRAddEventType(made, {kSGMsgHandleGeometryNodeUpdated, "HandleGeometryNodeUpdated", kNodeMessageKind,
                              kNodeMessageValueType, kNodeQueryCount, kNodeMessageSize});
        KRAddEventType(made, {kSGMsgBuildGeometry, "BuildGeometry", kNodeMessageKind, kNodeMessageValueType, kNodeMessageCount,
                              kNodeMessageSize});
        KRAddEventType(made, {nKRGraphic4::kCurrentDeviceEventID, "CurrentDeviceEvent", kNodeMessageKind,
                              nKRGraphic4::kDeviceEventParameterType, kNodeMessageCount, kNodeMessageSize});
        return made;
    }();
    return table;
}

// ---- messages -----------------------------------------------------------------------------

void cGeometryNode::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    Node::HandleMessage(messageId, word, data, source);
    if (messageId == kSGMsgBuildGeometry) Rebuild();
    else if (messageId == nKRGraphic4::kCurrentDeviceEventID) OnDeviceEvent(data);
}

// A listener may remove itself or another while it hears the message: the walk goes by
// index over the listeners present at its start, a removal during it leaves a null there,
// and the last walk to end closes the gaps. Listeners added meanwhile wait for the next walk.
template <class Call>
void cGeometryNode::WalkListeners(Call call) {
    struct Walk {
        cGeometryNode& node;
        explicit Walk(cGeometryNode& n) : node(n) { ++node.mListenerWalks; }
        ~Walk() {
            if (--node.mListenerWalks == 0) std::erase(node.mListeners, nullptr);
        }
    } walk(*this);
    // The count stays valid for the whole walk: removals only null their slot while a walk runs,
    // and additions go to the end. Indexing afresh each time also survives a reallocation by
    // push_back, which an iterator would not.
    const size_t count = mListeners.size();
    for (size_t i = 0; i < count; ++i)
        if (cIKRConnectable* listener = mListeners[i]) call(listener);
}

void cGeometryNode::BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) {
    WalkListeners([&](cIKRConnectable* listener) {
        listener->HandleMessage(messageId, word, data, static_cast<cIGeometryNode*>(this));
    });
    Node::BroadcastMessage(messageId, word, data);
}

bool cGeometryNode::BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) {
    bool any = false;
    bool all = true;
    WalkListeners([&](cIKRConnectable* listener) {
        any = true;
        // HandleQuery stands left of the && so that a false answer from one listener does not keep
        // the later ones from being asked.
        all = listener->HandleQuery(messageId, word, data) && all;
    });
    return Node::BroadcastQuery(messageId, word, data) && any && all;
}

// Duplicates are kept: a listener added twice is called twice per walk and needs two removals.
void cGeometryNode::AddMessageListener(cIKRConnectable* listener) {
    if (listener) mListeners.push_back(listener);
}

void cGeometryNode::RemoveMessageListener(cIKRConnectable* listener) {
    // Null must be turned away here, since during a walk the list may hold null gaps that the
    // search would match.
    if (!listener) return;
    auto found = std::find(mListeners.begin(), mListeners.end(), listener);
    if (found == mListeners.end()) return;
    // With listeners A, B, C, if A removes B while it is called, slot 1 becomes null and C is
    // still met at index 2. Erasing would move C to index 1, so the walk would skip it and read
    // past the end.
    if (mListenerWalks > 0)
        *found = nullptr;
    else
        mListeners.erase(found);
}

// ---- device events --------------------------------------------------------------------------

void cGeometryNode::cDeviceListener::HandleMessage(uint32_t messageId, uintptr_t word, void* data,
                                                   cIKRConnectable* source) {
    cKRConnectable::HandleMessage(messageId, word, data, source);
    if (mOwner && messageId == nKRGraphic4::kCurrentDeviceEventID) mOwner->OnDeviceEvent(data);
}

void cGeometryNode::OnDeviceEvent(const void* record) {
    if (!record) return;
    int32_t code = 0;
    std::memcpy(&code, static_cast<const uint8_t*>(record) + kEventCodeOffset, sizeof code);
    // Other codes are ignored, and so is a usable event when no device is current, leaving the
    // existing data untouched.
    if (code != kDeviceBecameUsable || !nKRGraphic4::GetCurrentDevice()) return;
    // Clears the earlier failure and releases what was made before, then sets up the declarations,
    // all ahead of the rebuild that fills mData again.
    mData.failed = false;
    mData.stream0Buffer.Reset();
    ReleaseGeometryHardwareObjects(mData);
    SetupGeometryDeclarations(mData, false, false);
    Rebuild();
}

// If the system service is not there, mDeviceSource stays null, which makes StopListening do
// nothing.
void cGeometryNode::ListenToDevice() {
    cKRServiceRef<cIKRConnectable> system(nKRGraphic4::kSystemServiceID, nKRGraphic4::cISystem::kIID);
    if (!system) return;
    system->Connect(nKRGraphic4::kMsgCurrentDeviceEvent, mDeviceListener.Get(), nKRGraphic4::kMsgCurrentDeviceEvent);
    mDeviceSource = system.Get();
}

void cGeometryNode::StopListening() {
    if (!mDeviceSource) return;
    // Only while the same system still runs: a stopped framework took its connections along.
    cKRServiceRef<cIKRConnectable> system(nKRGraphic4::kSystemServiceID, nKRGraphic4::cISystem::kIID);
    // The stored pointer is only compared until it matches the running system; it is uncounted and
    // may point to an object that is gone.
    if (system.Get() == mDeviceSource)
        mDeviceSource->Disconnect(nKRGraphic4::kMsgCurrentDeviceEvent, mDeviceListener.Get(),
                                  nKRGraphic4::kMsgCurrentDeviceEvent);
    mDeviceSource = nullptr;
}

// ---- builders and rebuilds --------------------------------------------------------------------

void cGeometryNode::SetFlags(uint32_t flags) {
    if (flags == mFlags) return;
    mFlags = flags;
    Rebuild();
}

void cGeometryNode::AddBuilder(cIGeometryBuilder* builder) {
    if (!builder) return;
    mBuilders.emplace_back(builder);
    builder->SetOwner(static_cast<cIGeometryNode*>(this));
}

// Owners are cleared before the references go, because a builder held elsewhere lives on.
void cGeometryNode::RemoveAllBuilders() {
    for (auto& builder : mBuilders) builder->SetOwner(nullptr);
    mBuilders.clear();
}

bool cGeometryNode::FindBuilder(uint32_t iid, void** out) {
    if (!out) return false;
    *out = nullptr;
    for (auto& builder : mBuilders)
        if (builder->QueryInterface(iid, out)) return true;
    return false;
}

void cGeometryNode::RunBuilders(cIGeometryDataContainer* container) {
    const bool check = IntegrityChecksWanted();
    // A builder may change the chain while it runs (its message rebuilds): walk a copy.
    const std::vector<cKRAutoRef<cIGeometryBuilder>> builders = mBuilders;
    for (const auto& builder : builders) {
        builder->BuildGeometry(container);
        if (check) container->CheckIntegrity();
    }
}

// The sources have a fixed precedence: held container, key, builders. A key that fails to load
// leaves mContainer null without falling back to the builders.
void cGeometryNode::EnsureContainer() {
    if (mContainer) return;
    if (HasContainerKey()) {
        cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
        if (manager) manager->GetResource(mContainerKey, cIGeometryDataContainer::kIID, mContainer.ReceiveVoid(), 0, 0);
        return;
    }
    if (mBuilders.empty()) return;
    cKRAutoRef<cIGeometryDataContainer> made;
    if (!KRCreateInstance(kContainerCLSID, made.Receive()) || !made) return;
    RunBuilders(made.Get());
    // Stored only after the whole chain has run, so mContainer never shows a partly built
    // container.
    mContainer = std::move(made);
}

void cGeometryNode::DropContainerIfRecreatable() {
    // A container given directly, with neither key nor builders, is kept, since nothing could
    // bring it back.
    if (HasContainerKey() || !mBuilders.empty()) mContainer.Reset();
}

void cGeometryNode::Rebuild() {
    EnsureContainer();
    if (!mContainer) return;
    // Held across the build: a builder's broadcast may drop the node's reference.
    cKRAutoRef<cIGeometryDataContainer> container = mContainer;
    const cKRResult<void> built = BuildGeometryNodeData(mData, container.Get(), mFlags);
    DropContainerIfRecreatable();
    if (!built) {
        cBQDebugMessage(8, "KRSceneGraphGeometryNode", __LINE__)
            .Log("GeometryNode", 2, "Failure whilst initializing geometry node: %s\n", built.Reason().c_str());
        // The failed build left the node empty. Listeners hear of it only when they were
        // told of data before: they hold its counts and tables, which are gone now.
        if (!mListenersHoldData) return;
    }
    // After a good build, a first failure is still broadcast and sets this to false; a second
    // failure in a row then returns silently above. A later success is broadcast again.
    mListenersHoldData = built.Ok();
    // Every listener gets the message before any gets the query, whose answer is not used.
    BroadcastMessage(kSGMsgGeometryNodeUpdated, 0, nullptr);
    BroadcastQuery(kSGMsgHandleGeometryNodeUpdated, 0, nullptr);
}

// Clearing the key makes the given container the source for the next rebuild. If the node also has
// builders, that rebuild uses it once and drops it, and the one after runs the builders.
int32_t cGeometryNode::SetGeometryDataContainer(cIGeometryDataContainer* container) {
    mContainer = container;
    mContainerKey = cKRResKey{};
    return 0;
}

bool cGeometryNode::GetGeometryDataContainer(cIGeometryDataContainer** out) {
    if (!out) return false;
    *out = nullptr;
    EnsureContainer();
    if (!mContainer) return false;
    *out = mContainer.Get();
    (*out)->AddRef();
    // The caller's reference was taken above, so the container outlives this drop. With a key or
    // builders, each call may therefore load or build it again.
    DropContainerIfRecreatable();
    return true;
}

void cGeometryNode::SetBoneVolumes(uint32_t count, cIKRUnknown* const* volumes) {
    SetGeometryBoneVolumes(mData, count, volumes);
}
