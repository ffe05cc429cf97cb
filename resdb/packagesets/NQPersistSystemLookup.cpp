// Where keys are looked for and where new or changed records are written.
#include "framework/threads/KRAutoLock.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/packagesets/NQPersistSystem.h"

namespace {

// Type mode of string packages for the string sets they hold: only these instances.
constexpr int32_t kStringSetMode = 2;
constexpr uint32_t kSharedStringSets[] = {147, 301, 302};
constexpr int32_t kSharedStringSetScore = 3;
// These two apply when the type modes give no answer: holding the key (4) beats a shared string
// set (3), and merely having its group (1) still beats 0.
constexpr int32_t kHoldsKeyScore = 4;
constexpr int32_t kMayHoldKeyScore = 1;

}  // namespace

// A score of 0 rules the segment out, because both callers start from a best score of 0 and need
// more.
int32_t cNQPersistSystem::ScoreSegmentForKey(cIKRDBSegment* segment, const cKRResKey& key) {
    if (!SegmentHasGroup(segment, key.mGroup)) return 0;
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid())) {
        const int32_t mode = mapper->GetTypeMode(key.mType);
        if (mode == kStringSetMode) {
            // Instance 301 scores 3, while 300 scores 0 without the segment being asked for the
            // record.
            for (uint32_t instance : kSharedStringSets)
                if (key.mInstance == instance) return kSharedStringSetScore;
            return 0;
        }
        // The mode itself serves as the score. A mode of -1 means no answer for this type, and the
        // mapper's general mode is asked next.
        if (mode != -1) return mode;
        const int32_t fallback = mapper->GetTypeMode(0xffffffff);
        if (fallback != -1) return fallback;
    }
    return segment->HasRecord(key) ? kHoldsKeyScore : kMayHoldKeyScore;
}

bool cNQPersistSystem::OpenInBestSegment(const cKRResKey& key, uint32_t iid, void** out) {
    cKRAutoLock hold(SegmentListLock());
    cIKRDBSegment* best = nullptr;
    int32_t bestScore = 0;
    const uint32_t count = GetSegmentCount();
    for (uint32_t i = 0; i < count; ++i) {
        cIKRDBSegment* segment = GetSegmentByIndex(i);
        const int32_t score = segment ? ScoreSegmentForKey(segment, key) : 0;
        // A tie keeps the earlier segment: scores 1, 4, 4 choose the second.
        if (score <= bestScore) continue;
        best = segment;
        bestScore = score;
    }
    return best && best->QueryInterface(iid, out);
}

// Only segments in the key's group list compete, and folders stand first there, so a folder wins a
// tie against a packed file.
bool cNQPersistSystem::OpenInBestGroupSegment(const cKRResKey& key, uint32_t iid, void** out) {
    cKRAutoLock hold(SegmentListLock());
    // A copy: scoring may index segments, which must not move the list being walked.
    const std::vector<cIKRDBSegment*> list = GroupListFor(key);
    cIKRDBSegment* best = nullptr;
    int32_t bestScore = 0;
    for (cIKRDBSegment* segment : list) {
        const int32_t score = ScoreSegmentForKey(segment, key);
        if (score <= bestScore) continue;
        best = segment;
        bestScore = score;
    }
    return best && best->QueryInterface(iid, out);
}
