/*
 * Hands out small indices to names by keeping two containers in step: a vector that gives the name
 * of an index, and a map, ordered without case, that gives the index of a name. Registration looks
 * in the map first and appends to both only for a new name. Entries are not removed, so an index
 * stays valid for the registry's life.
 */
#include "scenegraph/registries/KRNameIndexRegistry.h"

#include "framework/log/BQDebugMessage.h"
#include "scenegraph/persist/SGAsciiCase.h"

#include <algorithm>

namespace {

constexpr char kLogGroup[] = "KRSceneGraph";
constexpr int32_t kLogLevelError = 2;
constexpr int32_t kMessageLevel = 8;

}  // namespace

// Bytes are compared unsigned, so those above 0x7f sort after ASCII. Names that differ only in
// ASCII case are equivalent keys: "PRACTICAL" finds index 0.
bool cKRNameIndexRegistry::sLessNoCase::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return uint8_t(SGAsciiLower(x)) < uint8_t(SGAsciiLower(y));
    });
}

cKRNameIndexRegistry::cKRNameIndexRegistry() { RegisterName(kFirstName); }

cIKRUnknown* cKRNameIndexRegistry::Create() { return static_cast<cIKRNameIndexRegistry*>(new cKRNameIndexRegistry); }

bool cKRNameIndexRegistry::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRNameIndexRegistry::kIID)
        return KRAnswerInterface<cIKRNameIndexRegistry>(this, out);
    *out = nullptr;
    return false;
}

uint32_t cKRNameIndexRegistry::RegisterName(const char* name) {
    uint32_t index = 0;
    if (!TryRegisterName(name, &index))
        cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "name-index registry full (%u names): \"%s\" gets index 0\n", kMaxNames,
                 name ? name : "");
    return index;
}

// A null name counts as the empty text, which takes up an index like any other name.
bool cKRNameIndexRegistry::TryRegisterName(const char* name, uint32_t* index) {
    const std::string text(name ? name : "");
    // A name already held keeps its index when the registry is full.
    if (auto found = mIndices.find(text); found != mIndices.end()) {
        if (index) *index = found->second;
        return true;
    }
    if (mIndices.size() >= kMaxNames) return false;
    // The index is the size before the append, so with 32 names the last index is 31.
    const uint32_t added = uint32_t(mNames.size());
    mIndices.emplace(text, added);
    mNames.push_back(text);
    if (index) *index = added;
    return true;
}

const char* cKRNameIndexRegistry::GetName(uint32_t index) {
    if (index >= mNames.size() || mNames[index].empty()) return nullptr;
    return mNames[index].c_str();
}
