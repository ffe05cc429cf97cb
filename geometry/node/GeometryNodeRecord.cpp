// The "_gmnd" record of the geometry node: written in version 12, read in versions 1 to 12.
#include "geometry/node/GeometryNode.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kDeformationsBuilderCLSID = 0x5ce7e026;
// The interface a deformations builder answers.
constexpr uint32_t kDeformationsBuilderIID = 0x7ce7e022;
constexpr char kNodeSuffix[] = "_gmnd";
constexpr char kContainerSuffix[] = "_gmdc";
// sizeof counts the terminator, hence the minus one: 5 characters. Both suffixes have this length.
constexpr size_t kSuffixLength = sizeof kNodeSuffix - 1;

// Versions that differ in what they store.
constexpr uint32_t kFirstVersion = 1;
constexpr uint32_t kFlagVersion = 7;              // from here: the visualisation flag
constexpr uint32_t kPaddedVersion = 11;           // only here: 2 bytes after the flag
constexpr uint32_t kThreeBoolsVersion = 6;        // only here: three bools
// Version 8 is also the first that stores a container unconditionally, so Read uses this constant
// for both limits.
constexpr uint32_t kLastBuilderListVersion = 8;   // up to here: the builder list
constexpr uint32_t kLastNoDeformationsVersion = 3;  // up to here: no deformations builder
constexpr uint32_t kFirstNamedContainerVersion = 5;  // 5 to 7: a container when named
constexpr uint32_t kLastSkippedWordsVersion = 9;  // up to here: 12 bytes before the container
constexpr uint32_t kPaddingBytes = 2;
constexpr uint32_t kThreeBools = 3;
constexpr uint32_t kSkippedWordBytes = 12;
// The least bytes an embedded object takes: its class id.
constexpr uint64_t kMinEmbeddedBytes = 4;

// format must hold exactly one conversion, for an unsigned value.
void LogNodeRecord(const char* format, uint32_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("GeometryNode", 2, format, value);
}

// Checks a count before anything is read on its strength. Dividing the bytes left, instead of
// multiplying the count, cannot overflow: with 18 bytes left and 4 each, 18 / 4 is 4, so 5 items
// are refused. UINT64_MAX bytes left sets no limit, and bytesEach must not be 0.
bool NodeRecordFits(cIKRPersistInputSerializer* serializer, uint64_t count, uint64_t bytesEach, const char* what) {
    const uint64_t left = serializer->GetBytesLeft();
    if (left == UINT64_MAX || count <= left / bytesEach) return true;
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log("GeometryNode", 2, "geometry node record: %llu %s need more than the %llu bytes left\n",
             static_cast<unsigned long long>(count), what, static_cast<unsigned long long>(left));
    return false;
}

}  // namespace

// Swaps the last five characters for the container suffix without looking at what they are:
// "tree_gmnd" gives "tree_gmdc". A name of five characters or fewer is kept whole, so "abc" gives
// "abc_gmdc", and null gives just the suffix.
std::string cGeometryNode::ContainerNameFor(const char* nodeName) {
    std::string name = nodeName ? nodeName : "";
    if (name.size() > kSuffixLength) name.resize(name.size() - kSuffixLength);
    return name + kContainerSuffix;
}

// The version given here is the one Write stores and the highest one Read accepts.
void cGeometryNode::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// ---- reading ----------------------------------------------------------------------------------

bool cGeometryNode::ReadBuilderList(cIKRPersistInputSerializer* serializer) {
    // The count comes from the record, so it is held against the bytes left before the loop trusts
    // it.
    const uint32_t count = serializer->ReadUint32();
    if (!NodeRecordFits(serializer, count, kMinEmbeddedBytes, "builders")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        cKRAutoRef<cIGeometryBuilder> builder;
        // Class id 0 stores nothing; an object that is not a builder is read and dropped.
        serializer->ReadEmbeddedObject(cIGeometryBuilder::kIID, builder.ReceiveVoid());
        // Skip(0) tells whether the record is still sound.
        if (!serializer->Skip(0)) return false;
        if (builder) AddBuilder(builder.Get());
        else LogNodeRecord("geometry node record: builder %u is empty or not a builder; skipped\n", i);
    }
    return true;
}

// Fields are taken in stored order, and each version test must consume exactly what that version
// wrote, or all later reads are shifted. A false return can leave the node partly filled, since
// earlier fields are already applied.
bool cGeometryNode::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header)) return false;
    const uint32_t version = header.mVersion;
    if (version < kFirstVersion || version > kVersion) {
        LogNodeRecord("geometry node record: version %u is not one this reader knows\n", version);
        return false;
    }
    if (!Part().Read(serializer) || !cSGResource::Read(serializer)) return false;
    if (version >= kFlagVersion) {
        if (!NodeRecordFits(serializer, 1, 1, "flag byte")) return false;
        if (serializer->ReadBool()) mFlags |= kFlagVisualize;
    }
    if (version == kPaddedVersion && !serializer->Skip(kPaddingBytes)) return false;
    if (version == kThreeBoolsVersion) {
        if (!NodeRecordFits(serializer, kThreeBools, 1, "flag bytes")) return false;
        // The values are dropped; reading them only moves the serializer on to the builder list.
        for (uint32_t i = 0; i < kThreeBools; ++i) serializer->ReadBool();
    }
    if (version <= kLastBuilderListVersion && !ReadBuilderList(serializer)) return false;
    // Versions 1 to 3 get a deformations builder added, unless one from the list just read already
    // answers that interface. If it cannot be created, reading goes on without it.
    if (version <= kLastNoDeformationsVersion) {
        cKRAutoRef<cIKRUnknown> deformations;
        if (!FindBuilder(kDeformationsBuilderIID, deformations.ReceiveVoid())) {
            cKRAutoRef<cIGeometryBuilder> made;
            if (KRCreateInstance(kDeformationsBuilderCLSID, made.Receive()) && made) AddBuilder(made.Get());
        }
    }
    const char* resourceName = cSGResource::GetName();
    const bool named = resourceName && *resourceName && GetDBSegment();
    // Versions 1 to 4 store no container, 5 to 7 only when the node has a non-empty name and a
    // segment, and 8 onwards always. The name is asked for only after the resource part has been
    // read.
    const bool storesContainer = version >= kLastBuilderListVersion ||
                                 (version >= kFirstNamedContainerVersion && version < kLastBuilderListVersion && named);
    // Without a stored container the builders stay on the node, unlike at the end of this method.
    if (!storesContainer) {
        Rebuild();
        return true;
    }
    // Versions without a container have returned by now, so this skip applies to versions 5 to 9
    // only.
    if (version <= kLastSkippedWordsVersion && !serializer->Skip(kSkippedWordBytes)) return false;
    if (!NodeRecordFits(serializer, 1, 1, "container reference")) return false;
    // Both are cleared first so that an absent reference, or a container without a resource, does
    // not leave the key of an earlier one behind.
    mContainer.Reset();
    mContainerKey = cKRResKey{};
    serializer->ReadRef(cIGeometryDataContainer::kIID, mContainer.ReceiveVoid());
    // ReadRef's outcome is not looked at, so the serializer's soundness is asked for here; a
    // missing container alone is not an error.
    if (!serializer->Skip(0)) return false;
    if (mContainer) {
        cIKRPersistResource* resource = mContainer->GetPersistResource();
        if (resource) resource->GetKey(&mContainerKey);
        if (IntegrityChecksWanted()) mContainer->CheckIntegrity();
    }
    // The builders are dropped only after the rebuild, so they are still present while it runs.
    Rebuild();
    RemoveAllBuilders();
    return true;
}

// ---- writing ----------------------------------------------------------------------------------

void cGeometryNode::SettleContainerForWrite() {
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    if (!HasContainerKey()) {
        if (!mContainer) {
            cKRAutoRef<cIGeometryDataContainer> made;
            if (!KRCreateInstance(kContainerCLSID, made.Receive()) || !made) return;
            // The builders fill the new container before it becomes the node's own.
            RunBuilders(made.Get());
            mContainer = std::move(made);
        }
        cKRAutoRef<cISGResource> resource;
        if (!mContainer->QueryInterface(cISGResource::kIID, resource.ReceiveVoid())) return;
        const std::string name = ContainerNameFor(cSGResource::GetName());
        cKRResKey key{};
        // A resource already cached under the target key is removed before this container takes
        // the name.
        if (manager && SGResourceNameToKey(&key, name.c_str(), kContainerCLSID, nullptr) && manager->IsCached(key))
            manager->RemoveResource(key);
        resource->SetName(name.c_str(), GetDBSegment());
    } else if (!mContainer && manager) {
        manager->GetResource(mContainerKey, cIGeometryDataContainer::kIID, mContainer.ReceiveVoid(), 0, 0);
    }
    if (!mContainer) return;
    // The key is read after the naming above, so mContainerKey follows the container's current
    // identity.
    cIKRPersistResource* persist = mContainer->GetPersistResource();
    if (persist) persist->GetKey(&mContainerKey);
    cKRAutoRef<cISGResource> resource;
    if (mContainer->QueryInterface(cISGResource::kIID, resource.ReceiveVoid())) resource->SetModified(true);
}

// Writes header, part, resource, visualisation flag and container reference, the order in which
// Read takes them for the current version. Any change in order or size here needs a new version
// and a matching branch in Read.
bool cGeometryNode::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header) || !Part().Write(serializer) || !cSGResource::Write(serializer) ||
        !serializer->WriteBool((mFlags & kFlagVisualize) != 0))
        return false;
    // Settled only once the earlier fields are written, so a failure there leaves the container
    // untouched. It must precede WriteRef, as it may create or fetch the container.
    SettleContainerForWrite();
    // A container that cannot be had is written as an absent reference.
    cIKRPersistObject* container = mContainer ? mContainer->GetIdentity() : nullptr;
    return serializer->WriteRef(container);
}
