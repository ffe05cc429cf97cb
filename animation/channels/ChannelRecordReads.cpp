/*
 * Guards the reading of animation records against bad data: class ids are checked against a list
 * before an object is created, and element counts against the bytes left. Each refusal is logged
 * through one function and returned as false, so the caller can stop its read.
 */
#include "animation/channels/ChannelRecordReads.h"

#include "animation/common/AnimLog.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <algorithm>

void LogAnimRecordFailure(const char* field, const char* reason, uint64_t value) {
    cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
        .Log(kAnimLogGroup, kAnimLogLevelError, "animation record: %s %s (0x%llx)\n", field, reason,
             static_cast<unsigned long long>(value));
}

bool ReadAnimEmbeddedObject(cIKRPersistInputSerializer* serializer, const char* field,
                            std::span<const uint32_t> allowed, uint32_t iid, void** out) {
    *out = nullptr;
    const uint32_t classId = serializer->ReadUint32();
    // Id 0 is a valid absence: out stays null and the read succeeds, so a caller that needs the
    // object must test out as well.
    if (classId == 0) return true;
    if (std::find(allowed.begin(), allowed.end(), classId) == allowed.end()) {
        LogAnimRecordFailure(field, "names a class that cannot stand there", classId);
        return false;
    }
    cKRAutoRef<cIKRSerializable> object;
    if (!KRCreateInstance(classId, object.Receive()) || !object) {
        LogAnimRecordFailure(field, "names a class that cannot be created", classId);
        return false;
    }
    if (!object->Read(serializer)) {
        LogAnimRecordFailure(field, "holds an object that did not read", classId);
        return false;
    }
    if (!object->QueryInterface(iid, out)) {
        LogAnimRecordFailure(field, "holds an object of the wrong interface", classId);
        return false;
    }
    return true;
}

bool CheckAnimRecordCount(cIKRPersistInputSerializer* serializer, const char* field, uint32_t count,
                          uint32_t leastSize) {
    const uint64_t left = serializer->GetBytesLeft();
    // The product is taken in 64 bits: 0x40000000 elements of 4 bytes would wrap to 0 in 32 bits
    // and pass.
    if (uint64_t(count) * leastSize <= left) return true;
    LogAnimRecordFailure(field, "counts more elements than the bytes left hold", count);
    return false;
}
