/*
 * Decides which level of detail shapes should use, from two properties and a table of thresholds.
 * Init subscribes to the properties and sets up the parsers; LoadConfig and ReloadPendingConfig
 * fill the table and sort it, which the binary search in GetLODLevel relies on. Property changes
 * arrive through mListener in OnPropertyChanged, which updates mUseLODs and mOverrideLevel before
 * refreshing the shapes. Without a file parser the properties still work and the table gets no
 * rows from files.
 */
#include "materials/lod/KRLODManager.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandFileParser.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRMessage2.h"
#include "materials/lod/KRLODCommandParser.h"
#include "materials/lod/SGShapeLODRefresh.h"
#include "math/KRTruncation.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <algorithm>

namespace {

constexpr char kUseLODs[] = "useLODs";
constexpr char kLODOverride[] = "lodOverride";
constexpr char kLogGroup[] = "KRLODManager";
constexpr int32_t kLogLevelError = 2;

// The integer a change carries: signed or unsigned 32-bit; false for another type.
bool IntegerOf(const AnyValue* value, int32_t* out) {
    if (value->GetTypeId() == AnySint32::kTypeId) {
        *out = static_cast<const AnySint32*>(value)->Get();
        return true;
    }
    // An unsigned value above 2147483647 wraps to a negative level: 4294967295 becomes -1.
    if (value->GetTypeId() == AnyUint32::kTypeId) {
        *out = int32_t(static_cast<const AnyUint32*>(value)->Get());
        return true;
    }
    return false;
}

}  // namespace

cKRLODManager::cKRLODManager() : mListener(this) {}

cKRLODManager::~cKRLODManager() = default;

cIKRUnknown* cKRLODManager::Create() { return static_cast<cIKRLODManager*>(new cKRLODManager); }

bool cKRLODManager::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRLODManager::kIID) return KRAnswerInterface<cIKRLODManager>(this, out);
    *out = nullptr;
    return false;
}

bool cKRLODManager::Init() {
    if (cKRServiceRef<cIKPPropertyService> properties(kKRApplicationPropertiesServiceID); properties) {
        // Each registration reports the value (or the default) at once: "useLODs" first.
        const AnyBoolean off(false);
        const AnySint32 none(0);
        properties->AddListener(&mListener, kUseLODsId, kUseLODs, &off);
        // Reported last, lodOverride settles both fields: a value of 4 gives mUseLODs true and
        // level 4, and 0 gives false and -1.
        properties->AddListener(&mListener, kLODOverrideId, kLODOverride, &none);
    }
    mCommandParser = cKRAutoRef<cKRLODCommandParser>(new cKRLODCommandParser);
    mFileParser.Reset();
    if (!KRCreateInstance(cKRCommandFileParser::kCLSID, mFileParser.Receive()) || !mFileParser) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "LOD manager: command-file parser (class 0x%08x) cannot be created\n",
                 cKRCommandFileParser::kCLSID);
        // A missing file parser is not a failure of Init: the other methods test mFileParser and
        // skip their file work.
        return true;
    }
    mFileParser->Init();
    mFileParser->SetParser(mCommandParser.Get(), true);
    return true;
}

bool cKRLODManager::Shutdown() {
    // The file parser goes first, since it was given the command parser to feed.
    if (mFileParser) mFileParser->Shutdown();
    mFileParser.Reset();
    if (mCommandParser) mCommandParser->Shutdown();
    mCommandParser.Reset();
    if (cKRServiceRef<cIKPPropertyService> properties(kKRApplicationPropertiesServiceID); properties) {
        properties->RemoveListener(&mListener, kUseLODsId, kUseLODs);
        properties->RemoveListener(&mListener, kLODOverrideId, kLODOverride);
    }
    return true;
}

bool cKRLODManager::OnPropertyChanged(cIKRMessage2* message) {
    if (!message) return false;
    cKRAutoRef<cIKRMessage2> typed;
    if (!message->QueryInterface(cIKRMessage2::kIID, typed.ReceiveVoid())) return false;
    const uint32_t id = typed->GetType();
    // False means the message is not for this manager; once the id matches the answer is true,
    // even if the value is missing or has the wrong type.
    if (id != kLODOverrideId && id != kUseLODsId) return false;
    cKRAutoRef<cIKPPropertyNotice> notice;
    if (!message->QueryInterface(cIKPPropertyNotice::kIID, notice.ReceiveVoid())) return true;
    const AnyValue* value = notice->GetValue();
    if (!value) return true;
    if (id == kLODOverrideId) {
        int32_t level = 0;
        if (!IntegerOf(value, &level)) return true;  // a value of another type changes nothing
        mUseLODs = level != 0;
        mOverrideLevel = level != 0 ? level : -1;
        RefreshShapeLODs();
        return true;
    }
    if (value->GetTypeId() != AnyBoolean::kTypeId) return true;
    const bool on = static_cast<const AnyBoolean*>(value)->Get();
    // An unchanged switch skips the refresh, which walks every registered scene.
    if (on == mUseLODs) return true;
    mUseLODs = on;
    if (on) mOverrideLevel = kUseLODsLevel;
    RefreshShapeLODs();
    return true;
}

void cKRLODManager::LoadConfig(const char* path) {
    if (!mFileParser || !path) return;
    mFileParser->AddFile(path, kConfigFileFlags);
    ParseAndSort();
}

void cKRLODManager::ReloadPendingConfig() {
    if (mFileParser && mFileParser->IsDirty()) ParseAndSort();
}

void cKRLODManager::ParseAndSort() {
    mFileParser->ParseFiles();
    if (mCommandParser) mCommandParser->SortTable();
}

int32_t cKRLODManager::GetLODLevel(float a, float b) {
    if (!mCommandParser || mCommandParser->Table().empty()) return 0;
    // The larger of the two truncated values picks the row, the first whose threshold is not below
    // it. With {100, 1} and {200, 2}, inputs 150.7 and 90 give key 150 and level 2, and a key of
    // 100 gives level 1.
    const int32_t key = std::max(KRTruncateToInt32(a), KRTruncateToInt32(b));
    const auto& table = mCommandParser->Table();
    auto at = std::lower_bound(table.begin(), table.end(), key,
                               [](const cKRLODCommandParser::sEntry& e, int32_t k) { return e.threshold < k; });
    // A key beyond the last threshold takes the last row: 500 gives level 2 in the same table.
    return at != table.end() ? at->level : table.back().level;
}

bool cKRLODManager::IsLODTableActive() {
    return mUseLODs && mCommandParser && !mCommandParser->Table().empty();
}

void cKRLODManager::RefreshShapeLODs() {
    cKRServiceRef<cIKRSceneGraphSystem> system(cIKRSceneGraphSystem::kServiceID);
    // With no scene graph service there is nothing to refresh; the new property values are kept
    // all the same.
    if (!system) return;
    for (cIKRUnknown* scene : system->GetScenes()) SGRefreshSceneShapeLODs(scene);
}
