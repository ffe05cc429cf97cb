#include "framework/files/KRFileSystem.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "resdb/persist/KRGroupResourceFile.h"
#include "resdb/tests/GameManagerSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr uint32_t kOBJD = 0x4f424a44;
constexpr uint32_t kSTRS = 0x53545223;
constexpr uint32_t kOther = 0x41424344;
// Stored group of a package's own records.
constexpr uint32_t kLocal = 0xffffffff;

class GroupFileTest : public GameManagerTest {
protected:
    void SetUp() override {
        GameManagerTest::SetUp();
        StartManager();
    }
    cKRAutoRef<cIKRGroupResourceFile> NewFile() {
        cKRAutoRef<cIKRGroupResourceFile> file;
        EXPECT_TRUE(KRCreateInstance(cKRGroupResourceFile::kCLSID, file.Receive()) ||
                    (file = static_cast<cIKRGroupResourceFile*>(new cKRGroupResourceFile), true));
        return file;
    }
    // A package "things.package" with named records, opened through a group file.
    cKRAutoRef<cIKRGroupResourceFile> OpenThings() {
        Folder("pkg");
        const std::string path = Program("pkg\\things.package");
        EXPECT_TRUE(WritePackage(path, {{{kOBJD, kLocal, 5}, NamedRecord("  Chair\t")},
                                        {{kOBJD, kLocal, 0x10000}, NamedRecord("Hidden")},
                                        {{kOther, kLocal, 0xffff0001}, NamedRecord("High")},
                                        {{kOther, kLocal, 9}, NamedRecord("Plain")},
                                        {{kOBJD, kLocal, 6}, NamedRecord("N")},
                                        {{kOBJD, kLocal, 7}, NamedRecord("N1")},
                                        {{kSTRS, kLocal, 3}, std::vector<uint8_t>(40, 'x')}}));
        EXPECT_TRUE(mManager->AddPackageFile(cKRString(path)));
        auto file = NewFile();
        EXPECT_EQ(file->OpenPath(cKRString(path), 0), kNQStatusOk);
        return file;
    }
};

TEST_F(GroupFileTest, OpenPathCreatesAMissingPackageOnlyInModeOne) {
    Folder("pkg");
    for (uint32_t mode : {0u, 1u}) {
        const std::string path = Program("pkg\\fresh" + std::to_string(mode) + ".package");
        auto file = NewFile();
        EXPECT_EQ(file->OpenPath(cKRString(path), mode), mode == 1 ? kNQStatusOk : kNQStatusNotFound) << mode;
        EXPECT_EQ(file->IsOpen(), mode == 1);
        EXPECT_EQ(KRFileExists(cKRString(path)), mode == 1);
        EXPECT_EQ(file->GetGroupID(), mManager->GetSetId(("fresh" + std::to_string(mode)).c_str()));
    }
}

TEST_F(GroupFileTest, IndexesNamesOfTheNamedTypesAndOfHighInstances) {
    auto file = OpenThings();
    ASSERT_TRUE(file->IsOpen());
    EXPECT_EQ(file->GetOriginMode(), kNQOriginRegistered);
    uint16_t instance = 0;
    ASSERT_TRUE(file->GetInstanceOfName(kOBJD, cKRString("Chair"), instance)) << "names are trimmed";
    EXPECT_EQ(instance, 5);
    EXPECT_FALSE(file->GetInstanceOfName(kOBJD, cKRString("Hidden"), instance)) << "instance 0x10000 is skipped";
    ASSERT_TRUE(file->GetInstanceOfName(kOther, cKRString("High"), instance)) << "0xffff0001 of any type";
    EXPECT_EQ(instance, 1);
    EXPECT_FALSE(file->GetInstanceOfName(kOther, cKRString("Plain"), instance)) << "other types below 0x10000";
    cKRString name;
    ASSERT_TRUE(file->GetNameOfInstance(kOBJD, 5, name));
    EXPECT_EQ(name.View(), "Chair");

    cKRString unique("N");
    file->MakeNameUnique(kOBJD, unique);
    EXPECT_EQ(unique.View(), "N2");
    cKRString fresh("Table");
    file->MakeNameUnique(kOBJD, fresh);
    EXPECT_EQ(fresh.View(), "Table");
}

TEST_F(GroupFileTest, OpenRecordShowsTheBodyAfterTheName) {
    auto file = OpenThings();
    cKRAutoRef<cIKRDBMemoryRecord> record;
    ASSERT_TRUE(file->OpenRecordByName(kOBJD, cKRString("Chair"), record.Receive()));
    EXPECT_EQ(record->GetBaseOffset(), 64u);
    ASSERT_EQ(record->GetDataSize(), 3u);
    EXPECT_EQ(record->GetData()[2], 3);
    cKRString name;
    EXPECT_TRUE(file->GetRecordName(record, name));
    EXPECT_EQ(name.View(), "  Chair\t");

    cKRAutoRef<cIKRDBMemoryRecord> shortRecord;
    ASSERT_TRUE(file->OpenRecord(kSTRS, 3, shortRecord.Receive()));
    EXPECT_EQ(shortRecord->GetBaseOffset(), 40u) << "a record shorter than a name has no body";
    EXPECT_EQ(shortRecord->GetDataSize(), 0u);
    EXPECT_FALSE(file->OpenRecord(kSTRS, 4, shortRecord.Receive()));
}

TEST_F(GroupFileTest, WriteRecordStoresTheNameAndRefreshesTheIndex) {
    auto file = OpenThings();
    ASSERT_TRUE(file->IsWritable());
    cKRAutoRef<cIKRDBMemoryRecord> record;
    ASSERT_TRUE(mManager->CreateMemoryRecord(cIKRDBMemoryRecord::kIID, record.ReceiveVoid()));
    const uint8_t body[] = {9, 8, 7, 6};
    record->WriteBytes(body, sizeof body);
    const std::string longName(64, 'L');
    ASSERT_EQ(file->WriteRecord(record, kOBJD, 0x12345, cKRString(longName), 1), kNQStatusOk);

    uint16_t instance = 0;
    ASSERT_TRUE(file->GetInstanceOfName(kOBJD, cKRString(longName), instance)) << "the index is rebuilt";
    EXPECT_EQ(instance, 0x2345);
    cKRAutoRef<cIKRDBRecord> stored;
    ASSERT_TRUE(mManager->OpenRecordForKey({kOBJD, file->GetGroupID(), 0x2345, 0}, stored.Receive(), false));
    std::vector<uint8_t> bytes(stored->GetSize());
    ASSERT_EQ(bytes.size(), 68u) << "a 64-byte name has no terminator";
    ASSERT_TRUE(stored->Read(bytes.data(), uint32_t(bytes.size())));
    stored->Close();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 64), longName);
    EXPECT_EQ(bytes[64], 9);

    // Renaming writes the record again under its new name.
    cKRAutoRef<cIKRDBMemoryRecord> again;
    ASSERT_TRUE(file->OpenRecord(kOBJD, 0x2345, again.Receive()));
    ASSERT_EQ(file->SetRecordIdentity(again, 0, 0x2345, cKRString("Renamed"), 1), kNQStatusOk);
    EXPECT_TRUE(file->GetInstanceOfName(kOBJD, cKRString("Renamed"), instance));
    EXPECT_FALSE(file->GetInstanceOfName(kOBJD, cKRString(longName), instance));

    ASSERT_EQ(file->DeleteRecord(again), kNQStatusOk);
    EXPECT_FALSE(file->GetInstanceOfName(kOBJD, cKRString("Renamed"), instance));
    EXPECT_FALSE(mManager->HasRecord({kOBJD, file->GetGroupID(), 0x2345, 0}));
}

TEST_F(GroupFileTest, PathsAndNamesComeFromTheFirstSegment) {
    auto file = OpenThings();
    cKRString path, base, name;
    ASSERT_EQ(file->GetPath(path), kNQStatusOk);
    EXPECT_EQ(path.View(), "+" + Program("pkg\\things.package"));
    file->GetBasePath(base);
    EXPECT_EQ(base.View(), Program("pkg\\things"));
    ASSERT_EQ(file->GetName(name), kNQStatusOk);
    EXPECT_EQ(name.View(), "things");
    file->SetName(cKRString("Other"));
    ASSERT_EQ(file->GetName(name), kNQStatusOk);
    EXPECT_EQ(name.View(), "Other");

    auto none = NewFile();
    EXPECT_EQ(none->Open(0x12345678, 0), kNQStatusNotFound);
    EXPECT_EQ(none->GetPath(path), kNQStatusNotFound);
    EXPECT_TRUE(path.IsEmpty());
}

TEST_F(GroupFileTest, CloseReleasesAndReopenFindsTheGroupAgain) {
    auto file = OpenThings();
    EXPECT_EQ(file->Close(true), 0);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Reopen(), kNQStatusOk);
    uint16_t instance = 0;
    EXPECT_TRUE(file->GetInstanceOfName(kOBJD, cKRString("Chair"), instance)) << "closed segments open on demand";
}

TEST_F(GroupFileTest, CreateAndDeleteWholePackages) {
    Folder("pkg");
    const cKRString path(Program("pkg\\made.package"));
    auto file = NewFile();
    EXPECT_EQ(file->Create(path), 0);
    EXPECT_EQ(file->Create(path), -1) << "it exists now";
    EXPECT_EQ(file->Open(mManager->GetSetId("made"), 0), kNQStatusOk);
    EXPECT_EQ(file->Delete(path), kNQStatusOk);
    EXPECT_FALSE(KRFileExists(path));
    EXPECT_EQ(file->Delete(path), kNQStatusNotFound);
    EXPECT_EQ(file->Reopen(), kNQStatusNotFound) << "the set has no segment left";
}

}  // namespace
