/*
 * Fills the packed render records by hand and reads them back, so that a change to a bit width, a
 * field's position or a default shows up as a failed number. The tests share no state and need no
 * device or renderer.
 */
#include "scenegraph/api/IGeometryParts.h"

#include <gtest/gtest.h>

// The packed records are shared by the geometry, the shaders and the display list: their
// fields must stay within their widths and their pointer words pointer-sized.

TEST(RenderShaderContext, FieldsAreMaskedToTheirWidths) {
    const uint32_t word = cKRRenderShaderContext::MakeFlagsWord(0xff, 0x80 | 5, 0x1f, 0xff, 0x7f);
    cKRRenderShaderContext context;
    context.words[2] = word;
    EXPECT_EQ(context.GetLowFlags(), 7u);
    EXPECT_EQ(context.GetVertexFormatIndex(), 5u);
    EXPECT_EQ(context.GetRenderType(), 0xfu);
    EXPECT_EQ(context.GetPoseCount(), 0x7fu);
    EXPECT_EQ(context.GetMorphCount(), 0x3fu);
    // The values read back above are 3, 4, 7 and 6 bits of ones, and 0x85 has lost its bit 7. Bits
    // 27 to 31 must stay clear.
    EXPECT_EQ(word >> 27, 0u);
}

TEST(RenderShaderContext, LightFieldsAreRunningTotals) {
    cKRRenderShaderContext context;
    context.SetLightField(2, 2);
    context.SetLightField(3, 0x13);  // masked to 3
    context.SetLightField(11, 5);
    context.SetLightField(16, 9);  // beyond the table: ignored
    EXPECT_EQ(context.GetLightField(3), 3u);
    // A light's count is its total less the total before it: 3 - 2 = 1 here, and 2 - 0 = 2 for
    // field 2.
    EXPECT_EQ(context.GetLightCount(3), 1u);
    EXPECT_EQ(context.GetLightCount(2), 2u);
    EXPECT_EQ(context.GetLightField(11), 5u);
    // Fields are four bits wide, eight to a word, so field 11 lies in word 1 at bit (11 - 8) * 4 =
    // 12.
    EXPECT_EQ(context.words[1], 5u << 12);
    EXPECT_EQ(context.GetLightField(16), 0u);
}

TEST(DisplayListEntry, PointersArePointerSized) {
    static_assert(sizeof(cKRDisplayListEntry::shader) == sizeof(void*));
    static_assert(sizeof(cKRDisplayListEntry::geometry) == sizeof(void*));
    static_assert(sizeof(cKRDisplayListEntry::lights) == sizeof(void*));
    cKRDisplayListEntry entry;
    EXPECT_EQ(entry.material, -1);
    EXPECT_EQ(entry.flags, 0);
}

TEST(RenderContext, DynamicBufferPairsAndTargetSize) {
    cKRRenderContext context;
    // Made-up addresses serve because the pointers are only compared, not followed.
    auto* hardwareVertices = reinterpret_cast<nKRGraphic4::cIDynamicVertexBuffer*>(0x10);
    auto* softwareIndices = reinterpret_cast<nKRGraphic4::cIDynamicIndexBuffer*>(0x20);
    context.vertexBuffers[cKRRenderContext::kHardwareBuffers] = hardwareVertices;
    context.indexBuffers[cKRRenderContext::kSoftwareBuffers] = softwareIndices;
    context.targetSize = {640, 480, 0};
    EXPECT_EQ(context.GetDynamicBuffers(0).vertices, hardwareVertices);
    EXPECT_EQ(context.GetDynamicBuffers(0).indices, nullptr);
    EXPECT_EQ(context.GetDynamicBuffers(1).indices, softwareIndices);
    EXPECT_EQ(context.GetDynamicBuffers(2).vertices, nullptr);
    EXPECT_EQ(context.GetRenderTargetSize().width, 640u);
    EXPECT_EQ(context.GetRenderTargetSize().height, 480u);
    EXPECT_EQ(context.layerMask, 0xFFFFFFFFu);
    EXPECT_EQ(context.layerMode, cKRRenderContext::kLayerModeAny);
}

TEST(GeometryPart, ContextFlagsFollowHardwareBonesAndMorphs) {
    sGeometryPart part;
    EXPECT_EQ(part.GetContextFlags(), 0u);
    part.hardwareFormat = 1;
    part.morphTargetCount = 3;
    // Hardware format 1 gives bit 1 and three morph targets give 4, whatever their number: 1 + 4 =
    // 5. Bones then add 2.
    EXPECT_EQ(part.GetContextFlags(), 5u);
    part.boneCount = 2;
    EXPECT_EQ(part.GetContextFlags(), 7u);
}
