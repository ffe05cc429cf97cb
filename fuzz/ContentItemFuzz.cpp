// Builds a well-formed content package whose records are arbitrary bytes of the types the
// item reader's kinds look for, then reads it as the content scan does. Where the whole-
// file target must first find a valid package, this one reaches each kind's reader (objects,
// catalog items, character parts and descriptions, string sets, key lists) at once.
//
// Input: records one after another, each [slot][size low][size high][size bytes]; the slot's
// low five bits pick the type from the table below, bit 5 the instance (1 or 2), bit 6 the
// high instance and bit 7 the group (the game's object group or a content group).
#include "FuzzOptions.h"
#include "app/items/KPAssetInfoReader.h"
#include "app/items/KPItemLabels.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Every record type the kind decision and the kinds' readers look for.
constexpr uint32_t kTypes[] = {
    0x4c697e5a,  // model material
    0x4f424a44,  // object definition
    0x6c589723,  // sized item
    0xac506764,  // key list
    0x7ba3838c,  // geometry node
    0x474c4f42,  // semi-global name
    0x54544142,  // interaction table
    0x42434f4e,  // constants
    0x42484156,  // behaviour function
    0x53545223,  // string set
    0x54544173,  0x4f424a66, 0x1b269450, 0x534c4f54, 0x54524545,  // other object records
    0xac598eac,  // character description
    0x6c4f359d,  0x4c158081, 0x8c1580b5, 0x2c1fd8a1, 0x0c1fe246, 0xebcf3e27,
    0x6c93b566,  0x8c93bf6c, 0x8c93e35c, 0x0c93e3de,  // character parts
    0xcca8e925,  0xaca8ea06, 0x2cb230b8, 0x6d619378, 0x4dcadb7e,  // patterns
};
static_assert(std::size(kTypes) <= 32, "the slot's low five bits pick the type");
constexpr uint32_t kGameObjectGroup = 0x7fd46cd0, kContentGroup = 0x7f000001;
constexpr size_t kRecordHeader = 3;

const std::string& HostPath() {
    static const std::string path = "/tmp/content_item_fuzz_" + std::to_string(getpid()) + ".package";
    return path;
}

// Property sets in their XML form need the XML reader component.
void StartFrameWork() {
    static cKRFrameWork* framework = [] {
        auto* made = new cKRFrameWork;
        KRSetFrameWork(made);
        made->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
        return made;
    }();
    (void)framework;
}

std::map<cKRResKey, std::vector<uint8_t>> SplitRecords(const uint8_t* data, size_t size) {
    std::map<cKRResKey, std::vector<uint8_t>> records;
    size_t at = 0;
    while (size - at >= kRecordHeader) {
        const uint8_t slot = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | size_t(data[at + 2]) << 8, size - at - kRecordHeader);
        const cKRResKey key(kTypes[(slot & 0x1f) % std::size(kTypes)], slot & 0x80 ? kGameObjectGroup : kContentGroup,
                            slot & 0x20 ? 2 : 1, slot & 0x40 ? 1 : 0);
        const uint8_t* body = data + at + kRecordHeader;
        records[key].assign(body, body + length);
        at += kRecordHeader + length;
    }
    return records;
}

bool WritePackage(const std::string& path, const std::map<cKRResKey, std::vector<uint8_t>>& records) {
    unlink(HostPath().c_str());
    cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
    segment->Init();
    segment->SetPath(cKRString(std::string_view(path)));
    if (!segment->Open(true, true)) return false;
    bool written = true;
    for (const auto& [key, bytes] : records) written &= segment->WriteRecord(key, bytes.data(), uint32_t(bytes.size()));
    written &= segment->Close();
    segment->Shutdown();
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 14); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFrameWork();
    const std::string path = platform::ProgramPathFromHostPath(HostPath());
    if (!WritePackage(path, SplitRecords(data, size))) std::abort();
    for (uint32_t language : {1u, 3u}) {
        cKPItemLabelTokens labels(language);
        cKPAssetInfoReader reader(labels, nullptr, nullptr);
        sKPItemRecord item;
        if (!reader.ReadAssetInfo(path, item)) std::abort();
        // The package is well formed: whatever its records hold, it is an item, not damage.
        if (item.damaged || item.kind < 0 || item.kind > 5 || item.checksumText.size() != 32) std::abort();
    }
    unlink(HostPath().c_str());
    return 0;
}
