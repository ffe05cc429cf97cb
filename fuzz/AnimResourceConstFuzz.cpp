// Reads arbitrary bytes as the blob of a packed animation: the first byte chooses the
// record's class version (3 to 6), the rest is the blob, framed here as a record so that
// mutations reach the blob's own fields. A resource that reads is queried through its
// read-only interface, counted for memory reports and written again.
#include "animation/resources/AnimResourceConst.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/text/KRString.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Blobs of a few targets and channels are a few kilobytes; 64 KB covers long key arrays.
constexpr size_t kMaxLen = 65536;
constexpr uint32_t kOldestVersion = 3;
constexpr uint32_t kVersions = 4;
constexpr uint32_t kGraphMagic = 0xffff0001;
constexpr uint32_t kSGResourceVersion = 2;

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        KRGetCOMDirector()->AddDirector(GetKRMathCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
    });
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutHeader(std::vector<uint8_t>& out, const char* name, uint32_t tag, uint32_t version) {
    const size_t length = std::strlen(name);
    out.push_back(uint8_t(length));
    out.insert(out.end(), name, name + length);
    PutU32(out, tag);
    PutU32(out, version);
}

// The graph record of one resource whose block holds the blob.
std::vector<uint8_t> Record(uint32_t version, const uint8_t* blob, size_t size) {
    std::vector<uint8_t> out;
    for (uint32_t word : {kGraphMagic, 0u, 1u, cAnimResourceConst::kCLSID}) PutU32(out, word);
    PutHeader(out, cAnimResourceConst::kClassName, cAnimResourceConst::kCLSID, version);
    PutHeader(out, "cSGResource", 0, kSGResourceVersion);
    out.push_back(1);
    out.push_back('x');
    PutU32(out, uint32_t(size));
    out.insert(out.end(), blob, blob + size);
    return out;
}

void UseAnim(cIAnimResourceConst* anim) {
    anim->GetLabel();
    cKRString value;
    anim->GetProperty("speed", value);
    anim->GetSidePhase(true);
    anim->GetDuration();
    uint32_t counters[cIAnimResourceConst::kSizeStatisticCount];
    anim->GetSizeStatistics(counters);
    anim->GetBlobStoredSize();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader || size == 0) return 0;
    const uint32_t version = kOldestVersion + data[0] % kVersions;
    cKRAutoRef<cIKRPersistObject> root;
    if (!KRCreateInstance(cAnimResourceConst::kCLSID, root.Receive()) || !root) return 0;
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, Record(version, data + 1, size - 1)));
    record->Release();  // the record starts with a count of its own
    cKRAutoRef<cISGResource> resource;
    if (!root->QueryInterface(cISGResource::kIID, resource.ReceiveVoid())) return 0;
    static_cast<cSGResource*>(resource.Get())->SetKey({cAnimResourceConst::kCLSID, 0x7f000001, 1, 0});
    if (!reader->ReadGraph(root.Get(), record->GetIStream(), nullptr)) return 0;
    cKRAutoRef<cIAnimResourceConst> anim;
    if (root->QueryInterface(cIAnimResourceConst::kIID, anim.ReceiveVoid())) UseAnim(anim);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (PersistFuzzWriter()) PersistFuzzWriter()->WriteGraph(root.Get(), out->GetOStream(), nullptr);
    return 0;
}
