// Reads arbitrary bytes as the face information record (region pairs and blend limits)
// and hands what was read to a face system: the reader must never read past the record or
// trust a count beyond its bytes, and the face system's counted memory must return to
// where it was once the face information is cleared.
#include "FuzzOptions.h"
#include "characters/faces/NQFaceInfoRecord.h"
#include "characters/faces/NQFaceSystem.h"
#include "framework/com/KRAutoRef.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The smallest stored pair (four one-byte strings) and limit record.
constexpr size_t kFaceInfoFuzzMinPair = 4;
constexpr size_t kFaceInfoFuzzMinLimit = 18;

cNQFaceSystem* FaceInfoFuzzSystem() {
    static cNQFaceSystem* const sSystem = [] {
        auto* made = static_cast<cNQFaceSystem*>(static_cast<cIKRSystemService*>(cNQFaceSystem::Create()));
        made->AddRef();  // lives for the process
        return made;
    }();
    return sSystem;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 4096); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    sNQFaceInfo info;
    NQReadFaceInfoRecord(record.Get(), info);
    if (info.pairs.size() * kFaceInfoFuzzMinPair > size || info.limits.size() * kFaceInfoFuzzMinLimit > size)
        std::abort();
    cNQFaceSystem* faces = FaceInfoFuzzSystem();
    const uint32_t before = faces->GetCurrentBytes();
    faces->AddFaceInfo(info);
    std::vector<cKRString> pairs;
    faces->ListRegionPairs(pairs);
    if (pairs.size() != info.pairs.size()) std::abort();
    for (const sNQFaceBlendLimit& limit : info.limits) {
        float minimum = 0, maximum = 0;
        faces->GetBlendLimits(int32_t(limit.ageCode), int32_t(limit.genderCode), limit.regionA.CStr(),
                              limit.regionB.CStr(), &minimum, &maximum);
    }
    faces->ClearFaceInfo();
    if (faces->GetCurrentBytes() != before) std::abort();
    return 0;
}
