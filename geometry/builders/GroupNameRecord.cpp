#include "geometry/builders/GroupNameRecord.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "geometry/builders/RecordString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

namespace {

constexpr char kLogGroup[] = "KRPersist";
constexpr int32_t kLogLevelError = 2;
constexpr uint64_t kCountBytes = 4;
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
    if (serializer->GetBytesLeft() < kCountBytes) return false;
    const uint32_t count = serializer->ReadUint32();
    const uint64_t left = serializer->GetBytesLeft();
    if (uint64_t(count) * kMinNameBytes > left) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "%s record is damaged: %u group names, %llu bytes left\n", builder, count,
                 static_cast<unsigned long long>(left));
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!ReadRecordString(serializer, name)) return false;
        names.insert(name);
    }
    return true;
}
