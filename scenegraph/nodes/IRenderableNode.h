#pragma once
#include "scenegraph/nodes/IBoundedNode.h"

#include <string>
#include <vector>

// The names of a renderable node's render groups, in group order.
struct sSGRenderGroupNameRange {
    std::vector<std::string> names;
};

// The render groups of a renderable node and its id within them.
struct sSGRenderGroups {
    uint32_t bits = 0;
    uint32_t id = 0;
};

// Bounded nodes that are drawn: render groups, and the two drawing operations each
// renderable class defines (add to the view being collected, then draw).
class cIRenderableNode : public cIBoundedNode {
public:
    static constexpr uint32_t kIID = 0x1c585e30;

    // The group of that name in the name-index registry (registered when new); a name the
    // full registry cannot take sets no group and is logged.
    virtual void AddRenderGroup(const char* name) = 0;
    virtual void AddRenderGroups(uint32_t bits) = 0;
    virtual void RemoveRenderGroup(const char* name) = 0;
    virtual void RemoveRenderGroups(uint32_t bits) = 0;
    virtual void SetRenderGroupID(uint32_t id) = 0;
    // Adds the node to the view being collected (a partition's draw context) with the
    // frustum-plane mask known so far (bit i set: inside plane i).
    virtual bool AddToView(void* viewContext, char mode) = 0;
    virtual bool Render(void* viewRecord, char mode) = 0;
    // The number of groups: set bits, or every registered name when all bits are set.
    virtual uint32_t GetRenderGroupCount() = 0;
    virtual void GetRenderGroupNames(sSGRenderGroupNameRange* out) = 0;
    virtual void GetRenderGroups(sSGRenderGroups* out) = 0;
    // A class-specific value handed on with the node to the display list.
    virtual uint8_t GetRenderByte() = 0;
    // The display list's frame stamp at the last change of groups or cached spatial data.
    virtual uint32_t GetLastModifiedFrame() = 0;
    // Drawn when the node is made: stands for the node where the display list orders or
    // names nodes (addresses change from run to run).
    virtual uint32_t GetCreationSerial() = 0;
};
