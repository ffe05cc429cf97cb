#pragma once
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <vector>

class cISGDataList;
class cITransformNode;

// A choreography queue's IK-target morphs: named weights, and the bones that carry morph
// data ("IKTargetMorphBase" with "IKTargetMorphDelta" lists), whose poses the weights
// blend.
class cChoreoQueueMorphs {
public:
    cChoreoQueueMorphs();
    ~cChoreoQueueMorphs();
    cChoreoQueueMorphs(const cChoreoQueueMorphs&) = delete;
    cChoreoQueueMorphs& operator=(const cChoreoQueueMorphs&) = delete;

    // Sets the weight of the name; with apply, every morph bone is posed anew.
    void SetWeight(const char* name, float weight, bool apply);
    void RemoveWeight(const char* name);
    void ClearWeights();
    bool GetWeight(const char* name, float* out) const;
    int32_t GetWeightCount() const;

    // Listed when the node carries both morph lists (in the order seen).
    void NoteNode(cITransformNode* node);
    void ClearNodes() { mNodes.clear(); }
    cITransformNode* GetNode(uint32_t index) const;
    int32_t GetNodeCount() const { return int32_t(mNodes.size()); }

private:
    // The morphs of one morph node, weighted by the current weights.
    void ApplyTo(cITransformNode* node) const;

    cKRAutoRef<cISGDataList> mWeights;
    std::vector<cKRAutoRef<cITransformNode>> mNodes;
};
