/*
 * Tests the application info entries and the resource fix-up pass. The info tests cover typed
 * access, the text dump and a round trip through a package file; the pass tests use stub
 * processors that write each step to a shared log, so order and repetition can be compared
 * exactly. Both run on a framework fixture with a fixed command line.
 */
#include "properties/NQPropertySetResourceFactory.h"
#include "console/NQAppInfo.h"
#include "console/NQResourceFixupPass.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRSystemInfo.h"
#include "platform/tests/TempFolder.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

cKRAutoRef<cNQAppInfo> NewAppInfo() {
    cKRAutoRef<cNQAppInfo> info;
    info.Adopt(static_cast<cNQAppInfo*>(static_cast<cINQAppInfo*>(cNQAppInfo::Create())));
    info->AddRef();
    return info;
}

// The preset text survives when Dump writes nothing, which lets the tests tell "no set" from a
// dump with content.
std::string DumpOf(cNQAppInfo& info) {
    cKRString text("(nothing)");
    info.Dump(text);
    return text.ToStdString();
}

class AppInfo : public FrameWorkFixture {
protected:
    void SetUp() override {
        // The base has to run first, because it provides the framework used on the next line.
        FrameWorkFixture::SetUp();
        mFrameWork->SetCommandLineText("program");
    }
};

TEST_F(AppInfo, ValuesAreReadOnlyWithTheirOwnType) {
    cKRAutoRef<cNQAppInfo> info = NewAppInfo();
    uint32_t number = 0;
    cKRString text;
    EXPECT_FALSE(info->GetUint(2, &number)) << "no set yet";
    EXPECT_EQ(DumpOf(*info), "(nothing)");
    // The first stored value creates the set; until then reads fail.
    info->SetUint(2, 7);
    info->SetString(0, cKRString("Keepall"));
    EXPECT_TRUE(info->GetUint(2, &number));
    EXPECT_EQ(number, 7u);
    // Number 2 holds an unsigned value and number 0 a string, so reading each as the other type
    // fails instead of converting.
    EXPECT_FALSE(info->GetString(2, text));
    EXPECT_FALSE(info->GetUint(0, &number));
    EXPECT_TRUE(info->GetString(0, text));
    EXPECT_EQ(text.ToStdString(), "Keepall");
    EXPECT_FALSE(info->GetUint(5, &number));
    std::vector<int32_t> numbers;
    info->GetNumbers(&numbers);
    // Sorted because the test does not depend on the order in which the numbers are listed.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 2}));
}

// The standard entries of the running application, and an entry of a type the dump does
// not show.
TEST_F(AppInfo, DumpListsLabelsAndMarksOtherTypes) {
    static const sKRVersionString kStrings[] = {{"FileVersion", "4.5.6"}, {nullptr, nullptr}};
    static const sKRVersionTable kTable = {true, 0x0409, 0x04b0, kStrings};
    KRSetVersionTable(&kTable);
    class NamedApp final : public cKRApp {
    public:
        NamedApp() : cKRApp(0x7e57a991, "Keepall") {}
    };
    cKRAutoRef<NamedApp> app(new NamedApp);
    KRSetApp(app);
    cKRAutoRef<cNQAppInfo> info = NewAppInfo();
    info->FillStandard();
    EXPECT_EQ(DumpOf(*info), "(nothing)") << "FillStandard needs a set";
    // Any stored entry creates the set, so the second FillStandard takes effect where the first
    // did nothing. Number 9 has no label and appears in the dump as its number.
    info->SetUint(9, 3);
    info->FillStandard();
    EXPECT_FALSE(info->Load(0, 0)) << "no resource manager: the set stays";
    info->SetString(4, cKRString("x"));
    // Cleared before the dump, so the version line below must come from what FillStandard stored
    // and not from the table. It also keeps the table from reaching later tests.
    KRSetVersionTable(nullptr);
    const std::string dump = DumpOf(*info);
    // A search from the end limited to position 0 matches only at the start, so this checks the
    // heading as a prefix.
    EXPECT_EQ(dump.rfind("===== Save Game Info =====\n", 0), 0u) << dump;
    for (const char* line : {"Application Name = Keepall\n", "Application Version = 4.5.6\n", "9 = 3\n", "4 = x\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
}

// A saved entry comes back through the resource manager; a float set by other code is
// dumped as unsupported.
TEST_F(AppInfo, SavesAndLoadsThroughTheResourceManager) {
    TempFolder folder;
    cKRAutoRef<cKRPersistResourceManager> manager(new cKRPersistResourceManager);
    mFrameWork->AddSystemService(manager);
    cKRAutoRef<cKRPersistResourceFactory> factory;
    factory.Adopt(static_cast<cKRPersistResourceFactory*>(cNQPropertySetResourceFactory::Create()));
    factory->AddRef();
    // The manager needs a factory for this resource type before the entries can be saved and
    // loaded as resources.
    ASSERT_TRUE(manager->RegisterFactory(cNQPropertySetResourceFactory::kCLSID, cNQAppInfo::kResourceType, factory));
    cKRAutoRef<cKRDBSegmentPackedFile> segment;
    segment.Adopt(KRDBSegmentPackedFileOpen(cKRString(folder.Program("saved.package").c_str()), true, true));
    ASSERT_TRUE(segment);
    // This ID is the group that Save and Load name below, so the segment gets it before it is
    // added to the manager.
    ASSERT_TRUE(segment->SetSegmentID(0x7f000123));
    ASSERT_TRUE(manager->AddSegment(segment));

    cKRAutoRef<cNQAppInfo> info = NewAppInfo();
    info->SetString(0, cKRString("Keepall"));
    info->SetUint(2, 11);
    ASSERT_TRUE(info->Save(0x7f000123, 5));
    cKRAutoRef<cNQAppInfo> loaded = NewAppInfo();
    // Instance 6 was never saved. The failed load leaves the object usable, as the next line shows
    // with instance 5.
    EXPECT_FALSE(loaded->Load(0x7f000123, 6));
    ASSERT_TRUE(loaded->Load(0x7f000123, 5));
    uint32_t language = 0;
    EXPECT_TRUE(loaded->GetUint(2, &language));
    EXPECT_EQ(language, 11u);
    cKRAutoRef<cIKRPersistResource> resource;
    // Fetches the resource under the key used for loading. A change made through it shows up in
    // the dump of "loaded", so both work on the same object.
    ASSERT_TRUE(manager->GetResource({cNQAppInfo::kResourceType, 0x7f000123, 5, 0}, cIKRPersistResource::kIID,
                                     resource.ReceiveVoid(), 0, 0));
    cKRAutoRef<cIKRPropertySet> set;
    ASSERT_TRUE(resource->QueryInterface(cIKRPropertySet::kIID, set.ReceiveVoid()));
    // Properties are named by the entry's number as text, so "3" adds entry 3, with a float that
    // the info class has to dump without knowing how to show it.
    set->SetProperty("3", AnyFloat32(1.5f));
    EXPECT_NE(DumpOf(*loaded).find("3 = <unsupported value>\n"), std::string::npos) << DumpOf(*loaded);
    // The segment leaves the manager before it is closed, and the manager is shut down last.
    manager->RemoveSegment(segment);
    segment->Close();
    manager->Shutdown();
}

// A processor that reports a change in its first passes and records every step.
class Processor final : public cINQResourceProcessor {
public:
    Processor(int changes, bool finishes, std::vector<std::string>* log, char name)
        : mChanges(changes), mFinishes(finishes), mLog(log), mName(name) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    // Fixed counts, because these objects live on the stack and must not be deleted by a release.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool Apply(cIKRUnknown*) override {
        mLog->push_back(std::string("apply ") + mName);
        return mFinishes;
    }
    bool Change(cIKRUnknown*) override {
        mLog->push_back(std::string("change ") + mName);
        // Reports a change for the first mChanges calls: with 1, the first call gives true and the
        // second, like those after it, false.
        return mChanges-- > 0;
    }
    bool Finish(cIKRUnknown*) override {
        mLog->push_back(std::string("finish ") + mName);
        return mFinishes;
    }

private:
    int mChanges;
    bool mFinishes;
    std::vector<std::string>* mLog;
    char mName;
};

class FixupResource final : public cINQFixupResource {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Other interfaces are refused, so the pass skips registration here and its result depends
        // on the finishing steps alone.
        if (iid != kIID) return false;
        *out = this;
        return true;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    void GetProcessors(std::vector<cINQResourceProcessor*>& out) override { out = processors; }
    void SetSource(const cKRResKey&, cIKRDBSegment*, uint32_t) override {}
    std::vector<cINQResourceProcessor*> processors;
};

cKRAutoRef<cINQResourceFixupPass> NewPass() {
    cKRAutoRef<cINQResourceFixupPass> pass;
    pass.Adopt(static_cast<cINQResourceFixupPass*>(cNQResourceFixupPass::Create()));
    // Create returns the pass with count 0 and Adopt adds none, so this gives the holder its one
    // reference.
    pass->AddRef();
    return pass;
}

// Every processor takes part in every pass, one pass more than the last that changed
// something, then the finishing steps once.
using FixupPass = AppInfo;

TEST_F(FixupPass, RunsPassesUntilNothingChanges) {
    struct Case {
        int changesA, changesB;
        int passes;
    } cases[] = {{0, 0, 1}, {1, 0, 2}, {3, 1, 4}, {0, 2, 3}};
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Processor a(c.changesA, true, &log, 'a'), b(c.changesB, true, &log, 'b');
        FixupResource resource;
        // The null entry checks that empty places are skipped without disturbing the order.
        resource.processors = {&a, nullptr, &b};
        EXPECT_TRUE(NewPass()->RunToFixedPoint(&resource));
        std::vector<std::string> expected;
        for (int i = 0; i < c.passes; ++i) expected.insert(expected.end(), {"change a", "change b"});
        expected.insert(expected.end(), {"finish a", "finish b"});
        EXPECT_EQ(log, expected) << c.changesA << "," << c.changesB;
    }
    std::vector<std::string> log;
    Processor good(0, true, &log, 'g'), bad(0, false, &log, 'x');
    FixupResource resource;
    // The failing processor comes first, so the last log entry proves that the one behind it still
    // ran.
    resource.processors = {&bad, &good};
    EXPECT_FALSE(NewPass()->RunToFixedPoint(&resource));
    EXPECT_FALSE(NewPass()->ApplyProcessors(&resource));
    EXPECT_EQ(log.back(), "apply g") << "a failure does not stop the others";
    EXPECT_FALSE(NewPass()->RunToFixedPoint(nullptr));
}

}  // namespace
