// Reads arbitrary bytes as a node's saved effects table. Every input must end in a
// refused or a (possibly truncated) table, never a crash, a hang or memory beyond what its
// bytes can hold; a complete table written again reads back equal, byte for byte.
#include "camera/effects/NQEffectsRecord.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A version, a count and a few entries with names of some length.
constexpr size_t kEffectsFuzzMaxLen = 4096;
// Each entry holds at least two string counts and two 32-bit values.
constexpr size_t kEffectsFuzzEntryMinBytes = 10;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return KRFuzzDefaultMaxLen(argc, argv, kEffectsFuzzMaxLen);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    if (size > 0) in->WriteBytes(data, uint32_t(size));
    const sNQEffectsRecord record = NQReadEffectsRecord(in.Get());
    const bool tableRead =
        record.status == eNQEffectsRecordStatus::Complete || record.status == eNQEffectsRecordStatus::Truncated;
    if (tableRead && (record.count == 0 || record.count >= kNQMaxEffectsRecordCount)) std::abort();
    if (record.entries.size() > record.count || (!tableRead && !record.entries.empty())) std::abort();
    if (record.entries.size() * kEffectsFuzzEntryMinBytes > size) std::abort();
    if (record.status != eNQEffectsRecordStatus::Complete) return 0;
    if (record.entries.size() != record.count) std::abort();
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (!NQWriteEffectsRecord(out.Get(), record.entries)) std::abort();
    const sNQEffectsRecord again = NQReadEffectsRecord(out.Get());
    if (again.status != eNQEffectsRecordStatus::Complete || again.entries != record.entries) std::abort();
    cKRAutoRef<cKRMemoryStream> twice(new cKRMemoryStream);
    NQWriteEffectsRecord(twice.Get(), again.entries);
    if (twice->GetSize() != out->GetSize() || std::memcmp(twice->GetData(), out->GetData(), out->GetSize()) != 0)
        std::abort();
    return 0;
}
