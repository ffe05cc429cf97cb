// The material manager's shader cache on the stand-in device: one build per context, a
// shader shared by the contexts it supports, precaching timed by an injected clock, flushes
// by name, and every shader rebuilt after a device event.
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/tests/MaterialScriptFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace materialtest;

namespace {

using cParser = cKRSceneGraphMaterialParser;

// Brick falls back to its second shader block; Glass has none that validates and gets the
// validation-failure material; Marble supports 0 to 4 point lights and precaches render
// type 2 with one point light. Each build traces the definition's name.
constexpr char kCacheScript[] =
    "define Brick()\n"
    " trace brick\n"
    " material\n"
    "  shader\n"
    "   validateRenderShaderContext -viewerRenderType 3\n"
    "   pass -fixedFunction\n"
    "   end\n"
    "  end\n"
    "  shader -layer 2\n"
    "   pass -fixedFunction\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n"
    "define Glass()\n"
    " trace glass\n"
    " material\n"
    "  shader\n"
    "   viewerRenderTypePred 5\n"
    "   pass -fixedFunction\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n"
    "define Marble()\n"
    " trace marble\n"
    " material\n"
    "  preCreate -viewerRenderType 2 -lights point 1\n"
    "  shader\n"
    "   supportedRenderShaderContexts -lightCounts point (0, 4)\n"
    "   pass -fixedFunction\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n"
    "define VisualizeValidationFailure()\n"
    " trace failure\n"
    " material\n"
    "  shader -layer 1\n"
    "   pass -fixedFunction\n"
    "   end\n"
    "  end\n"
    " end\n"
    "enddef\n";

class MaterialShaderCacheTest : public MaterialScriptFixture {
protected:
    void SetUp() override {
        MaterialScriptFixture::SetUp();
        if (HasFatalFailure()) return;
        Run(kCacheScript);
        manager = GetKRSceneGraphMaterialManager();
        manager->SetMaterialParser(parser.Get());
        manager->SetBuildClock([this] { return now; });
        manager->Init();
    }
    void TearDown() override {
        if (manager) {
            manager->Shutdown();
            manager->SetMaterialParser(nullptr);
            manager->SetBuildClock({});
        }
        MaterialScriptFixture::TearDown();
    }
    int32_t Register(const char* name, const char* type) {
        cKRAutoRef<cMaterialDefinition> definition = Material(name, type);
        return manager->RegisterDefinition(definition.Get(), 0);
    }
    cKRRenderShaderContext WithPointLights(uint32_t lights, uint32_t renderType = 0) const {
        cKRRenderShaderContext context = Context(renderType);
        for (uint32_t field = 2; field < 12; ++field) context.SetLightField(field, lights);
        return context;
    }
    // How often the text was traced since the last call.
    size_t Count(const std::string& text, const std::string& word) const {
        size_t n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    }

    cKRSceneGraphMaterialManager* manager = nullptr;
    uint64_t now = 0;
};

// The script's two materials: Brick from its second block, Glass from the validation-failure
// material; both validated on the stand-in device, built once per context, and built again
// after the device is reset.
TEST_F(MaterialShaderCacheTest, TwoMaterialsValidateAndAreRebuiltAfterADeviceReset) {
    ASSERT_TRUE(manager->AreValidationBuffersValid());
    const int32_t brick = Register("brick", "Brick");
    const int32_t glass = Register("glass", "Glass");
    cIKRSceneGraphShader* first = manager->GetShader(brick, Context(), false, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRenderInfo().layer, 2);
    cIKRSceneGraphShader* error = manager->GetShader(glass, Context(), false, 0, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetRenderInfo().layer, 1);
    EXPECT_EQ(error->GetRenderInfo().passCount, 1u);
    // The attribute run and one build each.
    const std::string built = TakeTrace();
    EXPECT_EQ(Count(built, "brick"), 2u);
    EXPECT_EQ(Count(built, "glass"), 2u);
    EXPECT_EQ(Count(built, "failure"), 1u);
    EXPECT_EQ(manager->GetShader(brick, Context(), false, 0, 0), first);
    EXPECT_EQ(TakeTrace(), "");

    system->SendDeviceEvent(1);
    EXPECT_TRUE(manager->AreValidationBuffersValid());
    const std::string rebuilt = TakeTrace();
    EXPECT_EQ(Count(rebuilt, "brick"), 1u);
    EXPECT_EQ(Count(rebuilt, "glass"), 1u);
    cIKRSceneGraphShader* again = manager->GetShader(brick, Context(), false, 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetRenderInfo().layer, 2);
    ASSERT_NE(manager->GetShader(glass, Context(), false, 0, 0), nullptr);
    EXPECT_EQ(TakeTrace(), "");
}

// A shader whose light range covers a new context serves it too; equal shaders of two
// materials are one pooled object.
TEST_F(MaterialShaderCacheTest, SupportedContextsAndEqualShadersShareOneShader) {
    const int32_t marble = Register("marble", "Marble");
    const int32_t stone = Register("stone", "Marble");
    cIKRSceneGraphShader* one = manager->GetShader(marble, WithPointLights(1), false, 0, 0);
    ASSERT_NE(one, nullptr);
    TakeTrace();
    EXPECT_EQ(manager->GetShader(marble, WithPointLights(3), false, 0, 0), one);
    EXPECT_EQ(TakeTrace(), "");
    EXPECT_EQ(manager->GetShaderContexts(marble).size(), 2u);
    EXPECT_EQ(manager->GetShader(stone, WithPointLights(1), false, 0, 0), one);
    EXPECT_EQ(manager->GetSharedCount(true), 1u);
}

// Precaching queues the render types and light sets the material declared, in byte order
// and once each; every Update builds until 25 ms have passed, at least one.
TEST_F(MaterialShaderCacheTest, PrecachingRunsWithinTheBudget) {
    const int32_t marble = Register("marble", "Marble");
    ASSERT_NE(manager->GetShader(marble, Context(), true, 0, 0), nullptr);
    ASSERT_EQ(manager->GetQueuedBuildCount(), 2u);  // types 0 and 2, one point light each
    EXPECT_EQ(manager->GetShader(marble, Context(), true, 0, 0) != nullptr, true);
    EXPECT_EQ(manager->GetQueuedBuildCount(), 2u);
    TakeTrace();
    // Each build takes the clock 30 ms on: one build per Update.
    manager->SetBuildClock([this] {
        const uint64_t t = now;
        now += 30;
        return t;
    });
    manager->Update();
    EXPECT_EQ(manager->GetQueuedBuildCount(), 1u);
    // A clock that stands still lets the rest run in one Update.
    manager->SetBuildClock([this] { return now; });
    manager->Update();
    EXPECT_EQ(manager->GetQueuedBuildCount(), 0u);
    const std::vector<cKRRenderShaderContext> contexts = manager->GetShaderContexts(marble);
    ASSERT_EQ(contexts.size(), 3u);
    EXPECT_TRUE(std::is_sorted(contexts.begin(), contexts.end(), [](const auto& a, const auto& b) {
        return std::memcmp(a.words, b.words, sizeof a.words) < 0;
    }));
    EXPECT_EQ(contexts[0], Context());
    EXPECT_EQ(contexts[1], WithPointLights(1));
    EXPECT_EQ(contexts[2], WithPointLights(1, 2));
}

// Flushing one name drops that material's shaders and queued builds only.
TEST_F(MaterialShaderCacheTest, FlushingOneNameKeepsTheOthers) {
    const int32_t marble = Register("marble", "Marble");
    const int32_t brick = Register("brick", "Brick");
    ASSERT_NE(manager->GetShader(marble, Context(), true, 0, 0), nullptr);
    ASSERT_NE(manager->GetShader(brick, Context(), false, 0, 0), nullptr);
    ASSERT_EQ(manager->GetQueuedBuildCount(), 2u);
    manager->FlushShaders("MARBLE", 0);
    EXPECT_EQ(manager->GetQueuedBuildCount(), 0u);
    EXPECT_TRUE(manager->EnumerateShaders(marble).empty());
    EXPECT_EQ(manager->EnumerateShaders(brick).size(), 1u);
    manager->FlushShaders("nothing", 0);
    EXPECT_EQ(manager->EnumerateShaders(brick).size(), 1u);
    manager->FlushShaders(nullptr, 0);
    EXPECT_TRUE(manager->EnumerateShaders(brick).empty());
    EXPECT_EQ(manager->GetSharedCount(true), 0u);
    // An invalid index has no shader.
    EXPECT_EQ(manager->GetShader(-1, Context(), false, 0, 0), nullptr);
}

}  // namespace
