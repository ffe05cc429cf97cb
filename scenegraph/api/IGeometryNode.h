#pragma once
#include "scenegraph/api/IGeometryValueIterator.h"
#include "scenegraph/nodes/IObjectGraphNode.h"

#include <cstdint>

class cIGeometryBuilder;
class cIGeometryDataContainer;
class cIGeometryParts;
class cIKRShapeVolume;
class cSGNameHandle;
struct cKRBoundingBox;

// "GeometryNodeUpdated": a geometry node rebuilt its device data; listeners and connected
// objects hear it after every rebuild that succeeded, and after a failed one only when the
// data they were told of before is gone (the node is empty then).
inline constexpr uint32_t kGeometryMsgNodeUpdated = 0x9bb24282;
// The query sent beside it; its answer is not used.
inline constexpr uint32_t kGeometryMsgHandleNodeUpdated = 0x2a7e3a48;

// The per-bone bounds of a node, valid until its next rebuild: a box (min x, y, z, max
// x, y, z) per bone of the vertices that bone moves first, and the intersection volumes
// (one for the whole geometry, or one per bone with null entries).
struct sGeometryBoneBounds {
    uint32_t boxCount = 0;
    const cKRBoundingBox* boxes = nullptr;
    uint32_t volumeCount = 0;
    cIKRShapeVolume* const* volumes = nullptr;
};

// Walks over a node's part names (texts) and part indices.
using cGeometryNameRange = cGeometryValueRange<const char*>;
using cGeometryPartIndexRange = cGeometryValueRange<uint32_t>;

// The geometry node ("_gmnd"): a scene-graph node and resource that makes a geometry data
// container drawable. It holds the container (or its key, or a chain of builders that
// make it), builds its device data from it, and hands its drawable form to shapes and the
// display list. The operations follow the node interface's.
class cIGeometryNode : public cIObjectGraphNode {
public:
    static constexpr uint32_t kIID = 0x5ba38381;
    // The node interface again, handed out without a reference.
    static constexpr uint32_t kUncountedIID = 0x9ba38357;

    // The drawable form (the same object), no reference added; shapes call it.
    virtual cIGeometryParts* GetGeometryParts() = 0;
    // Bit 1 asks for the vector-visualisation parts; the other bits are kept as given. A
    // changed value rebuilds.
    virtual void SetFlags(uint32_t flags) = 0;
    // Appends the builder (referenced) and makes the node its owner; null is ignored.
    virtual void AddBuilder(cIGeometryBuilder* builder) = 0;
    // Clears every builder's owner, then empties the chain.
    virtual void RemoveAllBuilders() = 0;
    // Gets a container (held, loaded by key or built by the chain) and rebuilds the device
    // data from it, then tells the listeners; nothing happens without a container. A failed
    // build logs its reason and leaves the node empty ("GeometryNodeUpdated" above).
    virtual void Rebuild() = 0;
    // The first builder of the chain that answers iid (referenced in out).
    virtual bool FindBuilder(uint32_t iid, void** out) = 0;
    // Listeners hear every message and query the node broadcasts; not referenced: a
    // listener removes itself before it goes. Removing an absent one does nothing.
    virtual void AddMessageListener(cIKRConnectable* listener) = 0;
    virtual void RemoveMessageListener(cIKRConnectable* listener) = 0;
    // Holds the container (referenced) and forgets any key; nothing is rebuilt. Answers 0.
    virtual int32_t SetGeometryDataContainer(cIGeometryDataContainer* container) = 0;
    // The container, referenced in out, loading or building it when the node holds none;
    // false for a null out or when none can be had (out is then null).
    virtual bool GetGeometryDataContainer(cIGeometryDataContainer** out) = 0;
    // Stores each entry's volume interface (null entries stay null); nothing for count 0
    // or a null array.
    virtual void SetBoneVolumes(uint32_t count, cIKRUnknown* const* volumes) = 0;
    virtual uint32_t GetFlags() = 0;
    // Every part's name in part-name order (names sorted by their interned index).
    virtual void GetAllPartNames(cGeometryNameRange* out) = 0;
    // The parts whose name equals the text without regard to ASCII case.
    virtual uint32_t CountPartsNamed(const char* name) = 0;
    virtual void FindPartsNamed(cGeometryPartIndexRange* out, const char* name) = 0;
    // Part and morph target positions below their counts; "" and the empty handle beyond.
    virtual const char* GetPartName(uint32_t part) = 0;
    virtual const cSGNameHandle& GetPartNameHandle(uint32_t part) = 0;
    virtual const char* GetMorphTargetGroupName(uint32_t index) = 0;
    virtual const char* GetMorphTargetChannelName(uint32_t index) = 0;
    virtual const sGeometryBoneBounds* GetBoneBounds() = 0;
};
