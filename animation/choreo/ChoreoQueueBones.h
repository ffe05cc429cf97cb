#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <unordered_map>

class cIExtension;
class cITransformNode;

// A choreography queue's bone map: the character's transform nodes by name id with their
// bone data, a cursor that walks them, and what the map reads when it is built: the
// head's rest placement and the rest angles of the spine bones and the neck.
class cChoreoQueueBones {
public:
    static constexpr uint32_t kAngleCount = 4;

    cChoreoQueueBones();
    ~cChoreoQueueBones();
    cChoreoQueueBones(const cChoreoQueueBones&) = delete;
    cChoreoQueueBones& operator=(const cChoreoQueueBones&) = delete;

    // Maps the node by its name (a later node of the same name replaces an earlier one).
    void AddBone(cITransformNode* node);
    // After the nodes are added: the cursor reset, the head and the angles read.
    void FinishRebuild();
    void Clear();

    cITransformNode* FirstBone(cIExtension** outExtension);
    cITransformNode* NextBone(cIExtension** outExtension);
    cITransformNode* FindBone(uint32_t nameId, cIExtension** outExtension) const;
    uint32_t GetBoneCount() const { return uint32_t(mBones.size()); }
    bool IsEmpty() const { return mBones.empty(); }
    const cKRRigidTransform* GetHeadReference() const { return &mHeadReference; }
    // Null (and logged) past the count.
    const Vector3f* GetBoneAngles(uint32_t index) const;

private:
    struct sBone {
        cKRAutoRef<cITransformNode> node;
        cKRAutoRef<cIExtension> boneData;
    };
    using cBoneMap = std::unordered_map<uint32_t, sBone>;

    // The node and bone data at the cursor, or nulls at the end.
    cITransformNode* AtCursor(cIExtension** outExtension) const;

    cBoneMap mBones;
    cBoneMap::iterator mCursor = mBones.end();
    cKRRigidTransform mHeadReference;
    Vector3f mAngles[kAngleCount];
};
