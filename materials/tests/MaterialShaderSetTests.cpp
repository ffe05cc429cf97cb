// The shader set grows its passes on demand, ignores negative passes, finds controllers
// and textures and clones its description with references.
#include "framework/com/KRCOM.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/ShaderControllerContextPredicate.h"
#include "materials/tests/MaterialTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh shader set, a vertex format of one position element and a context
// predicate. The setters are handed the format and the predicate as plain objects: the tests
// compare pointers, sizes and reference counts and do not run the predicate. Because the set
// starts empty, each pass a test finds in it was made by that test's own calls.
class MaterialShaderSetTest : public materialtest::MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        ASSERT_TRUE(KRCreateInstance(cKRMaterialShaderSet::kCLSID, set.Receive()));
        nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
        registry->BeginFormat();
        registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentPos, 0);
        registry->CommitFormat(format.Receive());
        predicate.Adopt(static_cast<cIShaderController*>(cShaderControllerContextPredicate::Create()));
        // The explicit reference goes with Adopt above: the fixture then holds a counted reference
        // of its own, which is part of the count the clone test starts from.
        predicate->AddRef();
    }

    cKRAutoRef<cIKRMaterialShaderSet> set;
    cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
    cKRAutoRef<cIShaderController> predicate;
};

TEST_F(MaterialShaderSetTest, APassIndexGrowsThePassesAndOnlyThatPassGetsTheValue) {
    // Taken once and read again after each setter, so the checks depend on GetDescription giving
    // the live description and not a snapshot.
    const cKRShaderDescription& description = set->GetDescription();
    EXPECT_TRUE(description.passes.empty());
    for (const cKRShaderLightRange& range : description.lightRanges) EXPECT_EQ(range, (cKRShaderLightRange{-1, -1}));
    // Index 5 on an empty set gives 5 + 1 = 6 passes; passes 0 to 4 are made on the way and must
    // hold default values.
    set->SetOutputVertexFormat(5, format.Get());
    ASSERT_EQ(description.passes.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        const cKRShaderPassDescription& pass = description.passes[i];
        EXPECT_FALSE(pass.outputVertexFormat) << i;
        EXPECT_TRUE(pass.passControllers.empty());
        EXPECT_EQ(pass.passStates.GetCount(), 0u);
        EXPECT_FALSE(pass.useGeomVertexDataState || pass.modifiedEachFrameHint || pass.renderEachFrame ||
                     pass.clipAlways);
        for (const cKRShaderSampler& sampler : pass.samplers) {
            EXPECT_TRUE(sampler.texture.IsEmpty());
            EXPECT_EQ(sampler.bufferIndex, 0u);
        }
    }
    EXPECT_EQ(description.passes[5].outputVertexFormat.Get(), format.Get());
    set->SetClipAlways(7, true);
    ASSERT_EQ(description.passes.size(), 8u);
    EXPECT_TRUE(description.passes[7].clipAlways);
    // Far beyond any real pass count: ignored rather than allocated.
    set->SetClipAlways(cIKRMaterialShaderSet::kMaxPasses, true);
    // kMaxPasses is itself the first index refused, so the size stays at the 8 that index 7
    // produced.
    EXPECT_EQ(description.passes.size(), 8u);
}

TEST_F(MaterialShaderSetTest, EverySetterIgnoresPassMinusOne) {
    set->SetPassRenderer(-1, nullptr);
    set->SetPreprocessVertexProgram(-1, nullptr);
    set->SetOutputVertexFormat(-1, format.Get());
    set->AddPreprocessController(-1, predicate.Get());
    set->AddPassController(-1, predicate.Get());
    set->SetPassTexture(-1, 0, "tex", 0);
    set->SetVertexProgram(-1, nullptr);
    set->SetPixelProgram(-1, nullptr);
    set->SetUseGeomVertexDataState(-1, true);
    set->SetModifiedEachFrameHint(-1, true);
    set->SetRenderEachFrame(-1, true);
    set->SetClipAlways(-1, true);
    EXPECT_TRUE(set->GetDescription().passes.empty());
    // The return value is the type passed in, whether the range was stored or not, so it cannot be
    // used to detect a refused type.
    EXPECT_EQ(set->SetLightRange(12, 1, 2), 12u);  // beyond the types: ignored
    EXPECT_EQ(set->SetLightRange(2, 1, 3), 2u);
    EXPECT_EQ(set->GetDescription().lightRanges[2], (cKRShaderLightRange{1, 3}));
}

TEST_F(MaterialShaderSetTest, FindsControllersWithoutGrowingAndClonesWithReferences) {
    // The one predicate goes to three places: pass 1, the shader as a whole and the preprocess
    // list of pass 0. Pass 0 therefore exists but has no pass controller, which is why looking
    // there fails below.
    set->AddPassController(1, predicate.Get());
    set->AddShaderController(predicate.Get());
    set->AddPreprocessController(0, predicate.Get());
    cKRAutoRef<cIShaderControllerContextPredicate> found;
    EXPECT_TRUE(set->FindPassController(1, cIShaderControllerContextPredicate::kIID, found.ReceiveVoid()));
    EXPECT_TRUE(found);
    EXPECT_FALSE(set->FindPassController(0, cIShaderControllerContextPredicate::kIID, found.ReceiveVoid()));
    EXPECT_FALSE(set->FindPassController(9, cIShaderControllerContextPredicate::kIID, found.ReceiveVoid()));
    EXPECT_FALSE(set->FindPassController(-1, cIShaderControllerContextPredicate::kIID, found.ReceiveVoid()));
    // Looking in pass 9 must not create it; the two passes come from the add to pass 1.
    EXPECT_EQ(set->GetDescription().passes.size(), 2u);
    EXPECT_TRUE(set->FindPreprocessController(0, cIShaderController::kIID, found.ReceiveVoid()));
    EXPECT_TRUE(set->FindShaderController(cIShaderController::kIID, found.ReceiveVoid()));
    EXPECT_FALSE(set->FindShaderController(0x12345678, found.ReceiveVoid()));
    found.Reset();

    const uint32_t before = static_cast<cShaderControllerBase*>(predicate.Get())->GetRefCount();
    cKRAutoRef<cIKRMaterialShaderSet> copy;
    ASSERT_TRUE(set->Clone(cIKRMaterialShaderSet::kIID, copy.ReceiveVoid()));
    EXPECT_NE(copy.Get(), set.Get());
    EXPECT_EQ(copy->GetDescription().passes.size(), 2u);
    // One more reference for each of the three places the predicate was added to. The clone shares
    // the controllers instead of copying them, and releasing it gives all three back.
    EXPECT_EQ(static_cast<cShaderControllerBase*>(predicate.Get())->GetRefCount(), before + 3);
    copy.Reset();
    EXPECT_EQ(static_cast<cShaderControllerBase*>(predicate.Get())->GetRefCount(), before);
}

TEST_F(MaterialShaderSetTest, PassTexturesByName) {
    // The scene-graph system has to exist before a texture can be set by name.
    AddSceneGraphSystem();
    set->SetPassTexture(0, 3, "someTexture", 2);
    set->SetPassTexture(0, 16, "ignored", 0);
    ASSERT_EQ(set->GetDescription().passes.size(), 1u);
    EXPECT_EQ(set->GetDescription().passes[0].samplers[3].bufferIndex, 2u);
    // Sampler 3 is the one that was set. The null answers cover an empty sampler, a sampler past
    // the last index 15 and a pass that does not exist.
    EXPECT_NE(set->GetPassTexture(0, 3), nullptr);
    EXPECT_EQ(set->GetPassTexture(0, 2), nullptr);
    EXPECT_EQ(set->GetPassTexture(0, 16), nullptr);
    EXPECT_EQ(set->GetPassTexture(1, 3), nullptr);
    set.Reset();  // drops the texture's reference before the system stops
}

}  // namespace
