/*
 * Tests the string reference resource, which reads one string set out of a group and serves its
 * texts by an index counted from zero. The fixture writes a package with two sets, adds it to the
 * manager and keeps the group id it gets back. The tests then load the sets by group, from an open
 * group file, or through the manager, and look at texts, keys, lower-casing, cloning and caching.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "resdb/persist/KRGroupResourceFile.h"
#include "resdb/persist/KRStringRefResource.h"
#include "resdb/persist/KRStringSetRecord.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/tests/GameManagerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stored group of a package's own records.
constexpr uint32_t kLocal = 0xffffffff;
// An instance whose low 16 bits are negative as a 16-bit number.
constexpr uint32_t kHighInstance = 0x8001;

// A string set in the layout of the default language with comments.
std::vector<uint8_t> Labels(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The format word and the entry count are stored low byte first. Each entry follows as text,
    // zero, comment, zero, so Chair with the comment seat takes 11 bytes.
    std::vector<uint8_t> body{uint8_t(kKRStringSetDefaultWithComments), uint8_t(kKRStringSetDefaultWithComments >> 8),
                              uint8_t(entries.size()), uint8_t(entries.size() >> 8)};
    for (const auto& [text, comment] : entries) {
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
        body.insert(body.end(), comment.begin(), comment.end());
        body.push_back(0);
    }
    return NamedRecord("labels", body);
}

class StringRefTest : public GameManagerTest {
protected:
    void SetUp() override {
        GameManagerTest::SetUp();
        ASSERT_TRUE(LinkStringRefClass());
        StartManager();
        Folder("pkg");
        const std::string path = Program("pkg\\labels.package");
        ASSERT_TRUE(WritePackage(path, {{{kKRStringSetType, kLocal, 0x81}, Labels({{"Chair", "seat"}, {"TABLE", ""}})},
                                        {{kKRStringSetType, kLocal, kHighInstance}, Labels({{"High", ""}})}}));
        ASSERT_TRUE(mManager->AddPackageFile(cKRString(path)));
        // The records are stored under kLocal but are asked for by this id, which can be fetched
        // only once the package has been added.
        mGroup = mManager->GetSetId("labels");
    }
    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    // A failure comes back as an empty reference, so a caller has to check it before use.
    static cKRAutoRef<cIKRStringRefResource> Make() {
        cKRAutoRef<cIKRStringRefResource> made;
        EXPECT_TRUE(KRCreateInstance(cKRStringRefResource::kCLSID, made.Receive()));
        return made;
    }
    // The starting text survives when GetString writes nothing, so an index out of range shows up
    // as "untouched".
    static std::string Text(cIKRStringRefResource* set, int32_t i) {
        cKRString out("untouched");
        set->GetString(&out, i);
        return out.ToStdString();
    }

    uint32_t mGroup = 0;
};

TEST_F(StringRefTest, ReadsTheGroupsSetCountingEntriesFromZero) {
    auto set = Make();
    ASSERT_TRUE(set);
    EXPECT_EQ(set->LoadFromGroup(mGroup, 0x81), kNQStatusOk);
    EXPECT_EQ(set->GetGroup(), mGroup);
    EXPECT_EQ(set->GetID(), 0x81);
    EXPECT_EQ(set->GetCount(), 2);
    EXPECT_EQ(Text(set, 0), "Chair");
    EXPECT_EQ(Text(set, 1), "TABLE");
    EXPECT_EQ(Text(set, 2), "untouched");
    EXPECT_EQ(set->GetStringRef(1).ToStdString(), "TABLE");
    // Past the end this call gives an empty string, whereas GetString leaves its output alone.
    EXPECT_EQ(set->GetStringRef(5).Length(), 0u);
    cKRString comment;
    ASSERT_TRUE(set->GetComment(&comment, 0));
    EXPECT_EQ(comment.ToStdString(), "seat");

    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(set->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    cKRResKey key;
    resource->GetKey(&key);
    // The key carries the type of this class and not kKRStringSetType, the type of the record the
    // texts were read from.
    EXPECT_EQ(key, cKRResKey(cKRStringRefResource::kCLSID, mGroup, 0x81, 0));
    EXPECT_EQ(resource->GetType(), cKRStringRefResource::kCLSID);

    // A group nobody has opens nothing and says why.
    auto missing = Make();
    EXPECT_EQ(missing->LoadFromGroup(0x7e000000, 0x81), kNQStatusNotFound);
    EXPECT_EQ(missing->GetCount(), 0);
}

TEST_F(StringRefTest, TheKeysInstanceIsTheSixteenBitIdSignExtended) {
    auto set = Make();
    ASSERT_EQ(set->LoadFromGroup(mGroup, kHighInstance), kNQStatusOk);
    // 0x8001 as a signed 16-bit number is -32767. The record is still found under 0x00008001,
    // while the resource's own key reports 0xffff8001.
    EXPECT_EQ(set->GetID(), int16_t(kHighInstance));
    EXPECT_EQ(Text(set, 0), "High");
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(set->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    EXPECT_EQ(resource->GetInstance(), 0xffff8001u);
}

TEST_F(StringRefTest, LowerCasesOnceAndClonesCopyTheTexts) {
    auto set = Make();
    ASSERT_EQ(set->LoadFromGroup(mGroup, 0x81), kNQStatusOk);
    EXPECT_FALSE(set->IsLowerCase());
    set->MakeLowerCase();
    EXPECT_TRUE(set->IsLowerCase());
    EXPECT_EQ(Text(set, 0), "chair");
    EXPECT_EQ(Text(set, 1), "table");

    cKRAutoRef<cIKRStringRefResource> copy;
    // The clone is taken after lower-casing, so it must hold the changed texts and not the stored
    // ones.
    ASSERT_TRUE(set->Clone(copy.Receive()));
    EXPECT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(Text(copy, 1), "table");
    EXPECT_EQ(copy->GetGroup(), 0u) << "a copy is not backed by a record";

    cKRAutoRef<cIKRGroupResourceFile> file(new cKRGroupResourceFile);
    ASSERT_EQ(file->Open(mGroup, 4), kNQStatusOk);
    // Loading replaces the old contents with the other set. The capital in "High" shows that the
    // earlier lower-casing is not applied to the new texts.
    set->LoadFromFile(file, kHighInstance);
    EXPECT_FALSE(set->IsLowerCase()) << "loading again clears the flag";
    EXPECT_EQ(Text(set, 0), "High");
}

// The resource manager answers a string reference it does not hold with this class,
// made once and then served from its caches.
TEST_F(StringRefTest, TheManagerFallsBackToItAndCachesIt) {
    // The package has no record of this type, only string sets, so the manager has to build the
    // answer from the set with the same group and instance.
    const cKRResKey key(cKRStringRefResource::kCLSID, mGroup, 0x81, 0);
    cKRAutoRef<cIKRStringRefResource> first, second;
    ASSERT_TRUE(mManager->LoadOrCreateStringRef(key, cIKRStringRefResource::kIID, first.ReceiveVoid()));
    EXPECT_EQ(first->GetCount(), 2);
    EXPECT_EQ(Text(first, 0), "Chair");
    EXPECT_TRUE(mManager->IsCached(key));
    ASSERT_TRUE(mManager->LoadOrCreateStringRef(key, cIKRStringRefResource::kIID, second.ReceiveVoid()));
    // The same pointer proves that the second request was served from the cache and not read
    // again.
    EXPECT_EQ(second.Get(), first.Get());
}

}  // namespace
