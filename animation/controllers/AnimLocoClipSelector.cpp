/*
 * Keeps a character's locomotion clips in one list sorted by type and then by speed, and answers
 * which clip fits a wanted turn, phase or speed. AddClip sets up the order that the searches
 * depend on: neighbours of one type bracket a speed, and the last of a type is its fastest.
 * Searches return indices, which hold only until the list changes, with -1 for no match. Clip
 * speeds are per millisecond, while the weighted cycle speed is per second.
 */
#include "animation/controllers/AnimLocoClipSelector.h"

#include "animation/controllers/AnimLocoAngles.h"
#include "animation/resources/IAnimResource.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kSelectorStartType = 6;
constexpr int32_t kSelectorStopType = 7;
constexpr int32_t kSelectorWalkType = 11;
// Clips this close in phase and turn match.
constexpr float kSelectorMatchTolerance = 0.01f;
// Without walk clips a walk goes at 1.75 units per second; turn-type clips at 0.65 of it.
constexpr float kSelectorDefaultWalkSpeed = 1.75f * 0.001f;
constexpr float kSelectorTurnTypeShare = 0.65f;
constexpr float kSelectorDefaultCycleSpeed = 1.75f;
constexpr float kSelectorWeightFloor = 0.01f;
constexpr float kSelectorMillisecondsPerSecond = 1000.0f;
// The largest float, returned as the speed when a type has no clips.
constexpr float kSelectorNoSpeed = 3.4028235e38f;

bool SelectorIsTransition(int32_t type) { return type == kSelectorStartType || type == kSelectorStopType; }

}  // namespace

cIKRUnknown* cAnimLocoClipSelector::Create() { return static_cast<cIAnimLocoClipSelector*>(new cAnimLocoClipSelector); }

bool cAnimLocoClipSelector::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == kIID || iid == cIKRUnknown::kIID) return KRAnswerInterface<cIAnimLocoClipSelector>(this, out);
    *out = nullptr;
    return false;
}

// The index is not checked here, so callers must stay within the list. The clip is never null
// because AddClip refuses null.
int32_t cAnimLocoClipSelector::TypeAt(size_t index) const { return mEntries[index].clip->GetLocoType(); }

void cAnimLocoClipSelector::AddClip(cIAnimResource* clip, float value) {
    if (!clip) return;
    const int32_t type = clip->GetLocoType();
    const float speed = clip->GetSpeed();
    size_t at = 0;
    while (at < mEntries.size()) {
        const int32_t other = TypeAt(at);
        // Stops at the first entry that sorts after the new clip, so equal ones keep their order
        // of arrival. Between speeds 0.001 and 0.003 of one type, 0.002 goes in the middle.
        if (other > type || (other == type && mEntries[at].clip->GetSpeed() > speed)) break;
        ++at;
    }
    sEntry entry;
    entry.clip = clip;
    entry.value = value;
    mEntries.insert(mEntries.begin() + std::ptrdiff_t(at), std::move(entry));
    // Only starts and stops that go straight ahead count towards this speed; turning ones are left
    // out.
    if (SelectorIsTransition(type) && clip->GetTurnAngle() == 0.0f) mTurnTypeSpeed = std::max(mTurnTypeSpeed, speed);
    if (type == kSelectorWalkType) mWalkSpeed = std::max(mWalkSpeed, speed);
    mDirty = true;
}

void cAnimLocoClipSelector::RemoveClip(int32_t index) {
    if (!Valid(index)) return;
    mEntries.erase(mEntries.begin() + index);
    mDirty = true;
}

void cAnimLocoClipSelector::Clear() {
    mEntries.clear();
    mDirty = true;
}

cIAnimResource* cAnimLocoClipSelector::GetClip(int32_t index) {
    return Valid(index) ? mEntries[size_t(index)].clip.Get() : nullptr;
}

float cAnimLocoClipSelector::GetValue(int32_t index) { return Valid(index) ? mEntries[size_t(index)].value : 0.0f; }

int32_t cAnimLocoClipSelector::FindNextOfType(int32_t type, int32_t after) {
    // Passing the last result continues the search, and -1 or less starts at the front.
    for (size_t i = size_t(std::max(after, -1) + 1); i < mEntries.size(); ++i)
        if (TypeAt(i) == type) return int32_t(i);
    return -1;
}

int32_t cAnimLocoClipSelector::FindPreviousOfType(int32_t type, int32_t before) {
    const int32_t count = GetCount();
    int32_t from = before - 1;
    // A negative position or one beyond the end starts at the last entry. With five clips, -1
    // starts at 4 and 3 starts at 2, while 0 finds nothing.
    if (before < 0 || from >= count) from = count - 1;
    for (int32_t i = from; i >= 0; --i)
        if (TypeAt(size_t(i)) == type) return i;
    return -1;
}

int32_t cAnimLocoClipSelector::FindTurnMatch(int32_t type, float turn, float phase, float* quantizedTurn,
                                             bool* mirrored, int32_t after) {
    // A turn of 100 degrees becomes two steps, 90 degrees, as the rest of 10 is within the
    // threshold. The result is written even when no clip matches.
    const float q = float(QuantizeLocoTurn(WrapLocoAngle(turn))) * kLocoTurnStep;
    if (quantizedTurn) *quantizedTurn = q;
    // Keeps the fraction of the cycle, so -0.25 becomes 0.75.
    const float f = std::isfinite(phase) ? phase - std::floor(phase) : 0.0f;
    for (size_t i = size_t(std::max(after + 1, 0)); i < mEntries.size(); ++i) {
        if (TypeAt(i) != type) continue;
        cIAnimResource* clip = mEntries[i].clip;
        float d = std::fabs(f - clip->GetPhase());
        const float clipTurn = clip->GetTurnAngle();
        if (d <= kSelectorMatchTolerance && std::fabs(q - clipTurn) <= kSelectorMatchTolerance) {
            if (mirrored) *mirrored = false;
            return int32_t(i);
        }
        // A transition half a cycle on starts from the other foot: mirrored it turns the
        // other way.
        if (SelectorIsTransition(type)) d = std::fabs(d - 0.5f);
        if (d <= kSelectorMatchTolerance && std::fabs(q + clipTurn) <= kSelectorMatchTolerance) {
            if (mirrored) *mirrored = true;
            return int32_t(i);
        }
    }
    return -1;
}

float cAnimLocoClipSelector::FindSpeedBracket(int32_t type, float speed, int32_t* lower, int32_t* upper) {
    int32_t low = FindNextOfType(type, -1);
    if (low < 0) {
        if (lower) *lower = -1;
        if (upper) *upper = -1;
        return kSelectorNoSpeed;
    }
    int32_t high = FindNextOfType(type, low);
    if (high < 0) {
        if (lower) *lower = low;
        if (upper) *upper = -1;
        return mEntries[size_t(low)].clip->GetSpeed();
    }
    // Moves the pair up while the speed is above its upper clip and another clip follows. For
    // speeds 1, 2 and 4, a wanted 3 ends on the pair 2 and 4; a wanted 5 ends there too and is
    // returned as 4.
    for (int32_t next = FindNextOfType(type, high); next >= 0 && speed > mEntries[size_t(high)].clip->GetSpeed();
         next = FindNextOfType(type, high)) {
        low = high;
        high = next;
    }
    if (lower) *lower = low;
    if (upper) *upper = high;
    const float lowSpeed = mEntries[size_t(low)].clip->GetSpeed();
    const float highSpeed = mEntries[size_t(high)].clip->GetSpeed();
    if (speed < lowSpeed) return lowSpeed;
    if (speed > highSpeed) return highSpeed;
    return speed;
}

float cAnimLocoClipSelector::GetWeightedCycleSpeed(const float* weights) {
    float values[kGaitCount] = {};
    float sum = 0.0f;
    for (int32_t i = 0; i < kGaitCount; ++i) {
        // The first gait is read even without weights because it is the fallback below.
        if (i != 0 && !(weights && weights[i] > kSelectorWeightFloor)) continue;
        const int32_t last = FindPreviousOfType(kSelectorWalkType + i, -1);
        values[i] = last >= 0 ? kSelectorMillisecondsPerSecond * mEntries[size_t(last)].clip->GetSpeed() : 0.0f;
        // A gait without a usable clip adds no weight, so the others share the whole. Speeds of 1
        // and 3 per second at weights 0.5 and 0.5 give 2.
        if (values[i] > 0.0f && weights) sum += weights[i];
    }
    // Null weights leave the sum at 0 and return here, before the loop below reads them.
    if (!(sum > 0.0f)) return values[0] > 0.0f ? values[0] : kSelectorDefaultCycleSpeed;
    float result = 0.0f;
    for (int32_t i = 0; i < kGaitCount; ++i) result += values[i] * weights[i] / sum;
    return result;
}

int32_t cAnimLocoClipSelector::FindClip(cIAnimResource* clip) {
    // Compares by identity; a clip added twice is found at its first place.
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].clip.Get() == clip) return int32_t(i);
    return -1;
}

float cAnimLocoClipSelector::GetWalkSpeed() { return mWalkSpeed != 0.0f ? mWalkSpeed : kSelectorDefaultWalkSpeed; }

float cAnimLocoClipSelector::GetTurnTypeSpeed() {
    // Without a straight start or stop, and with the default walk speed, this gives 0.65 times
    // 0.00175, or 0.0011375 per millisecond.
    return mTurnTypeSpeed != 0.0f ? mTurnTypeSpeed : kSelectorTurnTypeShare * GetWalkSpeed();
}

bool cAnimLocoClipSelector::HasTurningClips() {
    // The scan runs only on the first question after the list changed, so each change to the list
    // has to set the dirty flag.
    if (mDirty) {
        mHasTurningClips = std::any_of(mEntries.begin(), mEntries.end(), [](const sEntry& e) {
            return SelectorIsTransition(e.clip->GetLocoType()) && e.clip->GetTurnAngle() != 0.0f;
        });
        mDirty = false;
    }
    return mHasTurningClips;
}
