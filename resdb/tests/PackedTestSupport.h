#pragma once
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "platform/tests/TempFolder.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// A private folder per test, removed afterwards; paths handed to the segment are in
// the program's drive form.
class PackedFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(mFolder.Host().empty()); }

    std::string HostPath(const std::string& name) const { return mFolder.HostPath(name); }
    cKRString ProgramPath(const std::string& name) const { return cKRString(mFolder.Program(name)); }

    static std::vector<uint8_t> ReadHostFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    TempFolder mFolder;
};

// Bytes that compress well, or not at all.
inline std::vector<uint8_t> PatternBytes(uint32_t size, uint32_t seed = 0) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t("resource-"[(i + seed) % 9]);
    return bytes;
}
inline std::vector<uint8_t> RandomBytes(uint32_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = uint8_t(random());
    return bytes;
}

// Opens a segment on path; null when it does not open.
inline cKRDBSegmentPackedFile* OpenSegment(const cKRString& path, bool write, uint32_t options = kKRPackedDefaultOptions) {
    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    segment->Init();
    segment->SetPath(path);
    segment->SetOptions(options);
    if (!segment->Open(true, write)) {
        segment->Release();
        return nullptr;
    }
    return segment;
}

// The whole record through ReadRecord; empty (and ok false) on failure.
inline std::vector<uint8_t> ReadWhole(cIKRDBSegment* segment, const cKRResKey& key, bool* ok = nullptr) {
    uint32_t size = 0;
    const int32_t total = segment->ReadRecord(key, nullptr, size);
    std::vector<uint8_t> bytes(total > 0 ? size_t(total) : 0);
    size = uint32_t(bytes.size());
    const int32_t read = total >= 0 ? segment->ReadRecord(key, bytes.data(), size) : -1;
    if (ok) *ok = total >= 0 && read == total && size == uint32_t(total);
    return bytes;
}

// The whole record through an open record and its raw reads.
inline std::vector<uint8_t> ReadThroughRecord(cIKRDBSegment* segment, const cKRResKey& key) {
    cIKRDBRecord* record = nullptr;
    if (!segment->OpenRecord(key, &record, kKRDBAccessRead)) return {};
    std::vector<uint8_t> bytes(record->GetSize());
    if (!bytes.empty() && !record->Read(bytes.data(), uint32_t(bytes.size()))) bytes.clear();
    record->Close();
    record->Release();
    return bytes;
}
