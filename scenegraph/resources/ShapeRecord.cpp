// The shape's persisted block: read in every version, written in version 8.
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"
#include "scenegraph/resources/Shape.h"

#include <bit>
#include <cstring>

namespace {

constexpr char kShapeRecordLogGroup[] = "KRPersist";
constexpr int32_t kShapeRecordLogError = 2;
// The versions that brought the referent header, the level numbers, the level list and
// levels by name.
constexpr uint32_t kShapeReferentHeaderVersion = 5;
constexpr uint32_t kShapeLevelNumberVersion = 6;
constexpr uint32_t kShapeLevelListVersion = 7;
constexpr uint32_t kShapeByNameVersion = 8;
// The fewest bytes a binding takes: two empty strings, the bool, the name count and the
// value.
constexpr uint64_t kShapeMinBindingBytes = 1 + 1 + 1 + 4 + 4;
// A level entry takes at least its bool or its reference word.
constexpr uint64_t kShapeMinLevelBytes = 1;
// One pass per bit of the 32-bit name mask, so 1u << bit in WriteBinding stays a defined shift.
constexpr uint32_t kShapeRecordMaskBits = 32;

// A count that the bytes left cannot hold, each item taking at least itemBytes, is refused
// with its reason.
bool ShapeCountFits(cIKRPersistInputSerializer* serializer, uint32_t count, uint64_t itemBytes, const char* what,
               const char* shape) {
    // Callers ask this before they resize or loop, so a damaged count is refused before it costs
    // memory or time.
    const uint64_t left = serializer->GetBytesLeft();
    // The product is taken in 64 bits. A count of 0x40000000 items of 4 bytes would wrap to 0 in
    // 32 bits and pass.
    if (uint64_t(count) * itemBytes <= left) return true;
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kShapeRecordLogGroup, kShapeRecordLogError, "shape %s: %s count %u needs %llu bytes, only %llu left in its record\n",
             shape, what, count, static_cast<unsigned long long>(uint64_t(count) * itemBytes),
             static_cast<unsigned long long>(left));
    return false;
}

// The text a material is written under: a package-local name ("*...!name") loses its
// group.
const char* ShapeWrittenMaterialName(const char* name) {
    // A null name becomes the empty string, which ReadBindings takes as no material.
    if (!name) return "";
    if (name[0] == '*') {
        // "*pack!wood" is written as "wood", and ReadBindings puts the reading record's group
        // back. A name that starts with '*' but holds no '!' is written whole.
        if (const char* bang = std::strchr(name, '!')) return bang + 1;
    }
    return name;
}

}  // namespace

void cShape::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// The parts are read in the order Write stores them, and the version from the header decides which
// fields exist. A failed part ends the read at once and leaves in place what the earlier parts
// have set.
bool cShape::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    const uint32_t version = header.mVersion;
    const bool node = version >= kShapeReferentHeaderVersion ? ReadReferentPart(serializer) : Referent::Read(serializer);
    if (!node || !ReadLevelList(serializer, version) || !ReadLevels(serializer, version)) return false;
    if (!ReadBindings(serializer)) return false;
    // Runs last because the levels and the bindings must both be in place by then.
    RebuildPartMaterials();
    return true;
}

// Leaves at least one entry in mLevelList on success. A record before version 7 holds no list, so
// nothing is consumed for it.
bool cShape::ReadLevelList(cIKRPersistInputSerializer* serializer, uint32_t version) {
    mLevelList.clear();
    if (version >= kShapeLevelListVersion) {
        const uint32_t count = serializer->ReadUint32();
        if (!ShapeCountFits(serializer, count, sizeof(int32_t), "level list", GetName())) return false;
        mLevelList.resize(count);
        if (count && !serializer->ReadSint32Array(mLevelList.data(), count)) return false;
    }
    // Covers both an older record and a stored count of 0.
    if (mLevelList.empty()) mLevelList.push_back(kDefaultLevel);
    return true;
}

// Takes a level either as a name, which goes to mPending with no geometry attached, or as a
// reference, whose geometry is added at once. A version 8 entry is number, bool, then name or
// reference. Versions 6 and 7 have number and reference, and earlier ones the reference alone.
bool cShape::ReadLevels(cIKRPersistInputSerializer* serializer, uint32_t version) {
    const uint32_t count = serializer->ReadUint32();
    if (!ShapeCountFits(serializer, count, kShapeMinLevelBytes, "level", GetName())) return false;
    const uint32_t group = serializer->GetGroupValue();
    // Counts the entries that stand for a level. With three entries of which the last two are null
    // it falls to 1, and the names of further levels are derived below.
    uint32_t counted = count;
    cKRString baseName;
    for (uint32_t i = 0; i < count; ++i) {
        // Records without level numbers put their geometry at level 0. The cast restores negative
        // numbers, which WriteLevel stores as unsigned.
        const int32_t level = version >= kShapeLevelNumberVersion ? int32_t(serializer->ReadUint32()) : 0;
        // The version test must come first: an older record has no bool here, and reading one
        // would shift all that follows.
        const bool byName = version >= kShapeByNameVersion && serializer->ReadBool();
        if (byName) {
            cKRString name, qualified;
            if (!serializer->ReadString(name)) return false;
            // The stored name is completed with this record's group before it becomes a handle.
            SGResourceKeyToName(&qualified, name.CStr(), group, nullptr);
            mPending.push_back({cSGNameHandle(qualified.CStr(), true), level});
            if (level == 0) baseName.AssignCString(qualified.CStr());
            continue;
        }
        cKRAutoRef<cIGeometryNode> geometry;
        serializer->ReadRef(cIGeometryNode::kIID, geometry.ReceiveVoid());
        // An empty reference is skipped, not treated as an error. A null first entry still counts,
        // so a null followed by one geometry gives 2 and no names are derived.
        if (!geometry) {
            if (i != 0) --counted;
            continue;
        }
        cKRAutoRef<cISGResource> resource;
        const char* name = nullptr;
        if (geometry->QueryInterface(cISGResource::kIID, resource.ReceiveVoid()) && resource) name = resource->GetName();
        // A named geometry is both listed as pending and attached below. An unnamed one is just
        // attached.
        if (name && *name) mPending.push_back({cSGNameHandle(name, true), level});
        if (level == 0) baseName.AssignCString(name ? name : "");
        AddGeometry(geometry.Get(), level);
    }
    // The base name is the one found at level 0. It is empty if that level has no name or the
    // single level has another number.
    if (counted == 1) DeriveLevelNames(baseName.CStr(), group);
    // The names are sorted before a level is loaded, and the load comes before the reduction
    // because ReduceToLevel takes the level that EnsureLevelLoaded returns.
    SortPendingNames();
    ReduceToLevel(EnsureLevelLoaded(SystemPreferredLevel()));
    return true;
}

// Replays each stored binding through the shape's own setters, keyed by part name. An entry with
// no material, no mask and value 0 makes no setter call.
bool cShape::ReadBindings(cIKRPersistInputSerializer* serializer) {
    const uint32_t count = serializer->ReadUint32();
    // An entry takes at least 11 bytes, so a count of 10 needs 110 bytes left.
    if (!ShapeCountFits(serializer, count, kShapeMinBindingBytes, "binding", GetName())) return false;
    const uint32_t group = serializer->GetGroupValue();
    for (uint32_t i = 0; i < count; ++i) {
        cKRString partName, materialName;
        if (!serializer->ReadString(partName) || !serializer->ReadString(materialName)) return false;
        // Without a material the mask and the value of the entry are still read and applied.
        if (materialName.Length() != 0) {
            cKRString qualified;
            // Group 0 means there is nothing to qualify with, so the name is used as stored.
            if (group != 0) SGResourceKeyToName(&qualified, materialName.CStr(), group, nullptr);
            SetMaterialBinding(group != 0 ? qualified.CStr() : materialName.CStr(), partName.CStr());
        }
        const bool all = serializer->ReadBool();
        const uint32_t names = serializer->ReadUint32();
        // Each name takes at least its length byte, and the value follows.
        if (!ShapeCountFits(serializer, names, 1, "mask name", GetName())) return false;
        for (uint32_t n = 0; n < names; ++n) {
            cKRString name;
            if (!serializer->ReadString(name)) return false;
            // A mask of every name writes the registry's unused bits as empty names.
            if (name.Length() != 0) AddMaskName(name.CStr(), partName.CStr());
        }
        // Bits without a registered name came in as empty strings and were skipped above, so the
        // names cannot restore a full mask. The flag sets it whole.
        if (all) AddMaskBits(kAllNames, partName.CStr());
        const uint32_t value = serializer->ReadUint32();
        if (value != 0) SetBindingValue(value, partName.CStr());
    }
    return true;
}

// Mirrors Read at the current version. Each list is preceded by its count, which the reader checks
// against the bytes left, and the first failed write ends the method.
bool cShape::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header) || !cSGResource::Write(serializer) || !WriteReferentPart(serializer))
        return false;
    if (!serializer->WriteUint32(uint32_t(mLevelList.size())) ||
        (!mLevelList.empty() && !serializer->WriteSint32Array(mLevelList.data(), uint32_t(mLevelList.size()))))
        return false;
    if (!serializer->WriteUint32(uint32_t(mLevels.size()))) return false;
    for (const sLevel& level : mLevels)
        if (!WriteLevel(serializer, level)) return false;
    if (!serializer->WriteUint32(uint32_t(mBindings.size()))) return false;
    for (const auto& [index, binding] : mBindings)
        if (!WriteBinding(serializer, binding)) return false;
    return true;
}

// Writes a named level as its name and an unnamed one as a reference to the object itself, since
// there is no key to find it by. The level must hold a geometry, which is used without a null
// test.
bool cShape::WriteLevel(cIKRPersistOutputSerializer* serializer, const sLevel& level) {
    cKRAutoRef<cISGResource> resource;
    level.geometry->QueryInterface(cISGResource::kIID, resource.ReceiveVoid());
    const char* name = resource ? resource->GetName() : nullptr;
    const bool byName = name && *name;
    if (!serializer->WriteUint32(uint32_t(level.level)) || !serializer->WriteBool(byName)) return false;
    if (!byName) return serializer->WriteRef(level.geometry->GetPersistObject());
    // The level's record is stored beside the shape's, under the key of its name.
    cKRResKey key;
    SGResourceNameToKey(&key, name, kGeometryType, nullptr);
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    // The resource cannot be null here, because byName needs a name taken from it. Without a
    // manager or a segment the save is skipped and the name alone is written.
    if (manager && resource->GetDBSegment())
        manager->SaveResource(resource->GetPersistResource(), key, resource->GetDBSegment());
    return serializer->WriteCString(name);
}

// Stores the mask as names, not bits, so the record does not depend on the order in which names
// were registered.
bool cShape::WriteBinding(cIKRPersistOutputSerializer* serializer, const sBinding& binding) {
    cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager();
    // No material, or no manager to name it, is stored as the empty string.
    const char* material = binding.material.IsEmpty() || !manager
                               ? ""
                               : ShapeWrittenMaterialName(manager->GetMaterialName(binding.material.GetIndex()));
    if (!serializer->WriteCString(binding.partName.GetString()) || !serializer->WriteCString(material) ||
        !serializer->WriteBool(binding.mask == kAllNames) ||
        !serializer->WriteUint32(uint32_t(std::popcount(binding.mask))))
        return false;
    cIKRNameIndexRegistry* registry = GetSGNameIndexRegistry();
    // Exactly one string must follow for each set bit, as popcount has already announced the
    // number. Mask 0x5 gives a count of 2 and the names of bits 0 and 2.
    for (uint32_t bit = 0; bit < kShapeRecordMaskBits; ++bit) {
        if (!(binding.mask & (1u << bit))) continue;
        // A bit without a name still writes an empty string. Leaving it out would make the reader
        // take the value's bytes for a name.
        const char* name = registry ? registry->GetName(bit) : nullptr;
        if (!serializer->WriteCString(name ? name : "")) return false;
    }
    return serializer->WriteUint32(binding.value);
}
