#pragma once
#include "animation/controllers/AnimControllerBase.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <vector>

class cIAnimTarget;
class cIChannelData;
class cIChannelType;
class cIChannelUberOutletAttribute;
class cIChoreoQueue;
class cISGNodeVisitor;
class cISharedChannel;
class cITransformNode;
class cSGNodeCollector;

// What the attribute controllers share: a playing animation's non-bone channels drive
// float attributes (one to four floats) of scene-graph nodes below the character. On
// set-up each channel of a bound target finds, through one node collector per attribute
// id, the first node whose attribute rows name the channel's attribute under the target's
// owner, and is connected there through an attribute outlet (found or created) by a new
// attribute channel fed by the shared channel. Per tick only the host advances; the
// outlets pull the values when the queue applies them. The derived classes say which
// targets they bind, whether mirroring applies and how new outlets are named.
class cAnimAttributeControllerBase : public cAnimControllerBase {
public:
    void Update(int32_t time) override;
    void SetUp() override { BindAttributes(); }

    // Binds the host's animation; the collector list is empty again afterwards.
    void BindAttributes();

    // The outlet of the first node of the collector with a matching attribute row (found
    // on the node or created there and added to the queue); null when no row matches.
    virtual cKRAutoRef<cIChannelUberOutletAttribute> FindOrCreateOutlet(cIChoreoQueue* queue,
                                                                        cSGNodeCollector* collector,
                                                                        const char* ownerName,
                                                                        const char* attributeName,
                                                                        uint32_t attributeId, cIChannelType* type);
    // Creates the channel fed by the shared channel (driven by its controller when the
    // shared channel names one) and connects it to the outlet with the host's priority.
    virtual void CreateAttributeChannel(cIChoreoQueue* queue, cIAnimNode* host, cISharedChannel* channel,
                                        cIChannelUberOutletAttribute* outlet, bool mirrored);

    uint32_t GetCollectorCount() const { return uint32_t(mCollectors.size()); }
    // The scratch value of that many floats (1 for any count outside 2-4), no reference.
    cIChannelData* GetScratchValue(int32_t count) const;

protected:
    cAnimAttributeControllerBase();
    ~cAnimAttributeControllerBase() override;

    virtual bool BindsTarget(cIAnimTarget* target) = 0;
    // Whether a mirrored host binds the channels under their mirrored names.
    virtual bool AppliesMirroring() = 0;
    // The floats of one value of the channel type, which the outlet carries.
    virtual int32_t OutletCount(cIChannelType* type) = 0;
    // The part name a new outlet takes: the given owner name or the matching row's.
    virtual const char* NewOutletPartName(const char* givenOwner, const char* rowOwner) = 0;

private:
    // The collector of the attribute id, made (and run from the reference node) on first
    // use; null when it cannot be made or a new one found no node.
    cSGNodeCollector* CollectorFor(cIChoreoQueue* queue, cITransformNode* reference, uint32_t attributeId);
    void BindTarget(cIChoreoQueue* queue, cITransformNode* reference, cIAnimNode* host, cIAnimTarget* target,
                    bool mirrored);

    std::vector<cKRAutoRef<cISGNodeVisitor>> mCollectors;
    static constexpr int32_t kScratchCount = 4;
    cKRAutoRef<cIChannelData> mScratch[kScratchCount];
};
