// Reads a content file made of arbitrary bytes into its item, as the content scan does:
// every file with the content extension becomes an item (a damaged one of kind 5 with no
// checksum), and the file is left exactly as it was.
#include "FuzzOptions.h"
#include "app/items/KPAssetInfoReader.h"
#include "app/items/KPItemLabels.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/readers/KRXMLReader.h"
#include "platform/Drives.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string& HostPath() {
    static const std::string path = "/tmp/asset_info_fuzz_" + std::to_string(getpid()) + ".package";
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 16); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFrameWork();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(HostPath(), std::ios::binary | std::ios::trunc) << bytes;
    for (uint32_t language : {1u, 3u}) {
        cKPItemLabelTokens labels(language);
        cKPAssetInfoReader reader(labels, nullptr, nullptr);
        sKPItemRecord item;
        if (!reader.ReadAssetInfo(platform::ProgramPathFromHostPath(HostPath()), item)) abort();
        if (item.kind < 0 || item.kind > 5 || item.displayName.empty()) abort();
        if (item.damaged && (item.kind != 5 || !item.checksumText.empty() || item.webCheckable)) abort();
        if (!item.damaged && item.checksumText.size() != 32) abort();
        std::ifstream in(HostPath(), std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(in), {}) != bytes) abort();
    }
    unlink(HostPath().c_str());
    return 0;
}
