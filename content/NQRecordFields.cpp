/*
 * Handles the fixed-width name field of a record and vets counts read from one. The three
 * functions keep no state of their own: each works directly on the stream it is given and reports
 * success as a bool.
 */
#include "content/NQRecordFields.h"

#include "framework/files/KRStream.h"
#include "framework/files/KRStreamBinary.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

bool NQReadNameField(cIKRIStream* stream, cKRString& name) {
    char bytes[kNQRecordNameBytes] = {};
    const bool ok = stream->ReadBytes(bytes, kNQRecordNameBytes);
    // The name is assigned even after a failed read, so callers must look at the result. The bound
    // stops the scan at 64 when no zero byte is present.
    name.AssignChars(bytes, uint32_t(strnlen(bytes, kNQRecordNameBytes)));
    return ok;
}

bool NQWriteNameField(cIKROStream* stream, const cKRString& name) {
    char bytes[kNQRecordNameBytes] = {};
    // A 70-byte name loses its last 6 bytes without a report.
    std::memcpy(bytes, name.Data(), std::min<uint32_t>(name.Length(), kNQRecordNameBytes));
    return stream->WriteBytes(bytes, kNQRecordNameBytes);
}

bool NQCheckRecordCount(cIKRIStream* stream, const char* record, const char* field, int64_t count,
                        int64_t limit, uint64_t entryBytes) {
    auto* binary = dynamic_cast<cKRBinaryIStream*>(stream);
    // Other stream types cannot tell what is left, so only sign and limit are checked.
    const uint64_t remaining = binary ? binary->GetBytesRemaining() : cKRBinaryIStream::kUnknownRemaining;
    const char* problem = nullptr;
    int64_t shown = limit;
    if (count < 0) {
        problem = "is negative";
        shown = 0;
    } else if (count > limit) {
        problem = "is above the limit";
    } else if (remaining != cKRBinaryIStream::kUnknownRemaining && entryBytes != 0 &&
               uint64_t(count) > remaining / entryBytes) {
        // Dividing avoids overflow in count times size: 100 bytes left at 12 each allow 8, so 9 is
        // refused.
        problem = "needs more bytes than the record holds";
        shown = int64_t(remaining / entryBytes);
    }
    if (!problem) return true;
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log("NQRecord", 3, "%s: %s %" PRId64 " %s (limit %" PRId64 ")\n", record, field, count, problem, shown);
    if (binary) binary->MarkFailed();
    return false;
}
