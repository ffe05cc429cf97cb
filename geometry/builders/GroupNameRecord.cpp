/*
 * Stores a name set as a count and its strings, and reads it back into a set the caller owns,
 * stopping at the first failure.
 */
#include "geometry/builders/GroupNameRecord.h"

#include "framework/text/KRString.h"
#include "geometry/builders/RecordString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/KRRecordRead.h"

namespace {

constexpr uint64_t kMinNameBytes = 1;  // an empty string's length byte

}  // namespace

bool WriteGroupNames(cIKRPersistOutputSerializer* serializer, const tGroupNameSet& names) {
    if (!serializer->WriteUint32(uint32_t(names.size()))) return false;
    for (const std::string& name : names) {
        if (!serializer->WriteString(cKRString(name.data(), uint32_t(name.size())))) return false;
    }
    return true;
}

bool ReadGroupNames(cIKRPersistInputSerializer* serializer, tGroupNameSet& names, const char* builder) {
    sKRRecordRead read(serializer);
    read.SetSubject("%s record", builder);
    uint32_t count = 0;
    // Checked before the loop so that a damaged count cannot drive it: with 10 bytes left, a count
    // of 11 is refused.
    if (!read.Count(count, kMinNameBytes, "group names")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!ReadRecordString(serializer, name)) return false;
        // Names already in the set stay, and "Body" after "BODY" adds nothing.
        names.insert(name);
    }
    return true;
}
