#include "PackedTestSupport.h"

#include <fstream>
#include <sstream>

// The golden files are written by packedfile.py, an independent writer of the format.
namespace {

using Bytes = std::vector<uint8_t>;

// The record contents packedfile.py writes (its content()).
Bytes GoldenContent(uint32_t seed, uint32_t size) {
    Bytes bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed * 31 + ((i / 8) % 7) * 13 + i % 4);
    return bytes;
}

struct GoldenRecord {
    cKRResKey key;
    uint32_t size, seed;
    bool compressed;
};
struct GoldenFile {
    std::string name;
    bool accepted;
    std::string reason;
    std::vector<GoldenRecord> records;
};

std::vector<GoldenFile> ReadManifest() {
    std::ifstream in(std::string(KR_TEST_DATA_DIR) + "/golden/manifest.txt");
    std::vector<GoldenFile> files;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream words(line);
        if (line[0] == ' ') {
            GoldenRecord r{};
            int compressed = 0;
            words >> std::hex >> r.key.mType >> r.key.mGroup >> r.key.mInstance >> r.key.mHighInstance >> std::dec >>
                r.size >> r.seed >> compressed;
            r.compressed = compressed != 0;
            files.back().records.push_back(r);
            continue;
        }
        GoldenFile file;
        std::string verdict;
        words >> file.name >> verdict;
        file.accepted = verdict == "ok";
        std::getline(words, file.reason);
        files.push_back(file);
    }
    return files;
}

cKRString GoldenPath(const std::string& name) {
    return cKRString(platform::ProgramPathFromHostPath(std::string(KR_TEST_DATA_DIR) + "/golden/" + name));
}

}  // namespace

TEST(GoldenFiles, IndependentWriterOutputReadsCorrectly) {
    const auto files = ReadManifest();
    ASSERT_GE(files.size(), 10u);
    for (const GoldenFile& file : files) {
        auto* segment = OpenSegment(GoldenPath(file.name), false);
        if (!file.accepted) {
            EXPECT_EQ(segment, nullptr) << file.name << ":" << file.reason;
            if (segment) segment->Release();
            continue;
        }
        ASSERT_NE(segment, nullptr) << file.name;
        EXPECT_EQ(segment->GetRecordKeys(nullptr, nullptr), file.records.size()) << file.name;
        for (const GoldenRecord& r : file.records) {
            const Bytes expected = GoldenContent(r.seed, r.size);
            bool ok = false;
            EXPECT_EQ(ReadWhole(segment, r.key, &ok), expected) << file.name << " " << KRResKeyText(r.key);
            EXPECT_TRUE(ok);
            EXPECT_EQ(ReadThroughRecord(segment, r.key), expected) << file.name << " " << KRResKeyText(r.key);
            EXPECT_EQ(segment->IsCompressed(r.key), r.compressed) << file.name << " " << KRResKeyText(r.key);
        }
        if (file.name == "grouped.package") {
            EXPECT_STREQ(segment->GetIndexForm(), "grouped");
        }
        if (file.name == "v1-basic.package") {
            EXPECT_STREQ(segment->GetIndexForm(), "bucket");
        }
        if (file.name == "holes.package") {
            uint32_t count = 0;
            uint64_t bytes = 0;
            EXPECT_TRUE(segment->GetFreeSpace(count, bytes));
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(bytes, 50u);
        }
        segment->Release();
    }
}

TEST(GoldenFiles, InconsistentHoleTableOpensOnlyWhenAccepted) {
    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    segment->Init();
    segment->SetPath(GoldenPath("hole-size.package"));
    EXPECT_FALSE(segment->Open(true, false));
    segment->SetAcceptInconsistentHoles(1);
    EXPECT_TRUE(segment->Open(true, false));
    segment->Release();
}
