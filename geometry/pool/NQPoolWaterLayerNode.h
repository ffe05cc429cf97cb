#pragma once
#include "framework/com/KRAutoRef.h"
#include "geometry/node/GeometryNode.h"
#include "geometry/pool/NQPoolWaterHeightField.h"

#include <cstdint>

// The pool water's surface geometry: a geometry node that, every time it draws a part,
// copies its stream-0 vertices into the view's dynamic buffer and raises them by the
// height field it follows (heights added to z, normals from the slopes), then draws the
// copy. A vertex count that does not match the field draws the vertices as built.
class cNQPoolWaterLayerNode final : public cGeometryNode {
public:
    // The vertex layouts it knows: a grid of the field's points, or the diamond grid (the
    // field's points with a centre vertex after each one not in the last row or column).
    static constexpr int32_t kGridMode = 1;
    static constexpr int32_t kDiamondMode = 2;

    // A new node following the field, one reference for the caller.
    static cNQPoolWaterLayerNode* Make(cNQPoolWaterHeightField* heights, int32_t mode);

    int32_t DrawPart(uint32_t partIndex, cKRRenderContext* context, bool useStateBlock, bool withStream1) override;

    // Rewrites count vertices of the stride (position at positionOffset, normal at
    // normalOffset, each three floats; a negative offset is left alone) from the field
    // by the mode; false (nothing written) when the count does not match the field.
    static bool RewriteVertices(uint8_t* vertices, uint32_t count, uint32_t stride, int32_t positionOffset,
                                int32_t normalOffset, const cNQPoolWaterHeightField& heights, int32_t mode);

private:
    cNQPoolWaterLayerNode(cNQPoolWaterHeightField* heights, int32_t mode);
    ~cNQPoolWaterLayerNode() override = default;

    cKRAutoRef<cNQPoolWaterHeightField> mHeights;
    int32_t mMode;
};
