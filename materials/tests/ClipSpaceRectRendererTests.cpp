// The clip-space rectangle renderer: every one equal to every other, and the entry it hands
// out draws its quad grid with an identity transform and no lights.
#include "framework/com/KRCOM.h"
#include "materials/shaders/KRClipSpaceRectRenderer.h"
#include "materials/tests/MaterialTestSupport.h"

#include <gtest/gtest.h>

namespace clipspacerecttest {

class ClipSpaceRectRendererTest : public materialtest::MaterialFixture {
protected:
    // Every call creates a new instance. A failed creation is recorded but does not stop the test,
    // so callers check the reference before relying on it.
    static cKRAutoRef<cIKRPassRenderer> Make() {
        cKRAutoRef<cIKRPassRenderer> renderer;
        EXPECT_TRUE(KRCreateInstance(cKRClipSpaceRectRenderer::kCLSID, renderer.Receive()));
        return renderer;
    }
};

TEST_F(ClipSpaceRectRendererTest, TwoRenderersAreEqual) {
    cKRAutoRef<cIKRPassRenderer> a = Make(), b = Make();
    ASSERT_TRUE(a && b);
    // Distinct addresses show that the equality below does not come from comparing one object with
    // itself.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a->GetHash(), b->GetHash());
    EXPECT_TRUE(a->IsEqual(b.Get()));
    EXPECT_TRUE(b->IsEqual(a.Get()));
    EXPECT_FALSE(a->IsEqual(nullptr));
}

TEST_F(ClipSpaceRectRendererTest, SubstitutedEntryDrawsTheQuad) {
    cKRAutoRef<cIKRPassRenderer> renderer = Make();
    auto* clip = static_cast<cKRClipSpaceRectRenderer*>(renderer.Get());
    cKRTransform moved;
    moved.translation = {1, 2, 3};
    // Only the address matters: the entry needs a non-null light pointer that the substitution has
    // to clear.
    int lights = 0;
    cKRDisplayListEntry given;
    given.layer = 7;
    given.partIndex = 3;
    given.flags = cKRDisplayListEntry::kFlagModifiedThisFrame;
    given.material = 11;
    given.transform = &moved;
    given.lights = &lights;
    given.context.words[0] = 0x21;
    // Render type 5 must survive the substitution, while the pose count of 3 must drop to 0 and
    // the vertex format must become the quad's.
    given.context.words[2] = cKRRenderShaderContext::MakeFlagsWord(7, 9, 5, 3, 2);
    const cKRDisplayListEntry* entry = renderer->SubstituteGeometryPart(&given, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->geometry, clip->GetQuad());
    EXPECT_EQ(entry->partIndex, 0);
    // The given flag is kept and the clipping flag is added to it.
    EXPECT_EQ(entry->flags, cKRDisplayListEntry::kFlagModifiedThisFrame | cKRDisplayListEntry::kFlagClippingRequired);
    EXPECT_EQ(entry->layer, 7);
    EXPECT_EQ(entry->material, 11);
    EXPECT_EQ(entry->lights, nullptr);
    ASSERT_NE(entry->transform, nullptr);
    EXPECT_EQ(entry->transform->flags, 0u);
    EXPECT_EQ(entry->context.words[0], 0u);
    EXPECT_EQ(entry->context.GetRenderType(), 5u);
    EXPECT_EQ(entry->context.GetPoseCount(), 0u);
    EXPECT_EQ(entry->context.GetVertexFormatIndex(), uint32_t(clip->GetQuad()->GetVertexFormat()->GetId()));
    // Adjusting the context on its own must give the same result as substituting the entry, or the
    // two would describe different draws.
    EXPECT_EQ(renderer->AdjustRenderShaderContext(given.context), entry->context);
}

}  // namespace clipspacerecttest
