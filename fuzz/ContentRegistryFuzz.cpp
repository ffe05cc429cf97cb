// Reads arbitrary bytes as the user's content registry (the checksum -> stored path file
// beside the downloads) as the package metadata service loads it, then saves it and loads
// it again: no item may come from bytes that cannot hold it, and a saved registry must
// read back as it was.
//
// Input: the first 12 bytes are the version record, the rest the checksum map record.
#include "content/NQContentRegistry.h"
#include "FuzzOptions.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kRegistryType = kNQRegistryRecordType;
constexpr size_t kVersionBytes = 12;
// A checksum at least: a record's last string may be shorter than its count word.
constexpr size_t kMinItemBytes = 4 * 4;

std::string HostPath(const char* what) { return "/tmp/registry_fuzz_" + std::to_string(getpid()) + what; }

void StartFrameWork() {
    static cKRFrameWork* framework = [] {
        auto* made = new cKRFrameWork;
        KRSetFrameWork(made);
        made->GetCOM()->Init();
        return made;
    }();
    (void)framework;
}

bool WriteRegistryFile(const std::string& hostPath, const uint8_t* data, size_t size) {
    unlink(hostPath.c_str());
    const size_t version = std::min(size, kVersionBytes);
    cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
    segment->Init();
    segment->SetPath(cKRString(std::string_view(platform::ProgramPathFromHostPath(hostPath))));
    if (!segment->Open(true, true)) return false;
    bool written = segment->WriteRecord({kRegistryType, 1, 1, 0}, data, uint32_t(version)) &&
                   segment->WriteRecord({kRegistryType, 2, 1, 0}, data + version, uint32_t(size - version));
    written &= segment->Close();
    segment->Shutdown();
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 14); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFrameWork();
    const std::string first = HostPath(".reg"), second = HostPath("-saved.reg");
    if (!WriteRegistryFile(first, data, size)) std::abort();
    cNQContentRegistries registries;
    registries.Load({cKRString(std::string_view(platform::ProgramPathFromHostPath(first)))});
    if (registries.Count() != 1) std::abort();
    const sNQContentRegistry loaded = *registries.At(0);
    if (loaded.map.size() * kMinItemBytes > size) std::abort();

    // Saved under another name, the registry reads back item for item. The record's strings
    // come in several forms told apart by their first bytes, so a path holding a NUL may read
    // back in another form: only paths as the program writes them (no NUL) must round-trip.
    unlink(first.c_str());
    for (const auto& [checksum, stored] : loaded.map)
        if (stored.find('\0') != std::string::npos) return 0;
    unlink(second.c_str());
    const cKRString savedPath(std::string_view(platform::ProgramPathFromHostPath(second)));
    cNQContentRegistries saving;
    const uint16_t index = saving.Add(savedPath, loaded.version);
    for (const auto& [checksum, stored] : loaded.map) saving.Register(index, checksum, stored);
    if (!saving.Save(index)) std::abort();
    cNQContentRegistries again;
    again.Load({savedPath});
    if (again.At(0)->map != loaded.map) std::abort();
    unlink(second.c_str());
    return 0;
}
