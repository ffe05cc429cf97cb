#pragma once
#include "animation/time/AnimTimes.h"
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/imagesources/SGTextOutputTextureInit.h"

#include <cstdint>
#include <vector>

class cIAnimLookAtController;
class cIAnimNode;
class cIAnimPlayback;
class cIAnimResource;
class cIChannelMotionSource;
class cIChoreoQueue;
class cICompositionTreeNode;
class cIExtension;
class cIIKTarget;
class cIObjectGraphNode;
class cITransformNode;

// The functions the animation classes share to find a character's queue, start clips on
// new player nodes, resolve IK chain references and clamp look angles.

// The node's choreography queue, without a reference; null when it has none.
cIChoreoQueue* FindChoreoQueue(cIObjectGraphNode* node);

// How PlayOnPlayerNode starts a clip. Times are milliseconds of the animation clock,
// phases fractions of the clip.
struct sAnimPlayArgs {
    cIChoreoQueue* queue = nullptr;
    cIKRUnknown* targetNode = nullptr;
    const cKRRigidTransform* targetTransform = nullptr;
    cIAnimResource* animation = nullptr;
    int32_t currentTime = kAnimTimeMin;
    int32_t startTime = 0;
    float phase = 0.0f;
    float endPhase = 1.0f;
    int32_t endMode = 0;
    int32_t priority = 0;
    float weight = 1.0f;
    cIAnimPlayback* playback = nullptr;
    bool mirrored = false;
    uint32_t loopCount = 1;
    float rate = 1.0f;
    float sampleOffset = 0.0f;
    const cKRRigidTransform* offsetTransform = nullptr;
    cIKRUnknown* offsetObject = nullptr;
    cIKRUnknown* eventTarget = nullptr;
    cIChannelMotionSource* ownerNode = nullptr;
    bool auxFlag = false;
};

// A new player node for the clip, set up as the arguments say and added to the queue
// when one is given; false when no player node can be created.
bool PlayOnPlayerNode(cKRAutoRef<cIAnimNode>& out, const sAnimPlayArgs& args);

// The debug text of a character: the node's name, then the clip of every started,
// unfinished player node of its queue, each in opaque yellow. Empty without a queue.
std::vector<cSGTextOutputLine> AnimBillboardLines(cICompositionTreeNode* node);
// Refreshes the text display named name under the node from AnimBillboardLines.
void UpdateAnimBillboard(cICompositionTreeNode* node, const char* name);

// The node an IK target of a chain refers to (by its index as reference kind: 1 the
// reference node, 2 the player node's first target node) and its bone by (mirrored) name
// id, with that bone's "bone_data" extension.
bool ResolveChainNode(cITransformNode* referenceNode, cIAnimNode* playerNode, cIIKTarget* reference,
                      uint32_t* outId, cITransformNode** outNode, cIExtension** outBoneData);

// Clamps the three look angles into their ranges; true when one changed.
bool ClampLookAngles(const float* angles, float* out);

// The look-at controller of the queue's look-at entry, without a reference; null when
// either is missing.
cIAnimLookAtController* FindLookAtController(cIChoreoQueue* queue);
