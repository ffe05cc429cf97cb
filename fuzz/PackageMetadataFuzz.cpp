// Opens a packed resource file made of arbitrary bytes read-only and asks the package
// metadata service for its checksum, version and properties; every object definition
// record it holds is read as well.
#include "content/NQObjectDefinition.h"
#include "content/NQPackageMetadata.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStream.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string& HostPath() {
    static const std::string path = "/tmp/metadata_fuzz_" + std::to_string(getpid()) + ".package";
    return path;
}

// Feeds each record of the object definition type to the parser. A record that won't open is
// skipped so the rest are still tried, and the result of Read is ignored because refusing bad
// bytes is a valid outcome.
void ReadObjectDefinitions(cKRDBSegmentPackedFile* segment) {
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    for (const cKRResKey& key : keys) {
        if (key.mType != kNQObjectDefinitionType) continue;
        cKRAutoRef<cIKRDBRecord> record;
        if (!segment->OpenRecord(key, record.Receive(), kKRDBAccessRead)) continue;
        cKRAutoRef<cIKRIStream> stream;
        if (record->QueryInterface(cIKRIStream::kIID, stream.ReceiveVoid())) {
            cKRAutoRef<cNQObjectDefinition> object(new cNQObjectDefinition);
            object->Read(stream);
        }
        // The stream is another interface of the record, so its reference is dropped before the
        // record is closed.
        stream.Reset();
        record->Close();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(HostPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    auto* segment = new cKRDBSegmentPackedFile();
    // This reference is held by hand and paired with the Release near the end, which runs whether
    // or not the package opened.
    segment->AddRef();
    segment->Init();
    segment->SetPath(cKRString(platform::ProgramPathFromHostPath(HostPath())));
    // Zero leaves a damaged file as it is, so the queries below meet the fuzzer's bytes and not a
    // reset package.
    segment->SetResetDamagedFile(0);
    if (segment->Open(true, false)) {
        cKRAutoRef<cNQPackageMetadata> metadata(new cNQPackageMetadata);
        uint32_t words[4];
        // A damaged package has no checksum, and then says why.
        if (!metadata->GetContentChecksum(segment, words) && metadata->GetLastProblem().empty()) abort();
        cKRString version;
        // Unlike the checksum, the version has no accepted failure: any package that opened must
        // get an answer.
        if (!metadata->GetPackageVersion(segment, version)) abort();
        tNQPackageProperties pairs;
        metadata->GetPackageProperties(segment, pairs);
        // Pairs may not outnumber the input's bytes: 41 pairs from a 40-byte input abort. This
        // catches a count field believed without data behind it.
        if (pairs.size() > size) abort();
        ReadObjectDefinitions(segment);
    }
    // The metadata object and its strings went out of scope with the block above, so the segment
    // is released after its users and before its file is unlinked.
    segment->Release();
    unlink(HostPath().c_str());
    return 0;
}
