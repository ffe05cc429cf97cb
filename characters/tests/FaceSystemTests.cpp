/*
 * Tests the face system's byte counting, console commands, blend limits and neutral shape lookup,
 * and the plain functions that read face info records and convert age and gender codes. The
 * FaceSystem fixture registers a cheat system, property service and test catalog first, and each
 * of its tests then calls StartFaces to create the face system over them. Face info travels from
 * FaceInfoBytes, which writes a record as raw bytes, through ReadFaceInfo into an sNQFaceInfo,
 * which a test checks directly or hands to AddFaceInfo. The FaceInfoRecord and FaceCodes tests
 * need none of these services.
 */
#include "CharacterTestServices.h"

#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceInfoRecord.h"
#include "characters/faces/NQFaceMemory.h"
#include "characters/faces/NQFaceSystem.h"
#include "console/NQCheatSystem.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "properties/KPPropertyService.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first whatever the host's byte order, so 7 becomes 07 00 00 00.
void PutWord(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
// Copies the float's bit pattern unchanged, so values come back exactly: 0.25f is 0x3E800000 and
// is written 00 00 80 3E.
void PutFloat(Bytes& out, float value) {
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    PutWord(out, word);
}
// The record stream's counted string: a 32-bit length, then the characters.
void PutText(Bytes& out, const std::string& text) {
    PutWord(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// One limit as the record holds it, with the fields in the order FaceInfoBytes writes them.
struct sFaceInfoLimit {
    uint32_t age, gender;
    std::string a, b;
    float minimum, maximum;
};

// Builds a record: the word 7, the pair count, the names of each pair, the limit count, then the
// limits. A pair's names carry no count of their own, so each inner vector must hold exactly four.
// The pair count therefore sits at byte 4, and a limit with one-letter names takes 4 + 4 + 5 + 5 +
// 4 + 4 = 26 bytes; the tests that damage records rely on both.
Bytes FaceInfoBytes(const std::vector<std::vector<std::string>>& pairs, const std::vector<sFaceInfoLimit>& limits) {
    Bytes out;
    PutWord(out, 7);
    PutWord(out, uint32_t(pairs.size()));
    for (const auto& pair : pairs)
        for (const std::string& name : pair) PutText(out, name);
    PutWord(out, uint32_t(limits.size()));
    for (const sFaceInfoLimit& limit : limits) {
        PutWord(out, limit.age);
        PutWord(out, limit.gender);
        PutText(out, limit.a);
        PutText(out, limit.b);
        PutFloat(out, limit.minimum);
        PutFloat(out, limit.maximum);
    }
    return out;
}

// Returns the reader's own verdict. When that is false, info still holds the pairs and limits that
// were read whole before the data ran out.
bool ReadFaceInfo(const Bytes& bytes, sNQFaceInfo& info) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1, bytes));
    return NQReadFaceInfoRecord(record.Get(), info);
}

// Has malloc's signature, so SetHeap takes either one, and fails for every size.
void* FailingHeap(size_t) { return nullptr; }

class FaceSystem : public FrameWorkFixture {
protected:
    // Stops short of the face system, because StartFaces must set the testing cheats property
    // before that is created.
    void SetUp() override {
        FrameWorkFixture::SetUp();
        mFrameWork->SetCommandLineText("program");
        cheats = static_cast<cNQCheatSystem*>(static_cast<cIKRSystemService*>(cNQCheatSystem::Create()));
        mFrameWork->AddSystemService(cheats);
        ASSERT_TRUE(cheats->Init());
        properties = new cKPPropertyService;
        mFrameWork->AddSystemService(properties);
        catalog = new cTestPartCatalog;
        mFrameWork->AddSystemService(catalog);
    }
    // Makes and starts the face system (testing cheats on or off).
    void StartFaces(bool testingCheats) {
        // Set before creation and Init, since the commands the system registers depend on it.
        properties->SetProperty("testingCheatsEnabled", AnyBoolean(testingCheats));
        faces = static_cast<cNQFaceSystem*>(static_cast<cIKRSystemService*>(cNQFaceSystem::Create()));
        mFrameWork->AddSystemService(faces);
        ASSERT_TRUE(faces->Init());
    }
    // Names of the registered commands that concern faces, sorted so that tests can compare whole
    // lists without depending on registration order.
    std::vector<std::string> Commands() {
        std::vector<const char*> names;
        cheats->GetCommandNames("", &names);
        std::vector<std::string> faceNames;
        // strstr minds case, so both spellings are needed: "faceBlendLimits" matches only the
        // second, "purgeFaceSystemMemory" only the first.
        for (const char* name : names)
            if (std::strstr(name, "Face") || std::strstr(name, "face")) faceNames.emplace_back(name);
        std::sort(faceNames.begin(), faceNames.end());
        return faceNames;
    }

    cNQCheatSystem* cheats = nullptr;
    cKPPropertyService* properties = nullptr;
    cTestPartCatalog* catalog = nullptr;
    cNQFaceSystem* faces = nullptr;
};

TEST_F(FaceSystem, CountsCurrentAndPeakBytes) {
    StartFaces(false);
    // The system may already hold memory once started, so counts are compared as differences from
    // this base.
    const uint32_t base = faces->GetCurrentBytes();
    void* a = faces->Allocate(100);
    void* b = faces->Allocate(50);
    faces->Free(a, 100);
    EXPECT_EQ(faces->GetCurrentBytes() - base, 50u);
    // The peak stays at 100 + 50 = 150 although 100 bytes have since been released.
    EXPECT_EQ(faces->GetPeakBytes() - base, 150u);
    faces->Free(b, 50);
    // A release larger than the count leaves it alone.
    void* c = faces->Allocate(4);
    const uint32_t before = faces->GetCurrentBytes();
    // The count is base + 4 here and the release claims base + 14; subtracting that from an
    // unsigned count would wrap round to a huge value.
    faces->Free(faces->Allocate(0), before + 10);
    EXPECT_EQ(faces->GetCurrentBytes(), before);
    faces->Free(c, 4);
}

TEST_F(FaceSystem, EmptiedContainersReturnToTheFormerCount) {
    StartFaces(false);
    const uint32_t before = faces->GetCurrentBytes();
    {
        tNQFaceVector<int> numbers(100, 1);
        tNQFaceMap<tNQFaceString, int, sNQFaceNameLess> names;
        // The long key makes the string allocate its characters too, so vector, map node and
        // string all have to give their bytes back.
        names[tNQFaceString("a long region name that does not fit a short string")] = 1;
        // The 100 ints alone take 400 bytes; the map's share depends on the library, hence a lower
        // bound.
        EXPECT_GE(faces->GetCurrentBytes(), before + 400);
    }
    EXPECT_EQ(faces->GetCurrentBytes(), before);
}

TEST_F(FaceSystem, FailingHeapRaisesAndCountsNothing) {
    StartFaces(false);
    const uint32_t before = faces->GetCurrentBytes();
    faces->SetHeap(FailingHeap);
    EXPECT_THROW(faces->Allocate(64), std::bad_alloc);
    EXPECT_THROW(tNQFaceVector<int>(16), std::bad_alloc);
    // The working heap must be back before anything else allocates through the face system.
    faces->SetHeap(std::malloc);
    EXPECT_EQ(faces->GetCurrentBytes(), before);
}

TEST_F(FaceSystem, BlendLimitSwitches) {
    StartFaces(false);
    struct sCase {
        const char* line;
        bool start;
        bool expected;
    };
    // With both switches given, -on wins; with neither, the setting stays as it was, which is
    // checked from both starting states.
    for (const sCase& c : {sCase{"faceBlendLimits -on -off", false, true}, sCase{"faceBlendLimits -off", true, false},
                           sCase{"faceBlendLimits -on", false, true}, sCase{"faceBlendLimits", true, true},
                           sCase{"faceBlendLimits", false, false}}) {
        faces->SetBlendLimitsEnabled(c.start);
        EXPECT_TRUE(cheats->ExecuteCommand(c.line)) << c.line;
        EXPECT_EQ(faces->GetBlendLimitsEnabled(), c.expected) << c.line;
    }
}

TEST_F(FaceSystem, TestingCheatsAddThePurgeAndDumpCommands) {
    StartFaces(false);
    EXPECT_EQ(Commands(), std::vector<std::string>{"faceBlendLimits"});
    // Taken out by hand before the second start, so that the list compared below comes from the
    // new face system alone.
    cheats->RemoveCommand("faceBlendLimits");
    mFrameWork->RemoveSystemService(faces);
    StartFaces(true);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"dumpFaceSystemMemory", "faceBlendLimits", "purgeFaceSystemMemory"}));
}

TEST_F(FaceSystem, PurgeEmptiesTheCachesAndKeepsThePeak) {
    StartFaces(true);
    const uint32_t empty = faces->GetCurrentBytes();
    // The catalog has no neutral face, so the answer is null, yet the lookup still allocates its
    // table, which gives the purge something to free.
    EXPECT_EQ(faces->GetNeutralFaceShape(3, 0), nullptr);  // creates the table of twelve
    EXPECT_GT(faces->GetCurrentBytes(), empty);
    const uint32_t peak = faces->GetPeakBytes();
    EXPECT_TRUE(cheats->ExecuteCommand("purgeFaceSystemMemory"));
    EXPECT_EQ(faces->GetCurrentBytes(), empty);
    EXPECT_EQ(faces->GetPeakBytes(), peak);
    EXPECT_TRUE(cheats->ExecuteCommand("dumpFaceSystemMemory"));
}

TEST(FaceInfoRecord, ReadsPairsAndLimits) {
    sNQFaceInfo info;
    ASSERT_TRUE(ReadFaceInfo(FaceInfoBytes({{"nose", "chin", "noseUp", "chinDown"}, {"brow", "eyes", "b", "e"}},
                                           {{3, 1, "nose", "chin", -0.5f, 0.25f}}),
                             info));
    ASSERT_EQ(info.pairs.size(), 2u);
    // The fourth name of a pair lands in belowRegion, the first in regionA.
    EXPECT_STREQ(info.pairs[0].belowRegion.CStr(), "chinDown");
    EXPECT_STREQ(info.pairs[1].regionA.CStr(), "brow");
    ASSERT_EQ(info.limits.size(), 1u);
    EXPECT_EQ(info.limits[0].ageCode, 3u);
    EXPECT_EQ(info.limits[0].genderCode, 1u);
    EXPECT_STREQ(info.limits[0].regionB.CStr(), "chin");
    // Exact comparison is sound because -0.5 and 0.25 have exact binary forms.
    EXPECT_EQ(info.limits[0].minimum, -0.5f);
    EXPECT_EQ(info.limits[0].maximum, 0.25f);
}

TEST(FaceInfoRecord, HugeCountsInShortRecordsStopAtTheData) {
    struct sCase {
        const char* name;
        Bytes bytes;
        size_t pairs;
        size_t limits;
    };
    Bytes hugePairs = FaceInfoBytes({{"a", "b", "c", "d"}}, {});
    // Overwrites the pair count at byte 4 with 0xFFFFFFFF while only one pair follows.
    std::memset(hugePairs.data() + 4, 0xFF, 4);
    Bytes hugeLimits = FaceInfoBytes({{"a", "b", "c", "d"}}, {{1, 0, "a", "b", 1.0f, 2.0f}});
    // The single limit takes the last 26 bytes, so its count starts 30 bytes from the end.
    std::memset(hugeLimits.data() + hugeLimits.size() - 30, 0xFF, 4);
    Bytes cut = FaceInfoBytes({{"a", "b", "c", "d"}, {"e", "f", "g", "h"}}, {});
    // Shortens 52 bytes to 42. The second pair starts at byte 28 and its third name needs bytes 38
    // to 42, so the data ends one character short and only the first pair counts.
    cut.resize(cut.size() - 10);
    for (const sCase& c : {sCase{"pairs", hugePairs, 1, 0}, sCase{"limits", hugeLimits, 1, 1},
                           sCase{"cut", cut, 1, 0}, sCase{"empty", {}, 0, 0}}) {
        sNQFaceInfo info;
        EXPECT_FALSE(ReadFaceInfo(c.bytes, info)) << c.name;
        EXPECT_EQ(info.pairs.size(), c.pairs) << c.name;
        EXPECT_EQ(info.limits.size(), c.limits) << c.name;
    }
}

TEST_F(FaceSystem, PairsAndLimitsFromFaceInfo) {
    StartFaces(false);
    sNQFaceInfo info;
    ASSERT_TRUE(ReadFaceInfo(FaceInfoBytes({{"nose", "chin", "noseUp", "chinDown"}},
                                           {{3, 1, "nose", "chin", -0.5f, 0.25f}, {3, 1, "Nose", "CHIN", -2, 2},
                                            {7, 0, "nose", "chin", -1, 1}}),
                             info));
    faces->AddFaceInfo(info);
    // Starts with an entry to prove that ListRegionPairs replaces the list's contents instead of
    // appending.
    std::vector<cKRString> pairs{cKRString("stale")};
    faces->ListRegionPairs(pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_STREQ(pairs[0].CStr(), "nose,chin,noseUp,chinDown");
    struct sCase {
        int32_t age, gender;
        const char* a;
        const char* b;
        float minimum, maximum;
    };
    // Where no limit matches the age, gender and both regions, the answer is the wide range -9999
    // to 9999.
    for (const sCase& c : {sCase{3, 1, "NOSE", "chin", -0.5f, 0.25f},  // first pair wins, names without case
                           sCase{3, 0, "nose", "chin", -9999.0f, 9999.0f}, sCase{7, 0, "nose", "chin", -1, 1},
                           sCase{3, 0, "ear", "chin", -9999.0f, 9999.0f}}) {
        // Zero is not an expected value in any case, so an output left unwritten would fail.
        float minimum = 0, maximum = 0;
        faces->GetBlendLimits(c.age, c.gender, c.a, c.b, &minimum, &maximum);
        EXPECT_EQ(minimum, c.minimum) << c.age << c.gender << c.a;
        EXPECT_EQ(maximum, c.maximum) << c.age << c.gender << c.a;
    }
    faces->ClearFaceInfo();
    faces->ListRegionPairs(pairs);
    EXPECT_TRUE(pairs.empty());
}

TEST(FaceCodes, AgeAndGenderConversions) {
    struct sCase {
        uint32_t value;
        uint32_t flag;
        int32_t code;
    };
    // Codes 6 and 8 have no flag. With 0x10006 the upper half passes through while the lower half,
    // 6, adds nothing, giving 0x10000.
    for (const sCase& c : {sCase{0, 0x01, 0}, sCase{1, 0x02, 0}, sCase{2, 0x04, 3}, sCase{3, 0x08, 3},
                           sCase{4, 0x10, 1}, sCase{5, 0x20, 3}, sCase{6, 0, 3}, sCase{7, 0x40, 3},
                           sCase{8, 0, 3}, sCase{0x10000 + 6, 0x10000, 3}}) {
        EXPECT_EQ(NQAgeCodeToFlag(c.value), c.flag) << c.value;
    }
    // Flag 0x40 gives code 7, skipping 6, and the unknown 0x80 falls back to 3. Bits above the low
    // 16 are ignored, so 0x10040 also gives 7.
    for (const sCase& c : {sCase{0x01, 0, 0}, sCase{0x02, 0, 1}, sCase{0x04, 0, 2}, sCase{0x08, 0, 3},
                           sCase{0x10, 0, 4}, sCase{0x20, 0, 5}, sCase{0x40, 0, 7}, sCase{0x80, 0, 3},
                           sCase{0x10040, 0, 7}}) {
        EXPECT_EQ(NQAgeFlagToCode(c.value), c.code) << c.value;
    }
    EXPECT_EQ(NQGenderFlagToCode(1), 1);
    EXPECT_EQ(NQGenderFlagToCode(0x10001), 1);
    EXPECT_EQ(NQGenderFlagToCode(2), 0);
}

TEST(FaceCodes, CombinationsAndSkeletonNames) {
    // Age 7 shares the slot of age 3, and gender 2 that of gender 0.
    EXPECT_EQ(NQFaceCombination(7, 1), NQFaceCombination(3, 1));
    EXPECT_EQ(NQFaceCombination(3, 2), NQFaceCombination(3, 0));
    // Fits two slots per age: 5 * 2 + 1 = 11, the last of the twelve.
    EXPECT_EQ(NQFaceCombination(5, 1), 11u);
    // Ages without a slot, negative ones included, give a value past the table, so one comparison
    // is enough to reject them.
    for (int32_t age : {6, 8, 128, -1}) EXPECT_GE(NQFaceCombination(age, 0), kNQFaceCombinations) << age;
    struct sCase {
        int32_t age, gender;
        const char* name;
    };
    // Ages 5 and 7 use the same names as age 3, and gender 2 gets the name with "m", like gender
    // 0.
    for (const sCase& c : {sCase{0, 1, "puFace_cres"}, sCase{1, 0, "cuFace_cres"}, sCase{2, 1, "tfFace_cres"},
                           sCase{2, 2, "tmFace_cres"}, sCase{4, 1, "efFace_cres"}, sCase{4, 0, "emFace_cres"},
                           sCase{3, 1, "afFace_cres"}, sCase{7, 1, "afFace_cres"}, sCase{7, 0, "amFace_cres"},
                           sCase{5, 0, "amFace_cres"}}) {
        EXPECT_STREQ(NQFaceSkeletonName(c.age, c.gender), c.name) << c.age << c.gender;
    }
}

TEST_F(FaceSystem, NeutralShapeSearchesTheCatalogByFlags) {
    StartFaces(false);
    // These ages have no slot, so the call must return before it reaches the catalog.
    for (int32_t age : {6, 8}) EXPECT_EQ(faces->GetNeutralFaceShape(age, 0), nullptr) << age;
    EXPECT_TRUE(catalog->faceNeutralSearches.empty());
    EXPECT_EQ(faces->GetNeutralFaceShape(7, 0), nullptr);
    EXPECT_EQ(faces->GetNeutralFaceShape(3, 2), nullptr);
    EXPECT_EQ(faces->GetNeutralFaceShape(2, 1), nullptr);
    // Age 7 is searched with the flag of age 3, 0x08, not its own 0x40; genders 0 and 2 both
    // become 2. The first two searches are identical, which shows that a search finding nothing is
    // repeated on the next call.
    const std::vector<std::vector<uint8_t>> expected{{0x08, 2, 0xFF}, {0x08, 2, 0xFF}, {0x04, 1, 0xFF}};
    EXPECT_EQ(catalog->faceNeutralSearches, expected);
}

}  // namespace
