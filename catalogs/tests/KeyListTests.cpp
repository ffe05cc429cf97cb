/*
 * Checks when a companion key list, which shares group and instance with the resource that uses
 * it, may be deleted. The test writes a package with a list, a part that uses it, a record no
 * factory loads and a second list. While the part is there, DeleteUnusedResourceKeyList must
 * refuse; once the part's record and resource are gone, it must delete the list. The stub factory
 * lets the manager load the part, so that it can be asked for the part-item interface.
 */
#include "catalogs/records/NQResKeyProperties.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "resdb/persist/KRPersistResourceFactory.h"
#include "resdb/segments/KRSegmentWriteAccess.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kPartLikeType = 0x7e570001;
constexpr uint32_t kPartItemIID = 0x8c1571d6;

// A resource that answers the part-item interface, as a record that uses a key list does.
class cPartLike final : public cKRPersistResource {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // The pointer handed out is the plain resource interface, enough for a caller that asks
        // only whether the part-item interface is answered.
        if (iid == kPartItemIID) return KRAnswerInterface<cIKRPersistResource>(this, out);
        return cKRPersistResource::QueryInterface(iid, out);
    }
};

class cPartLikeFactory final : public cKRPersistResourceFactory {
public:
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        if (type != kPartLikeType) return false;
        cKRAutoRef<cPartLike> part(new cPartLike);
        return part->QueryInterface(iid, out);
    }
    // Succeeds without touching the stream, so the part's one-byte body is enough to load it.
    bool DoReadResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return true; }
    bool DoWriteResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return true; }
};

}  // namespace

class KeyList : public CatalogServiceTest {};

TEST_F(KeyList, AnUnusedCompanionListIsDeletedAndAUsedOneStays) {
    const uint32_t group = 0x7f000010, instance = 0x42;
    const cKRResKey list(kNQResKeyListType, group, instance, 0);
    const cKRResKey deleted(0x0c1fe246, group, instance, 0);
    const cKRResKey part(kPartLikeType, group, instance, 0);
    // Same group and instance, but of a type no factory loads: it does not hold the list.
    const cKRResKey unloadable(0x7e570002, group, instance, 0);
    // No other record here has instance 0x486d, so the refusal expected below cannot come from a
    // resource that uses this list.
    const cKRResKey sharedList(kNQResKeyListType, group, 0x486d, 0);
    const std::string package = Program("parts.package");
    ASSERT_TRUE(WritePackage(package, {{list, {0, 0, 0, 0}},
                                       {part, {1}},
                                       {unloadable, {2}},
                                       {sharedList, {0, 0, 0, 0}}}));
    StartManager();
    cKRAutoRef<cIKRPersistResourceFactory> factory(new cPartLikeFactory);
    ASSERT_TRUE(mManager->RegisterFactory(0x7e570003, kPartLikeType, factory));
    AddPackage(package);
    cKRAutoRef<cIKRDBSegment> segment;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(package), segment.Receive()));

    EXPECT_FALSE(DeleteUnusedResourceKeyList(nullptr, deleted));
    EXPECT_FALSE(DeleteUnusedResourceKeyList(segment, cKRResKey(0x0c1fe246, group, 0x486d, 0)));
    EXPECT_TRUE(segment->HasRecord(sharedList));
    EXPECT_FALSE(DeleteUnusedResourceKeyList(segment, deleted));
    EXPECT_TRUE(segment->HasRecord(list));
    ASSERT_TRUE(KRReopenForWrite(segment));  // registered read only
    ASSERT_TRUE(segment->DeleteRecord(part));
    // The manager's own resource for the key has to go as well as the record before the list is
    // asked about again.
    mManager->RemoveResource(part);
    EXPECT_TRUE(DeleteUnusedResourceKeyList(segment, deleted));
    EXPECT_FALSE(segment->HasRecord(list));
    EXPECT_TRUE(segment->HasRecord(unloadable));
}
