/*
 * Adds up figures of a scene in one walk. Run zeroes the counters and hands the node to the base
 * visitor, which calls back the two Visit methods here for shape and light reference nodes. Each
 * counts its node and then passes it to the base method, whose result it returns. CountShape adds
 * the part that comes from the shapes themselves.
 */
#include "camera/viewers/NQSceneStatsVisitor.h"

#include "framework/com/KRAutoRef.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/ILightRefNode.h"
#include "scenegraph/nodes/IRenderableNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <vector>

bool cNQSceneStatsVisitor::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQSceneStatsVisitor::kIID) return KRAnswerInterface<cINQSceneStatsVisitor>(this, out);
    return cSGNodeVisitor::QueryInterface(iid, out);
}

void cNQSceneStatsVisitor::Run(cICompositionTreeNode* node) {
    mShapeRefs = mShapeInstances = mEntries = mListLengths = 0;
    mLightRefs = mAttachedLights = mListValues = 0;
    Visit(node);
}

bool cNQSceneStatsVisitor::VisitShapeRefNode(cIRenderableNode* node) {
    if (cKRAutoRef<cIShapeRefNode> shapeRef = SGQueryAs<cIShapeRefNode>(node)) {
        ++mShapeRefs;
        // Takes the node's own count, so an entry that does not answer cIShape is counted here
        // although CountShape skips it.
        mShapeInstances += shapeRef->GetShapeCount();
        std::vector<cIKRUnknown*> shapes;
        shapeRef->GetShapes(&shapes);
        for (cIKRUnknown* item : shapes)
            if (cKRAutoRef<cIShape> shape = SGQueryAs<cIShape>(item)) CountShape(shape.Get());
    }
    return cSGNodeVisitor::VisitShapeRefNode(node);
}

void cNQSceneStatsVisitor::CountShape(cIShape* shape) {
    sShapeRenderSummary summary;
    shape->GetRenderSummary(&summary);
    // Added before the geometry is looked at, so a shape without geometry still adds its levels.
    mEntries += summary.levelCount;
    cIGeometryNode* geometry = shape->GetFirstGeometry();
    cIGeometryParts* parts = geometry ? geometry->GetGeometryParts() : nullptr;
    const sGeometryDescription* description = parts ? parts->GetDescription() : nullptr;
    if (!description) return;
    mListLengths += uint32_t(description->parts.size());
    // A description with two parts of 100 and 50 primitives adds 2 to mListLengths and 150 to
    // mListValues.
    for (const sGeometryPart& part : description->parts) mListValues += part.primitiveCount;
}

bool cNQSceneStatsVisitor::VisitLightRefNode(cIRenderableNode* node) {
    if (cKRAutoRef<cILightRefNode> lightRef = SGQueryAs<cILightRefNode>(node)) {
        ++mLightRefs;
        if (lightRef->GetLight()) ++mAttachedLights;
    }
    return cSGNodeVisitor::VisitLightRefNode(node);
}
