#pragma once
#include "framework/com/KRAutoRef.h"
#include "scenegraph/nodes/IViewerRefNode.h"

#include <cstdint>
#include <string>

class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;

// The viewer reference fields of a "cViewerRefNodeBase" block after its renderable part:
// from version 2 the target texture's name, from version 3 the target with its clip
// plane and flags, then the render byte and the viewer word, and from version 4 the
// clear values. Version 5 is written.
struct sSGViewerRefRecord {
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kFirstWithTexture = 2;
    static constexpr uint32_t kFirstWithTarget = 3;
    static constexpr uint32_t kFirstWithClear = 4;
    // Before version 5, target flag 1 also meant culling by the clip plane.
    static constexpr uint32_t kOldClipFlag = 1;

    bool hasTexture = false;
    std::string textureName;
    bool targetStored = false;  // version 3 and later
    cKRAutoRef<cIBoundedNode> target;
    Planef clipPlane;
    uint32_t targetFlags = 0;
    uint8_t renderByte = 0;
    uint32_t viewerWord = 0;
    bool clearStored = false;  // version 4 and later
    sSGClearParameters clear;
};

// False when a read failed (the record is short or damaged).
bool SGReadViewerRefFields(cIKRPersistInputSerializer* serializer, uint32_t version, sSGViewerRefRecord* out);
// Writes the fields of version 5 for the node.
bool SGWriteViewerRefFields(cIKRPersistOutputSerializer* serializer, cIViewerRefNode* node,
                            const char* textureName);
