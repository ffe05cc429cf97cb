/*
 * Turns the weights of connected channels into a factor per priority band, and blends their values
 * with those factors. Blended and additive records live in two lists sorted from high to low
 * priority; the band passes rely on that order to read the blended list with a single cursor. The
 * band factors must be computed before effective weights are taken, because the same pass has the
 * channels evaluate into their records.
 */
#include "animation/outlets/ChannelUberOutlet.h"

#include "animation/channels/ChannelBase.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <algorithm>

cChannelUberOutlet::~cChannelUberOutlet() {
    while (!mBlended.empty()) RemoveChannel(uint32_t(mBlended.size() - 1));
    while (!mAdditive.empty()) RemoveAdditiveChannel(uint32_t(mAdditive.size() - 1));
}

bool cChannelUberOutlet::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIChannelUberOutlet::kIID) return KRAnswerInterface<cIChannelUberOutlet>(this, out);
    return cExtension::QueryInterface(iid, out);
}

bool cChannelUberOutlet::IsSupportedInterface(uint32_t iid) {
    return iid == cIChannelUberOutlet::kIID || cExtension::IsSupportedInterface(iid);
}

void cChannelUberOutlet::SetOwner(cIObjectGraphNode* owner) {
    cExtension::SetOwner(owner);
    mTransformNode = nullptr;
    cITransformNode* node = nullptr;
    if (owner && owner->QueryInterface(cITransformNode::kIID, reinterpret_cast<void**>(&node)) && node) {
        // Not counted: the owner holds the outlet on its extension list.
        mTransformNode = node;
        node->Release();
    }
}

bool cChannelUberOutlet::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    return ReadHeaders(serializer, &header);
}

void cChannelUberOutlet::GetClassInfo(cKRSerialClassInfo* out) { GetOwnClassInfo(out); }

bool cChannelUberOutlet::Write(cIKRPersistOutputSerializer* serializer) { return WriteHeaders(serializer); }

// Counts the steps from node up to stop and returns stop, or null when the chain ends before it. A
// node two levels below stop gives depth 2; node equal to stop gives 0.
cICompositionTreeNode* cChannelUberOutlet::ComputeDepth(cICompositionTreeNode* node, cICompositionTreeNode* stop) {
    mDepth = 0;
    while (node && node != stop) {
        node = node->GetParent();
        ++mDepth;
    }
    return node;
}

uint32_t cChannelUberOutlet::ClampPriority(int32_t priority) {
    return uint32_t(std::clamp<int32_t>(priority, 0, int32_t(kTopBand)));
}

void cChannelUberOutlet::Insert(cRecords& records, cIChannel* channel, uint32_t priority) {
    // Stops at the first record of equal or lower priority, which keeps the list descending and
    // puts the newest record first within its band. Adding priority 5 to 8, 5, 2 gives 8, new 5,
    // old 5, 2.
    auto at = std::find_if(records.begin(), records.end(),
                           [priority](const sChannelConnection& r) { return r.priority <= priority; });
    sChannelConnection record;
    record.channel = channel;
    record.priority = priority;
    records.insert(at, std::move(record));
}

int32_t cChannelUberOutlet::Find(const cRecords& records, cIChannel* channel) {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].channel.Get() == channel) return int32_t(i);
    return -1;
}

void cChannelUberOutlet::DisconnectRecord(sChannelConnection& record) {
    if (record.channel) record.channel->GetBase()->outlet.Reset();
}

cIChannel* cChannelUberOutlet::GetChannel(uint32_t index) {
    return index < mBlended.size() ? mBlended[index].channel.Get() : nullptr;
}

// Returns true when the mode is angles, which also switches on the lead. Duplicates are not looked
// for: a channel added twice has two records, and FindChannel reports the first.
bool cChannelUberOutlet::AddChannel(cIChannel* channel, int32_t priority, int32_t mode) {
    if (!channel) return false;
    cChannelBase* base = channel->GetBase();
    base->outlet = static_cast<cIChannelUberOutlet*>(this);
    base->absolute = true;
    Insert(mBlended, channel, ClampPriority(priority));
    if (mode == cChannelBase::kModeAngles) mHasLead = true;
    return mode == cChannelBase::kModeAngles;
}

void cChannelUberOutlet::RemoveChannel(uint32_t index) {
    if (index >= mBlended.size()) return;
    sChannelConnection& record = mBlended[index];
    mBandSums[record.priority] = 0.0f;
    mBandFactors[record.priority] = 0.0f;
    DisconnectRecord(record);
    // The lead is the record at index 0. Once it is gone, the rotation outlet's Evaluate goes back
    // to the plain band factors.
    if (mHasLead && index == 0) {
        mHasLead = false;
        mLeadShare = 0.0f;
    }
    mBlended.erase(mBlended.begin() + index);
}

void cChannelUberOutlet::AddAdditiveChannel(cIChannel* channel, int32_t priority) {
    if (!channel) return;
    cChannelBase* base = channel->GetBase();
    base->outlet = static_cast<cIChannelUberOutlet*>(this);
    base->absolute = false;
    Insert(mAdditive, channel, ClampPriority(priority));
}

void cChannelUberOutlet::RemoveAdditiveChannel(uint32_t index) {
    if (index >= mAdditive.size()) return;
    DisconnectRecord(mAdditive[index]);
    mAdditive.erase(mAdditive.begin() + index);
}

int32_t cChannelUberOutlet::FindChannel(cIChannel* channel) { return Find(mBlended, channel); }

int32_t cChannelUberOutlet::FindAdditiveChannel(cIChannel* channel) { return Find(mAdditive, channel); }

void cChannelUberOutlet::ClearBandsBelow(uint32_t band) {
    for (uint32_t b = 0; b < band; ++b) mBandSums[b] = mBandFactors[b] = 0.0f;
}

void cChannelUberOutlet::ScaleActiveBands() {
    // An unsaturated total is scaled up to 1: a single record of 0.5 gets the factor 1 / 0.5 = 2
    // and so an effective weight of 1. The lower bound prevents a division by zero.
    if (!(mTotal > 0.0f && mTotal < 1.0f)) return;
    for (uint32_t i = 0; i < mActiveCount; ++i) mBandFactors[mActiveBands[i]] /= mTotal;
}

// Each band works with the budget the higher bands left. With 0.5 in band 8, 0.5 in band 3 and no
// remainders, the factors are 1 and 0.5, so the effective weights are 0.5 and 0.25. A remainder
// uses up budget without adding weight: 0.25 with a remainder of 0.75 in the first active band
// saturates it, and the factor 1 / 0.25 = 4 brings that record to 1.
void cChannelUberOutlet::ComputeBandFactors(int32_t time) {
    mTotal = 0.0f;
    mActiveCount = 0;
    float budget = 1.0f;
    size_t next = 0;
    for (int32_t band = int32_t(kTopBand); band >= 0; --band) {
        float sum = 0.0f, sumWithRemainder = 0.0f;
        for (; next < mBlended.size() && mBlended[next].priority == uint32_t(band); ++next) {
            sChannelConnection& record = mBlended[next];
            float remainder = 0.0f;
            record.weight = record.channel->EvaluateSplit(time, &record, &remainder);
            sum += record.weight;
            sumWithRemainder += record.weight + remainder;
        }
        mBandSums[band] = sum;
        if (!(sumWithRemainder > 0.0f)) {
            mBandFactors[band] = 0.0f;
            continue;
        }
        mActiveBands[mActiveCount++] = uint32_t(band);
        if (sumWithRemainder >= 1.0f) {
            // A saturated band takes the rest of the budget: lower bands get nothing.
            mBandFactors[band] = sum > 0.0f ? budget / sum : 0.0f;
            mTotal += std::min(sum, 1.0f);
            // Lower records are not evaluated in this pass and keep their earlier weights; the
            // zero factors cancel them.
            ClearBandsBelow(uint32_t(band));
            return;
        }
        mTotal += sum;
        mBandFactors[band] = budget;
        budget *= 1.0f - sumWithRemainder;
    }
    ScaleActiveBands();
}

void cChannelUberOutlet::ComputeBandFactorsWithLead(int32_t time) {
    mTotal = 0.0f;
    mLeadShare = 0.0f;
    mActiveCount = 0;
    if (mBlended.empty()) return;
    // The lead is evaluated for its values but joins no band sum; its share comes from the band
    // bases, the larger of A and B. A base of 0.5 in band 8 and a record of weight 1 in band 4
    // give the lead 0.5 and the record a factor of 0.5.
    mBlended[0].weight = mBlended[0].channel->Evaluate(time, &mBlended[0]);
    float budget = 1.0f;
    size_t next = 1;
    for (int32_t band = int32_t(kTopBand); band >= 0; --band) {
        float base = mBandBaseA ? mBandBaseA[band] : 0.0f;
        if (mBandBaseB && mBandBaseB[band] > base) base = mBandBaseB[band];
        float sum = base;
        for (; next < mBlended.size() && mBlended[next].priority == uint32_t(band); ++next) {
            sChannelConnection& record = mBlended[next];
            record.weight = record.channel->Evaluate(time, &record);
            sum += record.weight;
        }
        mBandSums[band] = sum;
        if (!(sum > 0.0f)) {
            mBandFactors[band] = 0.0f;
            continue;
        }
        mActiveBands[mActiveCount++] = uint32_t(band);
        if (sum >= 1.0f) {
            mBandFactors[band] = budget / sum;
            mTotal += 1.0f;
            mLeadShare += (budget / sum) * base;
            ClearBandsBelow(uint32_t(band));
            return;
        }
        mTotal += sum;
        mBandFactors[band] = budget;
        mLeadShare += base * budget;
        budget *= 1.0f - sum;
    }
    ScaleActiveBands();
}

bool cChannelUberOutlet::BlendFloats(int32_t time, float* out, uint32_t count, bool positions) {
    if (mBlended.empty()) return false;
    ComputeBandFactors(time);
    if (mTotal == 0.0f) return false;
    std::fill_n(out, count, 0.0f);
    float total = 0.0f;
    for (const sChannelConnection& record : mBlended) {
        const float e = EffectiveWeight(record);
        if (!(e > kMinWeight)) continue;
        const float* values = positions ? record.position : record.attribute;
        for (uint32_t i = 0; i < count; ++i) out[i] += e * values[i];
        total += e;
    }
    // Fails here when no record exceeded kMinWeight; out has been zeroed by then, so callers must
    // go by the return value.
    if (!(total > 0.0f)) return false;
    // Dividing by the weights really used gives a true mean even after small records were dropped:
    // 4 at 0.5 and 1 at 0.25 give 2.25 / 0.75 = 3. Additive values follow afterwards so that they
    // are not averaged.
    for (uint32_t i = 0; i < count; ++i) out[i] /= total;
    for (sChannelConnection& record : mAdditive) {
        const float w = record.channel->Evaluate(time, &record);
        if (!(w > kMinWeight)) continue;
        const float* values = positions ? record.position : record.attribute;
        for (uint32_t i = 0; i < count; ++i) out[i] += w * values[i];
    }
    return true;
}
