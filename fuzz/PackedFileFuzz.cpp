// Opens, lists and reads a packed resource file made of arbitrary bytes; then opens it
// for writing, adds a record and checks that every record readable before is unchanged.
#include "FuzzOptions.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string& HostPath() {
    static const std::string path = "/tmp/packed_fuzz_" + std::to_string(getpid()) + ".package";
    return path;
}

cKRDBSegmentPackedFile* Open(bool write) {
    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    segment->Init();
    segment->SetPath(cKRString(platform::ProgramPathFromHostPath(HostPath())));
    segment->SetResetDamagedFile(0);
    if (segment->Open(true, write)) return segment;
    segment->Release();
    return nullptr;
}

// Every record that reads whole, by key.
std::map<cKRResKey, Bytes> ReadAll(cKRDBSegmentPackedFile* segment) {
    std::map<cKRResKey, Bytes> records;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    segment->GetRecordCount(nullptr);
    for (const cKRResKey& key : keys) {
        uint32_t size = 0;
        const int32_t total = segment->ReadRecord(key, nullptr, size);
        if (total < 0 || total > (1 << 24)) continue;
        Bytes bytes(static_cast<size_t>(total));
        size = uint32_t(total);
        if (segment->ReadRecord(key, bytes.data(), size) != total) continue;
        // The record stream must give the same bytes.
        cIKRDBRecord* record = nullptr;
        if (segment->OpenRecord(key, &record, kKRDBAccessRead)) {
            Bytes again(record->GetSize());
            if (again.size() != bytes.size() || (!again.empty() && !record->Read(again.data(), uint32_t(again.size()))) ||
                again != bytes) {
                abort();
            }
            record->Close();
            record->Release();
        }
        records.emplace(key, std::move(bytes));
    }
    return records;
}

}  // namespace

// Packages of up to 64 KiB: room for a header, an index, holes and a few records.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 16); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(HostPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::map<cKRResKey, Bytes> before;
    if (auto* reader = Open(false)) {
        before = ReadAll(reader);
        reader->Release();
    }
    if (size < (1 << 20)) {
        if (auto* writer = Open(true)) {
            const cKRResKey added(0xF0220000, 1, 2, 3);
            const Bytes bytes(777, 0x5A);
            const bool written = writer->WriteRecord(added, bytes.data(), uint32_t(bytes.size()));
            const bool closed = writer->Close();
            writer->Release();
            if (written && closed) {
                auto* reader = Open(false);
                if (!reader) abort();  // a file this program wrote must open
                auto after = ReadAll(reader);
                reader->Release();
                if (after[added] != bytes) abort();
                for (const auto& [key, old] : before) {
                    if (key == added) continue;
                    auto it = after.find(key);
                    if (it == after.end() || it->second != old) abort();
                }
            }
        }
    }
    unlink(HostPath().c_str());
    return 0;
}
