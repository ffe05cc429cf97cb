/*
 * Logs property-set problems and puts an already built set into a stream. Both write paths end in
 * one cut: when the stream is also a database record, its size is trimmed to the position the
 * write reached.
 */
#include "properties/KRPropertySetIO.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStream.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/files/KRDBRecord.h"

namespace {
constexpr int32_t kProblemMessageLevel = 8;
}

void KRLogPropertySetProblem(const char* serializer, const cKRString& problem) {
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
        .Log("KRPropertySet", kKRLogWarning, "%s: %s\n", serializer, problem.CStr());
}

bool KRWriteStoredSet(cIKROStream& out, const void* data, uint32_t size, cKRString& problem) {
    cKRAutoRef<cIKRDBRecord> record;
    const bool isRecord = out.QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid());
    const uint64_t start = isRecord ? record->GetPosition() : 0;
    if (size && !out.WriteBytes(data, size)) {
        problem.Sprintf("the stream refused %u bytes", unsigned(size));
        return false;
    }
    // Writing 40 bytes at position 0 of a 100-byte record leaves the position at 40, so the record
    // is cut to 40.
    if (!isRecord || record->GetPosition() != start + size) return true;
    if (record->SetSize(record->GetPosition())) return true;
    problem.Sprintf("the record could not be cut at %u bytes", unsigned(record->GetPosition()));
    return false;
}
