/*
 * Checks the container that keeps lists of vectors by face id, and the binary record it is saved
 * to and read from. Helpers lay out record bytes field by field, so the reader and the writer can
 * each be held against a layout spelled out here. Data passes through an in-memory record, which
 * lets the tests feed cut or altered bytes as easily as whole ones. Further cases cover the order
 * and packing of ids and the merging of vectors that lie close together.
 */
#include "characters/faces/NQFaceRecord.h"
#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceResourceFactory.h"
#include "characters/faces/NQFaceSystem.h"
#include "characters/faces/NQFaceVectorGrid.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/text/KRString.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Vectors = std::vector<Vector3f>;

cKRAutoRef<cNQFaceResource> FaceResourceNewFace() {
    cKRAutoRef<cNQFaceResource> face;
    face.Adopt(static_cast<cNQFaceResource*>(static_cast<cKRPersistResource*>(cNQFaceResource::Create())));
    face->AddRef();
    return face;
}

// Lowest byte first, so 5 becomes 05 00 00 00. Shifting gives that order whatever the byte order
// of the host.
void FaceResourcePutWord(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void FaceResourcePutHalf(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void FaceResourcePutVector(Bytes& out, const Vector3f& v) {
    for (float f : {v.x, v.y, v.z}) {
        // Copies the float's bits instead of converting its value, so the record holds exactly the
        // same number.
        uint32_t word = 0;
        std::memcpy(&word, &f, sizeof word);
        FaceResourcePutWord(out, word);
    }
}

// An indexed record (versions 2 to 5): ids, table and per id its indices.
Bytes FaceResourceIndexedRecord(uint32_t version, const std::vector<uint32_t>& ids, const Vectors& table,
                    const std::vector<std::vector<uint16_t>>& lists, uint32_t endTag = kNQFaceRecordEndTag) {
    // Counts of ids are 32 bits wide, while counts of vectors and indices are 16. Nothing checks
    // that lists matches ids or that an index lies in the table, which is what lets the refusal
    // cases build broken records.
    Bytes out;
    FaceResourcePutWord(out, version);
    FaceResourcePutWord(out, uint32_t(ids.size()));
    for (uint32_t id : ids) FaceResourcePutWord(out, id);
    FaceResourcePutWord(out, kNQFaceRecordVectorTag);
    FaceResourcePutHalf(out, uint16_t(table.size()));
    for (const Vector3f& v : table) FaceResourcePutVector(out, v);
    FaceResourcePutWord(out, kNQFaceRecordIndexTag);
    for (const auto& list : lists) {
        FaceResourcePutHalf(out, uint16_t(list.size()));
        for (uint16_t index : list) FaceResourcePutHalf(out, index);
    }
    FaceResourcePutWord(out, endTag);
    return out;
}

// Goes through the real writer and hands back the raw bytes. A caller that passes ok also learns
// whether the writer accepted the face; a refused one leaves the bytes empty.
Bytes FaceResourceWritten(cINQFaceResource* stored, bool* ok = nullptr) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1));
    const bool written = NQWriteFaceRecord(record.Get(), stored);
    if (ok) *ok = written;
    return record->Bytes();
}

bool FaceResourceRead(const Bytes& bytes, uint32_t* version, cNQFaceResource* out) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1, bytes));
    return NQReadFaceRecord(record.Get(), version, out);
}

TEST(FaceResource, IdsKeepTheOrderOfTheirLastAddition) {
    cKRAutoRef<cNQFaceResource> face = FaceResourceNewFace();
    const Vectors first{{1, 2, 3}}, second{{4, 5, 6}, {7, 8, 9}};
    for (uint32_t id : {5u, 3u, 9u}) face->Add(id, &first);
    // Adding an id again replaces its list and moves it to the end: 5, 3, 9 becomes 5, 9, 3.
    face->Add(3, &second);
    EXPECT_EQ(face->GetIds(), (std::vector<uint32_t>{5, 9, 3}));
    ASSERT_NE(face->Find(3), nullptr);
    EXPECT_EQ(*face->Find(3), second);
    // A null list removes; an absent id changes nothing.
    face->Add(9, nullptr);
    face->Add(77, nullptr);
    face->Remove(78);
    EXPECT_EQ(face->GetIds(), (std::vector<uint32_t>{5, 3}));
    EXPECT_EQ(face->Find(9), nullptr);
    cKRAutoRef<cNQFaceResource> copy = FaceResourceNewFace();
    // Gives the copy an id that the source lacks, so the check fails if CopyFrom merges instead of
    // replacing.
    copy->Add(1, &first);
    copy->CopyFrom(face);
    EXPECT_EQ(copy->GetIds(), face->GetIds());
    copy->CopyFrom(FaceResourceNewFace());
    EXPECT_TRUE(copy->GetIds().empty());
}

TEST(FaceResource, PacksAndUnpacksIds) {
    cKRAutoRef<cNQFaceResource> face = FaceResourceNewFace();
    // With the last argument true, age 7 is packed as age 3; with false it stays 7.
    EXPECT_EQ(face->PackId(7, 1, 2, true), face->PackId(3, 1, 2, false));
    EXPECT_EQ(face->PackId(7, 1, 2, false), 0x00020107u);
    // The level has 16 bits in the upper half of the id, so 0x12345 loses its top digit and is
    // stored as 0x2345.
    EXPECT_EQ(face->PackId(1, 0, 0x12345, true), 0x23450001u);
    uint32_t age = 0, gender = 0, level = 0;
    face->UnpackId(0xABCD0105, &age, &gender, &level);
    EXPECT_EQ(age, 5u);
    EXPECT_EQ(gender, 1u);
    EXPECT_EQ(level, 0xABCDu);
}

TEST(FaceResource, FactoryMakesOnlyFaceResources) {
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    factory.Adopt(static_cast<cNQFaceResourceFactory*>(
        static_cast<cKRPersistResourceFactory*>(cNQFaceResourceFactory::Create())));
    factory->AddRef();
    cKRAutoRef<cINQFaceResource> face;
    // An unknown class id must be refused and leave the output pointer empty.
    EXPECT_FALSE(factory->CreateResource(0x12345678, cINQFaceResource::kIID, face.ReceiveVoid(), 0, 0));
    EXPECT_FALSE(face);
    ASSERT_TRUE(factory->CreateResource(cNQFaceResource::kCLSID, cINQFaceResource::kIID, face.ReceiveVoid(), 0, 0));
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(face->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    EXPECT_EQ(resource->GetType(), cNQFaceResource::kCLSID);
}

TEST(FaceRecord, AnEmptyFaceWritesTheTagsAlone) {
    // Literal bytes pin down the tags and the byte order without using the constants of the code
    // under test. They are 22 in all: two words, a tag, a 16-bit count of 0 and two more tags.
    const Bytes expected{0x05, 0, 0, 0, 0, 0, 0, 0, 0x65, 0x79, 0x65, 0x6B, 0, 0,
                         0x72, 0x74, 0x73, 0x6D, 0x61, 0x74, 0x61, 0x64};
    cKRAutoRef<cNQFaceResource> empty = FaceResourceNewFace();
    EXPECT_EQ(FaceResourceWritten(empty), expected);
    cKRAutoRef<cNQFaceResource> back = FaceResourceNewFace();
    uint32_t version = 0;
    ASSERT_TRUE(FaceResourceRead(expected, &version, back));
    EXPECT_EQ(version, 5u);
    EXPECT_TRUE(back->GetIds().empty());
}

TEST(FaceRecord, NearVectorsAreStoredOnceAndReadBackInTableOrder) {
    cKRAutoRef<cNQFaceResource> stored = FaceResourceNewFace();
    // 1.00005 and 3.00009 are near enough to the first vector to share its table entry, so a
    // becomes the indices 0, 1, 0, 1 and b becomes 2, 0. The table grows in order of first
    // appearance, across both lists.
    const Vectors a{{1, 2, 3}, {0.5f, 0.25f, 0}, {1.00005f, 2, 3}, {0.5f, 0.25f, 0}};
    const Vectors b{{9, 9, 9}, {1, 2, 3.00009f}};
    stored->Add(0x00000003, &a);
    stored->Add(0x00010103, &b);
    // Adding null under an id that is absent stores nothing, whereas the empty list below keeps
    // its id and is written with a count of 0.
    stored->Add(0x00000001, nullptr);
    const Vectors empty;
    stored->Add(0x00000002, &empty);
    const Bytes bytes = FaceResourceWritten(stored);
    const Bytes expected = FaceResourceIndexedRecord(5, {0x00000003, 0x00010103, 0x00000002},
                                         {{1, 2, 3}, {0.5f, 0.25f, 0}, {9, 9, 9}}, {{0, 1, 0, 1}, {2, 0}, {}});
    EXPECT_EQ(bytes, expected);
    cKRAutoRef<cNQFaceResource> back = FaceResourceNewFace();
    uint32_t version = 0;
    ASSERT_TRUE(FaceResourceRead(bytes, &version, back));
    // The empty list is not added back; the near vectors read as the first one stored.
    EXPECT_EQ(back->GetIds(), (std::vector<uint32_t>{0x00000003, 0x00010103}));
    EXPECT_EQ(*back->Find(0x00010103), (Vectors{{9, 9, 9}, {1, 2, 3}}));
    // Writing the face read back gives the same table and indices, now without the id of the empty
    // list.
    EXPECT_EQ(FaceResourceWritten(back), FaceResourceIndexedRecord(5, {0x00000003, 0x00010103}, {{1, 2, 3}, {0.5f, 0.25f, 0}, {9, 9, 9}},
                                           {{0, 1, 0, 1}, {2, 0}}));
}

TEST(FaceRecord, RepeatedIdsKeepTheirLastList) {
    cKRAutoRef<cNQFaceResource> back = FaceResourceNewFace();
    uint32_t version = 0;
    // Id 3 comes twice; its second list, indices 1 and 0, wins, and its place moves behind id 4.
    ASSERT_TRUE(FaceResourceRead(FaceResourceIndexedRecord(5, {3, 4, 3}, {{1, 0, 0}, {2, 0, 0}}, {{0, 0}, {1, 1}, {1, 0}}), &version, back));
    EXPECT_EQ(back->GetIds(), (std::vector<uint32_t>{4, 3}));
    EXPECT_EQ(*back->Find(3), (Vectors{{2, 0, 0}, {1, 0, 0}}));
}

TEST(FaceRecord, HostileRecordsAreRefused) {
    struct sCase {
        const char* name;
        Bytes bytes;
    };
    Bytes hugeIds;
    FaceResourcePutWord(hugeIds, 5);
    FaceResourcePutWord(hugeIds, 0xFFFFFFFF);
    FaceResourcePutWord(hugeIds, 3);
    Bytes hugeV1;
    for (uint32_t word : {1u, 1u, 3u, kNQFaceRecordVectorTag}) FaceResourcePutWord(hugeV1, word);
    FaceResourcePutWord(hugeV1, 0x7FFFFFFF);
    Bytes hugeTable = FaceResourceIndexedRecord(5, {3}, {{1, 2, 3}}, {{0, 0}});
    // Four words come before the table count, so it sits at byte 16. Of the 44 bytes, 26 follow
    // the count, room for two vectors of 12 bytes, hence the limit of 2.
    hugeTable[16] = 0xFF;  // V
    hugeTable[17] = 0xFF;
    Bytes cut = FaceResourceIndexedRecord(5, {3}, {{1, 2, 3}}, {{0, 0}});
    // Takes off the four bytes of the end tag and one byte of the last index. Three bytes remain
    // where two indices need four, so the limit is 1.
    cut.resize(cut.size() - 5);
    // Each refusal names its field, the value met and the limit.
    const std::vector<sCase> cases{
        {"ids: 4294967295 (limit 1)", hugeIds},
        {"vectors: 2147483647 (limit 0)", hugeV1},
        {"vector table: 65535 (limit 2)", hugeTable},
        {"indices: 2 (limit 1)", cut},
        {"index: 1 (limit 1)", FaceResourceIndexedRecord(5, {3}, {{1, 2, 3}}, {{0, 1}})},
        {"odd index count: 3 (limit 0)", FaceResourceIndexedRecord(4, {3}, {{1, 2, 3}}, {{0, 0, 0}})},
        {"age code: 6 (limit 7)", FaceResourceIndexedRecord(5, {6}, {{1, 2, 3}}, {{0, 0}})},
        {"end tag: 1635017060 (limit 1684108385)",
         FaceResourceIndexedRecord(5, {3}, {{1, 2, 3}}, {{0, 0}}, 0x61746164)},
        {"version: 0 (limit 5)", FaceResourceIndexedRecord(0, {}, {}, {})},
        {"version: 6 (limit 5)", FaceResourceIndexedRecord(6, {}, {}, {})},
        {"version: 4 (limit 0)", {}},
    };
    // The wrong end tag in the table is the right one with its bytes reversed. The last case has
    // no bytes at all, so the four of the version already exceed the 0 that are left.
    for (const sCase& c : cases) {
        cKRAutoRef<cNQFaceResource> back = FaceResourceNewFace();
        const Vectors kept{{1, 1, 1}};
        // Puts in a list beforehand to show that a refused read leaves the face empty, with
        // neither the old data nor part of the new.
        back->Add(1, &kept);
        cKRAutoRef<cMemoryTestRecord> record;
        record.Adopt(new cMemoryTestRecord(1, c.bytes));
        uint32_t version = 0;
        cKRString reason;
        EXPECT_FALSE(NQReadFaceRecord(record.Get(), &version, back, &reason)) << c.name;
        EXPECT_STREQ(reason.CStr(), c.name);
        EXPECT_TRUE(back->GetIds().empty()) << c.name;
    }
    // Version 2 holds single vectors: an odd list is fine there.
    cKRAutoRef<cNQFaceResource> back = FaceResourceNewFace();
    uint32_t version = 0;
    EXPECT_TRUE(FaceResourceRead(FaceResourceIndexedRecord(2, {3}, {{1, 2, 3}}, {{0, 0, 0}}), &version, back));
}

TEST(FaceRecord, MoreThan65535DistinctVectorsAreNotSaved) {
    cKRAutoRef<cNQFaceResource> stored = FaceResourceNewFace();
    Vectors many;
    // Whole numbers this small are exact as floats and lie 1 apart, so no two of these vectors
    // merge.
    for (uint32_t i = 0; i < 65536; ++i) many.push_back(Vector3f{float(i), 0, 0});
    // Splits the vectors into 40000 and 25536, so each list fits a 16-bit count and only the
    // shared table, at 65536 entries, is too large.
    Vectors half(many.begin(), many.begin() + 40000);
    Vectors rest(many.begin() + 40000, many.end());
    stored->Add(3, &half);
    stored->Add(4, &rest);
    bool ok = true;
    EXPECT_TRUE(FaceResourceWritten(stored, &ok).empty());
    EXPECT_FALSE(ok);
    // One vector less makes 65535, the largest table count that 16 bits can hold.
    rest.pop_back();
    stored->Add(4, &rest);
    EXPECT_FALSE(FaceResourceWritten(stored, &ok).empty());
    EXPECT_TRUE(ok);
}

// The filed search gives the walk's answer for every vector, near misses included.
TEST(FaceRecord, FiledSearchAgreesWithTheWalk) {
    // A fixed seed makes every run use the same vectors.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cell(0, 40);
    // Cells are 0.0003 apart and jitter reaches 0.00012 either way, so x values of one cell can
    // differ by up to 0.00024 and those of neighbouring cells can come as close as 0.00006. Both
    // matches and narrow misses therefore occur often.
    std::uniform_real_distribution<float> jitter(-0.00012f, 0.00012f);
    Vectors vectors;
    for (int i = 0; i < 3000; ++i)
        vectors.push_back(Vector3f{cell(random) * 0.0003f + jitter(random), cell(random) * 0.0003f, jitter(random)});
    // Two equal vectors far from the rest must still find each other, although a coordinate this
    // large, counted in such small cells, would overflow a 64-bit integer.
    vectors.push_back(Vector3f{1e20f, 0, 0});
    vectors.push_back(Vector3f{1e20f, 0, 0});
    std::vector<uint32_t> indices;
    Vectors table;
    // Gives the expected answer: indices[i] is the table entry chosen for vector i. The other
    // answer comes from writing and reading back, and it must pick the same entry even where
    // several are near.
    NQAppendUniqueVectors(vectors, indices, table);
    cKRAutoRef<cNQFaceResource> stored = FaceResourceNewFace();
    stored->Add(3, &vectors);
    cKRAutoRef<cNQFaceResource> back = FaceResourceNewFace();
    uint32_t version = 0;
    ASSERT_TRUE(FaceResourceRead(FaceResourceWritten(stored), &version, back));
    const Vectors& read = *back->Find(3);
    ASSERT_EQ(read.size(), vectors.size());
    for (size_t i = 0; i < vectors.size(); ++i) EXPECT_EQ(read[i], table[indices[i]]) << i;
}

}  // namespace
