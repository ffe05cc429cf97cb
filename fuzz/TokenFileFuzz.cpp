// Loads arbitrary bytes as a token-file record in both byte orders and, whatever the first
// word says, in both forms. A load must fail cleanly or succeed, the same way every time.
#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRTokenFile.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// 0 loads by the record's own tag; the others as a stream whose tag was read already.
bool LoadOnce(const uint8_t* data, size_t size, uint8_t littleEndian, uint32_t tag) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(littleEndian, std::vector<uint8_t>(data, data + size)));
    cKRAutoRef<cKRTokenFile> tokens(new cKRTokenFile);
    const bool loaded = tag ? tokens->LoadAs(record, tag) : tokens->Load(record);
    if (!loaded && tokens->LoadProblem().IsEmpty()) std::abort();  // every failure says why
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint8_t littleEndian : {uint8_t(1), uint8_t(0)}) {
        for (uint32_t tag : {0u, kKRTokenFileTextTag, kKRTokenFileBinaryTag}) {
            const bool first = LoadOnce(data, size, littleEndian, tag);
            if (LoadOnce(data, size, littleEndian, tag) != first) std::abort();
        }
    }
    return 0;
}
