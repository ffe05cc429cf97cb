/*
 * Remembers the light choice of each part slot from one view to the next. Store and Copy write
 * records and lights into the current tables, Previous reads the previous ones, and Update swaps
 * the two at the end of a view. Each record carries the update count of its writing, which is how
 * stale records are told apart without clearing the tables. The code also packs light counts for
 * the draw key and tests for black.
 */
#include "materials/displaylist/KRDisplayListHandle.h"

#include "framework/com/KRCOM.h"

#include <cmath>
#include <cstring>

std::array<uint32_t, 2> sKRLightSet::CountWords() const {
    std::array<uint32_t, kKRLastLightType + 1> perType{};
    for (uint32_t i = 0; i < standard.count; ++i) ++perType[standard.items[i].record->type];
    for (uint32_t i = 0; i < others.count; ++i) {
        const uint32_t type = others.items[i].record->type;
        if (type <= kKRLastLightType) ++perType[type];
    }
    std::array<uint32_t, 2> words{};
    uint32_t running = 0;
    for (uint32_t k = 1; k <= kKRLastLightType; ++k) {
        running += perType[k];
        // Each type has a 4-bit field holding the number of lights up to and including that type.
        // Two lights of type 1 and one of type 3 give 2 in fields 1 and 2, then 3 from field 3 on,
        // so the first word is 0x33333220.
        words[k / 8] |= (running & 0xF) << (4 * (k % 8));
    }
    return words;
}

bool KRIsBlackComponent(float value) {
    constexpr int32_t kBlackSteps = 32;
    int32_t bits = 0;
    // Masking off the sign makes negative values count by magnitude, and -0.0 as zero. Only values
    // below 32 steps, about 4.5e-44, are black; 0.001 is not.
    std::memcpy(&bits, &value, sizeof bits);
    // The distance from 0.0 in representable floats: the magnitude's bit pattern.
    const int64_t steps = bits & 0x7FFFFFFF;
    return steps < kBlackSteps;
}

bool cKRDisplayListHandle::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIDisplayListHandle::kIID)
        return KRAnswerInterface<cIDisplayListHandle>(this, out);
    *out = nullptr;
    return false;
}

void cKRDisplayListHandle::Update(uint32_t slotCount, uint32_t frame) {
    std::swap(mPrevious, mCurrent);
    if (mPrevious.size() < slotCount) mPrevious.resize(slotCount);
    if (mCurrent.size() < slotCount) mCurrent.resize(slotCount);
    // Drops the references to the older lights before the swap, which also leaves mCurrentLights
    // empty for the next view.
    mPreviousLights.clear();
    std::swap(mPreviousLights, mCurrentLights);
    mFrameNumber = frame;
    ++mUpdateCount;
}

const cKRDisplayListHandle::sRecord* cKRDisplayListHandle::Previous(uint32_t slot) const {
    if (slot >= mPrevious.size()) return nullptr;
    const sRecord& record = mPrevious[slot];
    // A record written at count 5 is usable only while the count is 6. A slot never written has
    // stamp 0, which cannot match because counting starts at 2.
    return record.stamp + 1 == mUpdateCount ? &record : nullptr;
}

cKRDisplayListHandle::sRecord& cKRDisplayListHandle::CurrentRecord(uint32_t slot) {
    if (slot >= mCurrent.size()) mCurrent.resize(size_t(slot) + 1);
    return mCurrent[slot];
}

void cKRDisplayListHandle::Store(uint32_t slot, const std::array<float, 3>& ambient, const sKRLightSet& set) {
    sRecord& record = CurrentRecord(slot);
    // The start index is taken before the lights are pushed, so it points at the first of this
    // slot's lights.
    record = {mUpdateCount, uint32_t(mCurrentLights.size()), ambient, set.CountWords(), 0};
    set.ForEachByType([this](const sKRLightCandidate& c) {
        mCurrentLights.push_back({cKRAutoRef<cILightRefNode>(c.record->node), c.intensity});
    });
}

void cKRDisplayListHandle::Copy(uint32_t slot, const std::array<float, 3>& ambient, const sRecord& cached) {
    // The lights are appended again, not shared, because the previous list is cleared at the next
    // Update.
    const uint32_t first = uint32_t(mCurrentLights.size());
    const uint32_t total = (cached.countWords[1] >> 12) & 0xF;  // field 11: every light
    for (uint32_t i = 0; i < total && cached.firstLight + i < mPreviousLights.size(); ++i)
        mCurrentLights.push_back(mPreviousLights[cached.firstLight + i]);
    sRecord& record = CurrentRecord(slot);
    record = {mUpdateCount, first, ambient, cached.countWords, 0};
}
