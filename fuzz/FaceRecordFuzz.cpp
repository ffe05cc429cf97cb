// Reads arbitrary bytes as a face record, then decodes and encodes what was read against
// a small face and writes it back: the reader must never trust a count, index or list
// length beyond the record's bytes, a stored form must write again and read back within
// the format's tolerance, and the conversions must never step past a list or a face.
#include "FuzzOptions.h"
#include "characters/faces/NQFaceRecord.h"
#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceSystem.h"
#include "framework/com/KRAutoRef.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// The most vectors a record of n bytes can give: each 2-byte index one 12-byte vector.
constexpr size_t kFaceRecordFuzzIndexBytes = 2;
constexpr float kFaceRecordFuzzTolerance = 0.0001f;

cNQFaceSystem* FaceRecordFuzzSystem() {
    static cNQFaceSystem* const sSystem = [] {
        auto* made = static_cast<cNQFaceSystem*>(static_cast<cIKRSystemService*>(cNQFaceSystem::Create()));
        made->AddRef();  // lives for the process
        return made;
    }();
    return sSystem;
}

cKRAutoRef<cNQFaceResource> FaceRecordFuzzNew() {
    cKRAutoRef<cNQFaceResource> face;
    face.Adopt(static_cast<cNQFaceResource*>(static_cast<cKRPersistResource*>(cNQFaceResource::Create())));
    face->AddRef();
    return face;
}

// A face of three corners at texture coordinates a fuzzer meets often.
void FaceRecordFuzzFace(cNQFaceGeometry& record) {
    record.groups.assign(1, {});
    record.triangles.assign(1, {});
    const float coordinates[][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto& at : coordinates) {
        cNQFaceVertex vertex;
        vertex.position = vertex.basePosition = Vector3f{at[0], at[1], 0.5f};
        vertex.u = at[0];
        vertex.v = at[1];
        record.groups[0].push_back(vertex);
    }
}

bool FaceRecordFuzzClose(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b || std::fabs(a - b) < kFaceRecordFuzzTolerance;
}

// Version 5 holds pairs: a stored form with an odd list writes, but does not read back.
void FaceRecordFuzzWriteAndReadBack(cNQFaceResource* stored, bool pairs) {
    cKRAutoRef<cMemoryTestRecord> out;
    out.Adopt(new cMemoryTestRecord(1));
    if (!NQWriteFaceRecord(out.Get(), stored)) std::abort();  // inputs this short cannot overflow 16 bits
    cKRAutoRef<cMemoryTestRecord> in;
    in.Adopt(new cMemoryTestRecord(1, out->Bytes()));
    cKRAutoRef<cNQFaceResource> back = FaceRecordFuzzNew();
    uint32_t version = 0;
    const bool read = NQReadFaceRecord(in.Get(), &version, back);
    if (read != pairs) std::abort();
    if (!read) return;
    for (uint32_t id : stored->GetIds()) {
        const cINQFaceResource::tVectors* before = stored->Find(id);
        const cINQFaceResource::tVectors* after = back->Find(id);
        if (!before || !after || before->size() != after->size()) std::abort();
        for (size_t i = 0; i < before->size(); ++i)
            if (!FaceRecordFuzzClose((*before)[i].x, (*after)[i].x) ||
                !FaceRecordFuzzClose((*before)[i].y, (*after)[i].y) ||
                !FaceRecordFuzzClose((*before)[i].z, (*after)[i].z))
                std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 4096); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    cKRAutoRef<cNQFaceResource> stored = FaceRecordFuzzNew();
    uint32_t version = 0;
    if (!NQReadFaceRecord(record.Get(), &version, stored)) {
        if (!stored->GetIds().empty()) std::abort();
        return 0;
    }
    size_t vectors = 0;
    bool pairs = true;
    std::set<uint32_t> seen;
    for (uint32_t id : stored->GetIds()) {
        if (!seen.insert(id).second || !NQFaceRecordAgeIsValid(id & 0xFF)) std::abort();
        const cINQFaceResource::tVectors* list = stored->Find(id);
        if (!list || list->empty()) std::abort();
        if (version >= 3 && list->size() % 2 != 0) std::abort();
        vectors += list->size();
        pairs = pairs && list->size() % 2 == 0;
    }
    if (vectors > size / kFaceRecordFuzzIndexBytes) std::abort();
    FaceRecordFuzzWriteAndReadBack(stored, pairs);

    cNQFaceSystem* faces = FaceRecordFuzzSystem();
    const uint32_t before = faces->GetCurrentBytes();
    FaceRecordFuzzFace(*faces->GetFaceGeometry(3, 0, 0));
    cKRAutoRef<cNQFaceResource> target = FaceRecordFuzzNew();
    if (version == 2) faces->DecodeFaceResourceV2(stored, target);
    else faces->DecodeFaceResource(stored, target, version);
    cKRAutoRef<cNQFaceResource> encoded = FaceRecordFuzzNew();
    faces->EncodeFaceResource(target, encoded);
    faces->RegisterCustomFace(target, "fuzz");
    faces->UnregisterCustomFace("fuzz");
    // Every face the record named is forgotten again: the count returns.
    faces->ResetFaceState();
    faces->Reset(cINQFaceSystem::kResetAll);
    if (faces->GetCurrentBytes() != before) std::abort();
    return 0;
}
