#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/types/KRResult.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "math/IKRShapeVolume.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/persist/SGHandles.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class cIGeometryDataContainer;

// A geometry node's device data: one stream layout per element list (where the list's
// vertices sit in the shared buffers) and one part per drawn group (a range of the shared
// index buffer drawn with one vertex format), the shared buffers, the bone and morph
// tables. Built from a container by BuildGeometryNodeData; the node owns it.

// The part and stream-layout records and the description are the drawable interface's
// (scenegraph/api/IGeometryParts.h); the node keeps them in its description.

// The node flag that asks for the vector-visualisation parts.
inline constexpr uint32_t kGeometryNodeFlagVisualize = 0x2;

struct sGeometryNodeData {
    // Parts, stream layouts (one per element list, then the visualisation layout), box,
    // and the counts and pointers of the tables below.
    sGeometryDescription description;
    // Name index → part index; names sorted by their interned index.
    std::multimap<int32_t, uint32_t> partNames;
    std::vector<cKRRigidTransform> boneTransforms;
    std::vector<cKRRigidTransform> inverseBoneTransforms;
    std::vector<cSGNameHandle> morphGroupNames;
    std::vector<cSGNameHandle> morphChannelNames;
    std::vector<cKRBoundingBox> boneBoxes;
    std::vector<cKRAutoRef<cIKRShapeVolume>> boneVolumes;
    std::vector<cIKRShapeVolume*> boneVolumePointers;  // what GetBoneBounds hands out
    sGeometryBoneBounds boneBounds;
    cKRAutoRef<nKRGraphic4::cIIndexBuffer> indexBuffer;
    cKRAutoRef<nKRGraphic4::cIVertexBuffer> stream0Buffer;
    cKRAutoRef<nKRGraphic4::cIVertexBuffer> stream1Buffer;
    cKRAutoRef<nKRGraphic4::cIVertexBuffer> hardwareStream1Buffer;
    bool failed = false;
    bool prepared = false;
};

// Empties everything the data holds (tables, parts, buffers, declarations, blocks) and
// clears the prepared flag; the failed flag stays.
void ClearGeometryNodeData(sGeometryNodeData& data);
// Builds the data from the container: formats and placement, parts, the optional
// visualisation parts (flags bit 1), the device buffers when a current device exists,
// indices and bounds, then the tables. A buffer or device failure empties the data and
// comes back with its message as the reason (nothing is logged here).
cKRResult<void> BuildGeometryNodeData(sGeometryNodeData& data, cIGeometryDataContainer* container,
                                      uint32_t nodeFlags);
// Makes the software declarations (and, when asked, the hardware declarations and the
// state blocks) of every part; false when the failed flag is set or a declaration cannot
// be made; true without a device.
bool SetupGeometryDeclarations(sGeometryNodeData& data, bool makeHardware, bool makeStateBlocks);
// Sets the bone volumes (see cIGeometryNode::SetBoneVolumes) and the bone bounds.
void SetGeometryBoneVolumes(sGeometryNodeData& data, uint32_t count, cIKRUnknown* const* volumes);
// Points the description's counts and pointers and the bone bounds at the tables.
void UpdateGeometryDescription(sGeometryNodeData& data);
// Releases the hardware stream-1 buffer and every part's hardware declarations and blocks.
void ReleaseGeometryHardwareObjects(sGeometryNodeData& data);
