/*
 * Converts between render-group names and the bits of a 32-bit set, and reads and writes lists of
 * names. The name-index registry links the two: SGRenderGroupBit registers a name to get its
 * index, and SGRenderGroupNames turns set bits back into names. Stored lists hold names, so they
 * do not depend on the indices a process happened to assign.
 */
#include "scenegraph/nodes/SGRenderGroups.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"

#include <bit>

namespace {

constexpr char kLogGroup[] = "KRSceneGraph";
constexpr int32_t kLogLevelError = 2;
constexpr int32_t kMessageLevel = 8;
constexpr uint32_t kGroupBits = 32;
constexpr uint64_t kSmallestStringBytes = 1;  // a one-byte count of an empty string

void LogRefused(const char* name, const char* reason) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kLogLevelError, "render group \"%s\" not set: %s\n", name ? name : "", reason);
}

}  // namespace

bool SGRenderGroupBit(const char* name, uint32_t* bit) {
    cIKRNameIndexRegistry* registry = GetSGNameIndexRegistry();
    if (!registry) {
        LogRefused(name, "no name-index registry");
        return false;
    }
    if (!registry->TryRegisterName(name, bit)) {
        LogRefused(name, "the name-index registry is full");
        return false;
    }
    return true;
}

uint32_t SGRenderGroupCount(uint32_t groups) {
    // All bits set is a marker, not 32 groups: with 5 names registered it counts 5, while
    // 0x0000000B counts its 3 bits, named or not.
    if (groups != kSGAllRenderGroups) return uint32_t(std::popcount(groups));
    cIKRNameIndexRegistry* registry = GetSGNameIndexRegistry();
    return registry ? registry->GetNameCount() : 0;
}

std::vector<std::string> SGRenderGroupNames(uint32_t groups) {
    std::vector<std::string> names;
    cIKRNameIndexRegistry* registry = GetSGNameIndexRegistry();
    if (!registry) return names;
    for (uint32_t bit = 0; bit < kGroupBits; ++bit)
        if ((groups >> bit) & 1u)
            if (const char* name = registry->GetName(bit)) names.emplace_back(name);
    return names;
}

bool SGReadRenderGroupNames(cIKRPersistInputSerializer* serializer, std::vector<std::string>* names) {
    const uint32_t count = serializer->ReadUint32();
    const uint64_t left = serializer->GetBytesLeft();
    // The count is refused before it reaches reserve: with 10 bytes left, 10 passes and 11 does
    // not.
    if (count > left / kSmallestStringBytes) {
        cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "renderable node: %u render-group names, only %llu bytes left\n", count,
                 static_cast<unsigned long long>(left));
        return false;
    }
    names->clear();
    names->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        cKRString text;
        // A failure here leaves the names read so far in the vector, so callers must go by the
        // result.
        if (!serializer->ReadString(text)) return false;
        names->emplace_back(text.CStr() ? text.CStr() : "");
    }
    return true;
}

bool SGWriteRenderGroupNames(cIKRPersistOutputSerializer* serializer, const std::vector<std::string>& names) {
    bool ok = serializer->WriteUint32(uint32_t(names.size()));
    // After the first failed write, ok stays false and the remaining names are not written.
    for (const std::string& name : names) ok = ok && serializer->WriteCString(name.c_str());
    return ok;
}
