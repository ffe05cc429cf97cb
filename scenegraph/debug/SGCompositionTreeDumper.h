#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStream.h"
#include "scenegraph/debug/SGNodeClassVisitor.h"

#include <cstddef>
#include <cstdint>

class cICompositionTreeNode;
class cIGeometryNode;
class cIObjectGraphNode;
class cIShape;
struct sGeometryPart;

// Decides which nodes a dump prints (the children of a refused node are still walked).
class cISGDumpFilter : public cIKRUnknown {
public:
    virtual bool Accept(cICompositionTreeNode* node) = 0;
};

// The tree dumper as a node-class visitor, with what a caller sets on it before it visits
// a root in the four operations after the visitor's.
class cISGCompositionTreeDumper : public cISGNodeClassVisitor {
public:
    static constexpr uint32_t kIID = 0xdbf9676a;

    // Null sends the text to the debugger output.
    virtual void SetOutputStream(cIKROStream* stream) = 0;
    virtual void SetFlags(uint32_t flags) = 0;
    virtual void SetFilter(cISGDumpFilter* filter) = 0;
    virtual uint32_t GetFlags() = 0;
};

// Writes a text description of a node tree (class id 0xbbf93bbe, created through the
// component system): a banner, one block per node indented two spaces per level with
// the sections its flags select, then the node count and the count per node type.
// Visit(root) dumps; the walk keeps its path on the heap, so any depth is safe. Node
// addresses are printed whole.
class cSGCompositionTreeDumper final : public cSGNodeClassVisitor<cISGCompositionTreeDumper> {
public:
    static constexpr uint32_t kCLSID = 0xbbf93bbe;

    static constexpr uint32_t kMaskBits = 0x1;
    static constexpr uint32_t kAddress = 0x2;
    static constexpr uint32_t kRefCount = 0x4;
    static constexpr uint32_t kExtensions = 0x8;
    static constexpr uint32_t kExtensionNames = 0x10;
    static constexpr uint32_t kAttributes = 0x20;
    static constexpr uint32_t kPartition = 0x40;
    static constexpr uint32_t kRenderGroups = 0x80;
    static constexpr uint32_t kTransforms = 0x100;
    static constexpr uint32_t kVertexFormats = 0x200;
    static constexpr uint32_t kMaterialBindings = 0x400;
    static constexpr uint32_t kTag = 0x800;
    static constexpr uint32_t kBoneIndex = 0x1000;
    static constexpr uint32_t kBoundingBox = 0x2000;
    static constexpr uint32_t kDisplayListFlags = 0x4000;
    static constexpr uint32_t kViewerClear = 0x8000;
    static constexpr uint32_t kLight = 0x10000;
    static constexpr uint32_t kShapeCounts = 0x20000;
    static constexpr uint32_t kGeometryStorage = 0x40000;
    static constexpr uint32_t kDefaultFlags = 0x7DA80;

    // An attribute the dump shows: its id and label.
    struct sAttributeLabel {
        uint32_t id;
        const char* label;
    };

    static cIKRUnknown* Create() { return static_cast<cISGCompositionTreeDumper*>(new cSGCompositionTreeDumper); }

    // Its own interface besides the node-class visitor's.
    bool QueryInterface(uint32_t iid, void** out) override;

    // The dump of the tree below root (root included).
    bool Visit(cICompositionTreeNode* root) override;
    bool VisitCompositionTreeNode(cICompositionTreeNode* node) override;
    bool VisitTransformNode(cITransformNode* node) override;
    bool VisitShapeRefNode(cIRenderableNode* node) override;
    bool VisitLightRefNode(cIRenderableNode* node) override;
    bool VisitViewerRefNodeBase(cIRenderableNode* node) override;
    bool VisitViewerRefNode(cIRenderableNode* node) override;
    bool VisitResourceNode(cIResourceNode* node) override;
    bool VisitPartitionNode(cIBoundedNode* node) override;
    bool VisitSceneNode(cIBoundedNode* node) override;
    bool VisitExplicitBoundNode(cIBoundedNode* node) override;

    void SetOutputStream(cIKROStream* stream) override { mOutput = stream; }
    void SetFlags(uint32_t flags) override { mFlags = flags; }
    void SetFilter(cISGDumpFilter* filter) override { mFilter = filter; }
    uint32_t GetFlags() override { return mFlags; }

private:
    cSGCompositionTreeDumper() = default;
    ~cSGCompositionTreeDumper() override = default;

    void Write(const char* text);
    void WriteUnsigned(uint32_t value);
    void WriteSigned(int32_t value);
    void WriteFloat(float value);
    void Indent(uint32_t extra, bool newline);
    void Count(cICompositionTreeNode* node);
    // The head line and the common sections of every node.
    void Head(cICompositionTreeNode* node, const char* head);
    void Common(cICompositionTreeNode* node);
    void Address(const void* object);
    // The address, reference count and tag sections of an object other than the node.
    void ObjectSections(cIObjectGraphNode* object);
    void Attributes(cICompositionTreeNode* node, const sAttributeLabel* labels, size_t count);
    void AttributeValue(cICompositionTreeNode* node, uint32_t id, uint32_t index);
    void DisplayListFlags(cICompositionTreeNode* node);
    void Light(cICompositionTreeNode* node);
    void ViewerClear(cICompositionTreeNode* node);
    void Views(cICompositionTreeNode* node);
    void Shapes(cICompositionTreeNode* node);
    void Shape(cIShape* shape, uint32_t index);
    void Geometry(cIShape* shape, cIGeometryNode* geometry, uint32_t index, int32_t level);
    // The part line; answers the part's storage in bytes.
    uint64_t GeometryPart(const sGeometryPart& part, uint32_t index);
    void Storage(uint64_t bytes);
    void Extensions(cIObjectGraphNode* object);
    void BoundingBox(cICompositionTreeNode* node);
    void Transforms(cICompositionTreeNode* node);
    void MaskBits(cICompositionTreeNode* node);
    void Partition(cICompositionTreeNode* node);
    void RenderGroups(cICompositionTreeNode* node, bool comparison);
    void Totals();

    cKRAutoRef<cIKROStream> mOutput;
    cKRAutoRef<cISGDumpFilter> mFilter;
    uint32_t mNodeCount = 0;
    uint32_t mTypeCounts[10] = {};
    int32_t mDepth = 0;
    uint32_t mFlags = kDefaultFlags;
};
