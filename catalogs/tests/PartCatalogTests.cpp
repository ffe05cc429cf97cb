#include "catalogs/NQCatalogCOMDirector.h"
#include "catalogs/parts/NQPartCatalog.h"
#include "catalogs/parts/NQPartItemMeshOverlay.h"
#include "catalogs/parts/NQPartItemSkin.h"
#include "catalogs/parts/NQPartItemSkinTone.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "console/NQCharacterCOMDirector.h"
#include "framework/com/KRCOM.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/packagesets/NQDirectoryIds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

namespace {

constexpr uint8_t kAdult = 0x08;
constexpr uint8_t kFemale = 0x02;
constexpr uint8_t kMale = 0x01;
const cNQGUID kToneA = {{2, 0, 0, 0}};
const cNQGUID kToneB = {{3, 0, 0, 0}};
const cNQGUID kCreator = {{1, 0, 0, 0}};
const cNQGUID kFamily = {{4, 0, 0, 0}};

struct sSkin {
    const char* name;
    uint8_t age, gender, species, outfit;
    cNQGUID tone, creator;
};

cKRAutoRef<cNQPartItemSkin> Skin(const sSkin& s) {
    auto skin = MakeItem<cNQPartItemSkin>();
    skin->SetName(s.name);
    skin->SetAge(s.age);
    skin->SetGender(s.gender);
    skin->SetSpecies(s.species);
    skin->SetOutfit(s.outfit);
    skin->SetSkinTone(s.tone);
    skin->SetCreator(s.creator);
    return skin;
}

cKRAutoRef<cNQPartItemSkinTone> Tone(const char* name, const cKRResKey& key = {}) {
    auto tone = MakeItem<cNQPartItemSkinTone>();
    tone->SetName(name);
    tone->SetAge(kAdult);
    tone->SetGender(kFemale);
    tone->SetKey(key);
    return tone;
}

template <class Kind>
std::vector<std::string> Names(const std::vector<Kind*>& found) {
    std::vector<std::string> names;
    for (Kind* kind : found) names.push_back(kind->GetPartItem()->GetName());
    return names;
}

std::vector<std::string> Names(const std::vector<cINQPartItem*>& found) {
    std::vector<std::string> names;
    for (cINQPartItem* item : found) names.push_back(item->GetName());
    return names;
}

}  // namespace

class PartCatalog : public CatalogServiceTest {
protected:
    // The catalog made directly over the manager; its sources are the folders the test
    // gave the application.
    void StartCatalog(bool writable = true) {
        StartManager();
        mCatalog.Adopt(static_cast<cNQPartCatalog*>(static_cast<cIKRSystemService*>(cNQPartCatalog::Create())));
        mCatalog->AddRef();
        mCatalog->SetIdSource(sCountingIds());
        mCatalog->SetWritableCheck([writable](const cKRString&) { return writable; });
        ASSERT_TRUE(mCatalog->Init());
    }
    void TearDown() override {
        if (mCatalog) mCatalog->Shutdown();
        mCatalog.Reset();
        CatalogServiceTest::TearDown();
    }
    // A new package in a folder of the temporary tree, opened by the manager for writing.
    cIKRDBSegment* NewPackage(const std::string& folder, const char* name) {
        cKRAutoRef<cIKRResKeyMapper> mapper;
        EXPECT_TRUE(mManager->OpenPackage(cIKRResKeyMapper::kIID, mapper.ReceiveVoid(), 1, cKRString(Folder(folder)),
                                          cKRString(name), 1, true));
        return mapper ? mapper->GetSegment() : nullptr;
    }
    std::vector<std::string> SegmentPaths() {
        std::vector<cKRString> paths;
        mCatalog->GetSegmentPaths(paths);
        std::vector<std::string> texts;
        for (const auto& path : paths) texts.push_back(path.CStr());
        return texts;
    }
    cKRAutoRef<cNQPartCatalog> mCatalog;
};

// The search rules: ages and genders must share a bit, species 0 on either side matches,
// an item without a tone suits every tone, creators match exactly; the outfit byte picks
// the skins indexed under that bit when it is one, else every skin is walked.
TEST_F(PartCatalog, SearchesApplyTheFilterTable) {
    StartCatalog();
    EXPECT_EQ(mCatalog->GetAllCategoriesMask(), 0u);
    EXPECT_EQ(mCatalog->GetCategoryCount(), 11u);
    cIKRDBSegment* package = NewPackage("Parts/", "Mine");
    ASSERT_TRUE(mCatalog->AddSegment(package, false));
    const cNQGUID null{};
    const sSkin skins[] = {{"casual", kAdult, kFemale, 1, 0x01, kToneA, kCreator},
                           {"swim", kAdult, kFemale, 0, 0x02, null, null},
                           {"plain", kAdult, kFemale | kMale, 2, 0x00, kToneB, null},
                           {"wide", kAdult, kFemale, 1, 0x40, null, null},
                           {"male", kAdult, kMale, 1, 0x03, null, null}};
    for (const sSkin& skin : skins) ASSERT_TRUE(mCatalog->AddItem(Skin(skin), package)) << skin.name;

    struct sRow {
        uint8_t ages, genders;
        const cNQGUID* tone;
        uint8_t species, outfit;
        const cNQGUID* creator;
        std::vector<std::string> found;
    } rows[] = {
        {0, kFemale, nullptr, 0, 0, nullptr, {}},
        {kAdult, 0, nullptr, 0, 0, nullptr, {}},
        {kAdult, kFemale, nullptr, 0, 0, nullptr, {"casual", "swim", "plain", "wide"}},
        {kAdult, kFemale, nullptr, 1, 0, nullptr, {"casual", "swim", "wide"}},
        {kAdult, kFemale, &kToneA, 0, 0, nullptr, {"casual", "swim", "wide"}},
        {kAdult, kFemale, nullptr, 0, 0, &kCreator, {"casual"}},
        {kAdult, kFemale | kMale, nullptr, 0, 0x03, nullptr, {"casual", "swim", "plain", "male"}},
        {kAdult, kFemale, nullptr, 0, 0x02, nullptr, {"swim"}},
        {kAdult, kFemale, nullptr, 0, 0x41, nullptr, {"casual", "plain", "wide"}},
        {kAdult, kFemale, nullptr, 0, 0x40, nullptr, {"plain", "wide"}},
    };
    std::vector<cINQPartSkin*> found;
    for (const sRow& row : rows) {
        mCatalog->FindSkins(found, row.ages, row.genders, row.tone, nullptr, row.species, row.outfit, 0, row.creator);
        EXPECT_EQ(Names(found), row.found) << int(row.ages) << " " << int(row.genders) << " " << int(row.outfit);
    }

    // Family is exact: an overlay without one is not found when a family is asked for.
    for (const cNQGUID& family : {kFamily, null}) {
        auto overlay = MakeItem<cNQPartItemMeshOverlay>();
        overlay->SetName(family.IsNull() ? "no family" : "family");
        overlay->SetAge(kAdult);
        overlay->SetGender(kFemale);
        overlay->SetFamily(family);
        ASSERT_TRUE(mCatalog->AddItem(overlay, package));
    }
    std::vector<cINQPartItem*> overlays;
    mCatalog->FindOverlays(overlays, kAdult, kFemale, 0, nullptr, nullptr, &kFamily, 0);
    EXPECT_EQ(Names(overlays), std::vector<std::string>{"family"});
    mCatalog->FindOverlays(overlays, kAdult, kFemale, 0, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(Names(overlays), (std::vector<std::string>{"family", "no family"}));
    EXPECT_EQ(mCatalog->GetAllCategoriesMask(), 0x7ffu);
}

// For equal keys the segment nearest the front wins after Reindex; a segment indexed at
// once replaces items until the next Reindex, and a removed one stays until then too.
TEST_F(PartCatalog, TheFirstAddedSegmentWinsForEqualKeys) {
    StartCatalog();
    mCatalog->Reindex();
    cIKRDBSegment* first = NewPackage("A/", "First");
    cIKRDBSegment* second = NewPackage("B/", "Second");
    const cKRResKey key(kNQPartSkinToneType, 0x2c17b74a, 0x77, 0);
    ASSERT_TRUE(mCatalog->AddItem(Tone("from first", key), first));
    ASSERT_TRUE(mCatalog->AddItem(Tone("from second", key), second));
    auto found = [&] {
        std::vector<cINQPartSkinTone*> tones;
        mCatalog->FindSkinTones(tones, kAdult, kFemale, 0, 0, nullptr);
        return Names(tones);
    };
    const std::vector<std::string> fromFirst{"from first"}, fromSecond{"from second"};
    ASSERT_TRUE(mCatalog->AddSegment(first, false));
    ASSERT_TRUE(mCatalog->AddSegment(first, true));  // already listed: nothing happens
    ASSERT_TRUE(mCatalog->AddSegment(second, false));
    EXPECT_EQ(mCatalog->Reindex(), 1u);
    EXPECT_EQ(found(), fromFirst);
    ASSERT_TRUE(mCatalog->RemoveSegment(second));
    ASSERT_TRUE(mCatalog->AddSegment(second, true));
    EXPECT_EQ(found(), fromSecond);
    mCatalog->Reindex();
    EXPECT_EQ(found(), fromFirst);
    ASSERT_TRUE(mCatalog->RemoveSegment(first));
    EXPECT_FALSE(mCatalog->RemoveSegment(first));
    EXPECT_EQ(found(), fromFirst);
    mCatalog->Reindex();
    EXPECT_EQ(found(), fromSecond);
    cINQPartSkinTone* tone = nullptr;
    ASSERT_TRUE(mCatalog->FindItem(&key, cINQPartSkinTone::kIID, reinterpret_cast<void**>(&tone)));
    EXPECT_STREQ(tone->GetPartItem()->GetName(), "from second");
    tone->Release();
}

// The current segment is chosen by path (any letter case); once removed from the list its
// index names no segment, and new items go to the first listed segment instead.
TEST_F(PartCatalog, ARemovedCurrentSegmentIsNotUsed) {
    StartCatalog();
    mCatalog->Reindex();
    cIKRDBSegment* first = NewPackage("A/", "First");
    cIKRDBSegment* second = NewPackage("B/", "Second");
    ASSERT_TRUE(mCatalog->AddSegment(first, false));
    ASSERT_TRUE(mCatalog->AddSegment(second, false));
    cKRString path;
    second->GetPath(path);
    std::string upper = path.CStr();
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(mCatalog->SelectSegmentByPath(cKRString(upper.c_str())));
    cKRString current;
    ASSERT_TRUE(mCatalog->GetCurrentSegmentPath(current));
    EXPECT_STREQ(current.CStr(), path.CStr());
    ASSERT_TRUE(mCatalog->RemoveSegment(second));
    EXPECT_FALSE(mCatalog->GetCurrentSegmentPath(current));
    auto tone = Tone("after removal");
    ASSERT_TRUE(mCatalog->AddItem(tone, nullptr));
    cKRResKey key;
    tone->GetKey(&key);
    EXPECT_TRUE(first->HasRecord(key));
    EXPECT_FALSE(second->HasRecord(key));
    EXPECT_FALSE(mCatalog->SelectSegmentByPath(cKRString("nowhere")));
}

// Each package's item reads its key list from its own package, whatever the manager's
// order of the packages and whichever list it cached last.
TEST_F(PartCatalog, ItemsTakeTheKeyListOfTheirOwnPackage) {
    StartCatalog();
    mCatalog->Reindex();
    cIKRDBSegment* second = NewPackage("B/", "Second");
    cIKRDBSegment* first = NewPackage("A/", "First");
    const cKRResKey key(kNQPartSkinType, 0x2c17b74a, 0x88, 0);
    const cKRResKey firstShape(0xfc6eb1f7, 0x1c0532fa, 1), secondShape(0xfc6eb1f7, 0x1c0532fa, 2);
    for (auto [segment, shape] : {std::pair{second, secondShape}, std::pair{first, firstShape}}) {
        auto skin = Skin({"skin", kAdult, kFemale, 0, 0x01, {}, {}});
        skin->SetShapeKey(shape);
        skin->SetKey(key);
        ASSERT_TRUE(mCatalog->AddItem(skin, segment));
    }
    ASSERT_TRUE(mCatalog->AddSegment(first, false));
    ASSERT_TRUE(mCatalog->AddSegment(second, false));
    mCatalog->Reindex();
    std::vector<cINQPartSkin*> skins;
    mCatalog->FindSkins(skins, kAdult, kFemale, nullptr, nullptr, 0, 0, 0, nullptr);
    ASSERT_EQ(skins.size(), 1u);
    EXPECT_EQ(skins[0]->GetShapeKey(), firstShape);
}

// A skin tone without a key gets the tone type, the catalog's group and the first counter
// value not in use; RemoveItem deletes the record and unindexes it.
TEST_F(PartCatalog, AddItemCompletesTheKeyAndRemoveItemDeletesIt) {
    StartCatalog();
    cIKRDBSegment* package = NewPackage("Parts/", "Mine");
    mCatalog->Reindex();
    ASSERT_TRUE(mCatalog->AddSegment(package, false));
    // The counter starts at 0x5000: its first value is taken already.
    ASSERT_TRUE(mCatalog->AddItem(Tone("taken", cKRResKey(0, 0, 0x5001, 0)), package));
    auto tone = Tone("new");
    ASSERT_TRUE(mCatalog->AddItem(tone, nullptr));
    cKRResKey key;
    tone->GetKey(&key);
    EXPECT_EQ(key, cKRResKey(0x4c158081, 0x2c17b74a, 0x5002, 0));
    EXPECT_TRUE(package->HasRecord(key));
    ASSERT_TRUE(mCatalog->RemoveItem(tone));
    EXPECT_FALSE(package->HasRecord(key));
    std::vector<cINQPartSkinTone*> tones;
    mCatalog->FindSkinTones(tones, kAdult, kFemale, 0, 0, nullptr);
    EXPECT_EQ(Names(tones), std::vector<std::string>{"taken"});
    EXPECT_FALSE(mCatalog->RemoveItem(Tone("unsaved")));
}

// A save that fails (the game's package may not be written) keeps the old record and the
// indexed item.
TEST_F(PartCatalog, AFailedSaveKeepsTheOldRecordAndItem) {
    const std::string folder = "Game/NQData/Skins/";
    CopyFixture("skintone.package", folder, "Skins.package");
    const auto before = FileBytes(Host(folder + "Skins.package"));
    mApp->Set(cNQPartCatalog::kSkinsDirectory, {Program(folder)});
    StartCatalog(false);
    std::vector<cINQPartSkinTone*> tones;
    mCatalog->FindSkinTones(tones, 0x7f, 0x03, 0, 0, nullptr);
    ASSERT_EQ(Names(tones), std::vector<std::string>{"Olive"});
    cKRString current;
    EXPECT_FALSE(mCatalog->GetCurrentSegmentPath(current));
    cKRResKey key;
    tones[0]->GetPartItem()->GetKey(&key);
    auto changed = Tone("Changed", key);
    EXPECT_FALSE(mCatalog->AddItem(changed, nullptr));
    mCatalog->FindSkinTones(tones, 0x7f, 0x03, 0, 0, nullptr);
    EXPECT_EQ(Names(tones), std::vector<std::string>{"Olive"});
    mCatalog->Reindex();
    mCatalog->FindSkinTones(tones, 0x7f, 0x03, 0, 0, nullptr);
    EXPECT_EQ(Names(tones), std::vector<std::string>{"Olive"});
    EXPECT_EQ(FileBytes(Host(folder + "Skins.package")), before);
}

// A record that does not read as a part item is skipped; the good ones around it index.
TEST_F(PartCatalog, ADamagedRecordIsSkipped) {
    const std::string folder = "Game/NQData/Skins/";
    Folder(folder);
    std::vector<sTestRecord> records;
    for (const auto& [key, bytes] : PackageRecords(FixturePath("skintone.package")))
        for (uint32_t instance : {0x6001u, 0x6002u, 0x6004u}) {
            cKRResKey copy = key;
            copy.mInstance = instance;
            records.push_back({copy, instance == 0x6002 && key.mType == kNQPartSkinToneType
                                         ? std::vector<uint8_t>{0xff, 0x00, 0x13}
                                         : bytes});
        }
    ASSERT_TRUE(WritePackage(Program(folder + "Skins.package"), records));
    mApp->Set(cNQPartCatalog::kSkinsDirectory, {Program(folder)});
    StartCatalog();
    std::vector<cINQPartSkinTone*> tones;
    mCatalog->FindSkinTones(tones, 0x7f, 0x03, 0, 0, nullptr);
    EXPECT_EQ(Names(tones), (std::vector<std::string>{"Olive", "Olive"}));
    EXPECT_EQ(mCatalog->GetItemCount(), 2u);
}

// A game package that does not read as one is logged and left out: not listed, not kept by
// the resource manager, its bytes where they were and nothing moved aside; the next game
// package is gathered and becomes current.
TEST_F(PartCatalog, AGamePackageThatDoesNotReadIsLeftAlone) {
    const std::string damaged = "Game1/Skins/", good = "Game2/Skins/";
    Folder(damaged);
    std::ofstream(Host(damaged + "Skins.package"), std::ios::binary) << "DBPF but nothing after the mark";
    const auto before = FileBytes(Host(damaged + "Skins.package"));
    CopyFixture("skintone.package", good, "Skins.package");
    mApp->Set(cNQPartCatalog::kSkinsDirectory, {Program(damaged), Program(good)});
    StartCatalog();
    std::vector<cINQPartSkinTone*> tones;
    mCatalog->FindSkinTones(tones, 0x7f, 0x03, 0, 0, nullptr);
    EXPECT_EQ(Names(tones), std::vector<std::string>{"Olive"});
    EXPECT_EQ(SegmentPaths().size(), 1u);
    cKRString current;
    ASSERT_TRUE(mCatalog->GetCurrentSegmentPath(current));
    EXPECT_NE(std::string(current.CStr()).find("Game2"), std::string::npos);
    for (uint32_t i = 0, count = mManager->GetSegmentCount(); i < count; ++i) {
        cKRString path;
        cIKRDBSegment* segment = mManager->GetSegmentByIndex(i);
        if (segment && segment->GetPath(path)) {
            EXPECT_EQ(std::string(path.CStr()).find("Game1"), std::string::npos) << path.CStr();
        }
    }
    EXPECT_EQ(FileBytes(Host(damaged + "Skins.package")), before);
    EXPECT_FALSE(std::ifstream(Host(damaged + "Skins.package.damaged")).good());
}

class PartCatalogSources : public PartCatalog {
protected:
    // A fixture package copied into the tree under a name.
    void Place(const char* fixture, const std::string& folder, const std::string& name = "Skins.package") {
        CopyFixture(std::string(fixture) + ".package", folder, name);
    }
    // A catalog folder holding the skin tone fixture's record as a single file.
    void CatalogFolder(const std::string& folder) {
        Folder(folder);
        for (const auto& [key, bytes] : PackageRecords(FixturePath("skintone.package")))
            if (key.mType == kNQPartSkinToneType)
                std::ofstream(Host(folder + "0000abcd.stone"), std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        mFrameWork->SetCommandLineText(("program -skincatdir:" + Program(folder)).c_str());
    }
    // Segment paths below the temporary folder, with '/' separators.
    std::vector<std::string> Relative(const std::vector<std::string>& paths) {
        std::vector<std::string> relative;
        std::string root = Program("");
        std::replace(root.begin(), root.end(), '\\', '/');
        if (root.empty() || root.back() != '/') root += '/';
        for (std::string path : paths) {
            std::replace(path.begin(), path.end(), '\\', '/');
            relative.push_back(path.rfind(root, 0) == 0 ? path.substr(root.size()) : path);
        }
        return relative;
    }
};

// The program's road: the catalogs' director registers the class, the character director
// creates it as a service; the first search gathers the catalog folder, the game's skin
// packages, the downloads' "Skins/" folders (by the exact bytes of the folder name) and
// the packages lying directly in the downloads folder, then the other packages of the
// skins folders, and the first game skin package receives new items.
TEST_F(PartCatalogSources, TheRunningCatalogGathersEverySourceInOrder) {
    CatalogFolder("Catalog/");
    Place("skin", "Game1/Skins/");
    Place("hairtone", "Game1/Skins/", "Extra.package");
    std::ofstream(Host("Game1/Skins/readme.txt")) << "not a package";
    Place("skintone", "Game2/Skins/");
    Place("textureoverlay", "NQ2Downloads/b/Skins/");
    Place("meshoverlay", "NQ2Downloads/a/Skins/");
    std::ofstream(Host("NQ2Downloads/a/Skins/note.txt")) << "a second file";
    Place("faceneutral", "NQ2Downloads/c/MySkins/");
    Place("faceregion", "NQ2Downloads/d/skins/");
    Place("facearchetype", "NQ2Downloads/", "Loose.package");
    Place("facemodifier", "NQ2Downloads/e/", "Inner.package");
    Place("facemodifier", "User/Downloads/", "Mine.package");
    mApp->Set(cNQPartCatalog::kSkinsDirectory, {Program("Game1/Skins/"), Program("Game2/Skins/")});
    mApp->Set(kNQDirDownloadsAbsolute, {Program("NQ2Downloads/")});
    StartManager();
    AddPackage(Program("NQ2Downloads/Loose.package"));
    AddPackage(Program("NQ2Downloads/e/Inner.package"));
    static bool linked = false;
    if (!linked) {
        KRGetCOMDirector()->AddDirector(GetNQCatalogCOMDirector());
        linked = true;
    }
    ASSERT_TRUE(GetNQCharacterCOMDirector()->OnStart(KRGetCOM()));
    ASSERT_TRUE(mFrameWork->StartServices(3));
    cKRAutoRef<cINQPartCatalog> catalog;
    ASSERT_TRUE(mFrameWork->GetSystemService(kNQPartCatalogServiceID, cINQPartCatalog::kIID, catalog.ReceiveVoid()));
    EXPECT_EQ(catalog->GetAllCategoriesMask(), 0u);

    std::vector<cINQPartSkin*> skins;
    catalog->FindSkins(skins, kAdult, kFemale, nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(Names(skins), std::vector<std::string>{"Striped shirt"});
    std::vector<cKRString> paths;
    catalog->GetSegmentPaths(paths);
    std::vector<std::string> texts;
    for (const auto& path : paths) texts.push_back(path.CStr());
    EXPECT_EQ(Relative(texts), (std::vector<std::string>{
                                   "Catalog/", "Game1/Skins/Skins.package", "Game2/Skins/Skins.package",
                                   "NQ2Downloads/a/Skins/Skins.package", "NQ2Downloads/b/Skins/Skins.package",
                                   "NQ2Downloads/c/MySkins/Skins.package", "NQ2Downloads/Loose.package",
                                   "Game1/Skins/Extra.package"}));
    cKRString current;
    ASSERT_TRUE(catalog->GetCurrentSegmentPath(current));
    EXPECT_EQ(Relative({current.CStr()}), std::vector<std::string>{"Game1/Skins/Skins.package"});
    EXPECT_EQ(catalog->GetAllCategoriesMask(), 0x7ffu);
    const std::vector<std::string> names = {"Casual1", "Casual2", "Casual3", "Swim", "Sleep", "Formal",
                                            "Underwear", "Naked", "Maternity", "Gym", "TryOn"};
    std::vector<std::string> categoryNames;
    for (const auto& name : catalog->GetCategoryNames()) categoryNames.push_back(name.CStr());
    EXPECT_EQ(categoryNames, names);
    std::vector<cINQPartSkinTone*> tones;
    catalog->FindSkinTones(tones, 0x7f, 0x03, 0, 0, nullptr);
    EXPECT_EQ(tones.size(), 2u);  // the catalog folder's and the second game package's
    std::vector<cINQPartFaceRegion*> regions;
    catalog->FindFaceRegions(regions, 0x7f, 0x03, 0);
    EXPECT_TRUE(regions.empty());
    // Gathering made no package of another file.
    EXPECT_FALSE(std::ifstream(Host("Game1/Skins/readme.package")).good());
    mFrameWork->StopServices(3);
}

// Without a game skin package the catalog folder receives new items, as text sets.
TEST_F(PartCatalogSources, TheCatalogFolderTakesNewItemsAsText) {
    CatalogFolder("Catalog/");
    StartCatalog();
    cKRString current;
    ASSERT_TRUE(mCatalog->Reindex() == 1u);
    ASSERT_TRUE(mCatalog->GetCurrentSegmentPath(current));
    EXPECT_EQ(Relative({current.CStr()}), std::vector<std::string>{"Catalog/"});
    auto tone = Tone("written");
    ASSERT_TRUE(mCatalog->AddItem(tone, nullptr));
    cKRResKey key;
    tone->GetKey(&key);
    cKRAutoRef<cIKRDBSegment> folder;
    ASSERT_TRUE(mManager->FindSegmentForKey(key, folder.Receive()));
    std::vector<uint8_t> body(size_t(folder->GetRecordSize(key)));
    uint32_t length = uint32_t(body.size());
    ASSERT_GT(folder->ReadRecord(key, body.data(), length), 0);
    EXPECT_EQ(body.at(0), '<');
}
