/*
 * Converts the resource keys of part items to and from properties. Writing produces only the index
 * form, while reading also takes the triple form, whose group may stand for the package the record
 * came from and is then resolved through the segment. The group read picks one form for all
 * references, and the single read lets a valid index override the triple.
 */
#include "catalogs/parts/NQPartResourceKey.h"

#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRPath.h"
#include "framework/files/KRStringHash.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/managers/KRResKeyMapping.h"


namespace {

// Leaves the top byte free for kNQLocalGroupMark.
constexpr uint32_t kLocalGroupHashMask = 0x00ffffff;


// The group of the segment's package when the stored group names that package; else the
// stored group.
uint32_t ResolveLocalGroup(uint32_t group, cIKRDBSegment* segment) {
    // Without a segment there is no package name to compare, so the stored group stands.
    if ((group & kNQLocalGroupMark) != kNQLocalGroupMark || !segment) return group;
    cKRAutoRef<cIKRResKeyMapper> mapper;
    // A segment that maps no keys has no group of its own to offer.
    if (!segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid())) return group;
    cIKRDBSegment* own = mapper->GetSegment();
    if (!own) return group;
    cKRString path;
    own->GetPath(path);
    cKRString name;
    KRSplitPath(path, nullptr, nullptr, &name, nullptr);
    const uint32_t hash = KRHashString24(name.CStr(), true) & kLocalGroupHashMask;
    // With a name hash of 0x123456, a stored 0x7f123456 becomes the mapper's group, while
    // 0x7f000001 names some other package and is returned unchanged.
    return group == (hash | kNQLocalGroupMark) ? mapper->GetGroup() : group;
}

}  // namespace

// The result does not tell whether any property was found; a missing one leaves its part of the
// key as the caller set it.
bool ReadPartResourceKey(cKRResKey& key, const char* prefix, cIKRPropertySet& set, cIKRDBSegment* segment) {
    NQReadUint32(set, cNQPropertyName(prefix, "restypeid").c_str(), key.mType);
    uint32_t group = 0;
    if (NQReadUint32(set, cNQPropertyName(prefix, "groupid").c_str(), group)) key.mGroup = ResolveLocalGroup(group, segment);
    NQReadUint32(set, cNQPropertyName(prefix, "id").c_str(), key.mInstance);
    return true;
}

bool ReadPartKeyIndex(cKRResKey& key, const char* name, cIKRPropertySet& set, const cKRResKeyList* keys) {
    uint32_t index = 0;
    // The list is tested before its size is used. A list of 3 keys accepts 0 to 2; on failure the
    // caller's key is unchanged.
    if (!keys || !NQReadUint32(set, name, index) || index >= keys->size()) return false;
    key = (*keys)[index];
    return true;
}

void WritePartKeyIndex(const cKRResKey& key, const char* name, cIKRPropertySet& set, cKRResKeyList* keys) {
    // The index holds only for this list, so one list must serve the whole record.
    NQWriteUint32(set, name, FindOrAddResourceKey(key, keys));
}

namespace {

void ReadTriple(const sNQPartKeyRef& ref, cIKRPropertySet& set, cIKRDBSegment* segment) {
    // Starts from a fresh key, so parts missing from the record do not keep values from the old
    // one.
    cKRResKey key;
    ReadPartResourceKey(key, ref.name, set, segment);
    *ref.key = key;
}

}  // namespace

void ReadPartKeyRefs(std::initializer_list<sNQPartKeyRef> refs, cIKRPropertySet& set, const cKRResKeyList* keys,
                     cIKRDBSegment* segment) {
    // The first reference is looked at next, which an empty list does not have.
    if (refs.size() == 0) return;
    if (set.HasProperty(cNQPropertyName(refs.begin()->name, "restypeid").c_str())) {
        for (const sNQPartKeyRef& ref : refs) ReadTriple(ref, set, segment);
        return;
    }
    // A missing or out-of-range index leaves that one key as it was and does not affect the
    // others.
    for (const sNQPartKeyRef& ref : refs) ReadPartKeyIndex(*ref.key, cNQPropertyName(ref.name, "keyidx").c_str(), set, keys);
}

void ReadPartKeyRef(const sNQPartKeyRef& ref, cIKRPropertySet& set, const cKRResKeyList* keys,
                    cIKRDBSegment* segment) {
    if (set.HasProperty(cNQPropertyName(ref.name, "restypeid").c_str())) ReadTriple(ref, set, segment);
    // Must come second, since a valid index has to win; an invalid one keeps the triple's key.
    ReadPartKeyIndex(*ref.key, cNQPropertyName(ref.name, "keyidx").c_str(), set, keys);
}

void WritePartKeyRefs(std::initializer_list<sNQPartKeyRef> refs, cIKRPropertySet& set, cKRResKeyList* keys) {
    for (const sNQPartKeyRef& ref : refs) WritePartKeyIndex(*ref.key, cNQPropertyName(ref.name, "keyidx").c_str(), set, keys);
}
