// The display list's bookkeeping: part slots and their release a whole frame later, the
// frame count, the perf switches following their properties and the dynamic buffers made
// for the current device; views opened and closed within the pool of render contexts.
#include "materials/tests/MaterialTestSupport.h"

#include "framework/com/KRCOMDirector.h"
#include "framework/text/KRAnyValue.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "materials/displaylist/KRDisplayList.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/api/IGeometryParts.h"

using namespace materialtest;

namespace {

class DisplayListTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // The buffer classes are made by class id.
        KRGetCOMDirector()->AddDirector(GetKRGraphic4DXCOMDirector());
        properties = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(properties));
        ASSERT_TRUE(mFrameWork->StartServices(1));
    }
    void TearDown() override {
        mFrameWork->StopServices(1);
        MaterialFixture::TearDown();
    }
    cKRAutoRef<cKRDisplayList> Make() { return cKRAutoRef<cKRDisplayList>(new cKRDisplayList); }

    cKPPropertyService* properties = nullptr;
};

TEST_F(DisplayListTest, AllocationTakesTheFirstFreeRunOrGrowsAtTheEnd) {
    struct sCase {
        std::vector<int32_t> table;
        uint32_t count;
        int32_t first;
        size_t size;
    };
    constexpr int32_t F = cKRDisplayList::kSlotFree, U = cKRDisplayList::kSlotUsed;
    const std::vector<sCase> cases{
        {{U, F, F, U, F}, 3, 4, 7},  // grows by 2: the free end slot joins the run
        {{U, F, F, U, F}, 2, 1, 5},
        {{U, F, F, U, F}, 1, 1, 5},
        {{}, 4, 0, 4},
        {{U, U}, 1, 2, 3},
        {{F, F}, 0, 0, 2},
    };
    for (const sCase& c : cases) {
        auto list = Make();
        list->SetSlotsForTest(c.table);
        EXPECT_EQ(list->AllocatePartSlots(c.count), c.first);
        EXPECT_EQ(list->GetPartSlotCount(), c.size);
        for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(list->Slots()[size_t(c.first) + i], U);
    }
}

TEST_F(DisplayListTest, ASlotReleasedInAFrameIsFreeTwoFramesLater) {
    auto list = Make();
    EXPECT_EQ(list->AllocatePartSlots(3), 0);
    list->BeginFrame(1.0f);
    list->ReleasePartSlots(1, 2);
    list->ReleasePartSlots(1, 2);  // a second release of the same slots changes nothing
    list->ReleasePartSlots(2, 5);  // outside the table: nothing
    list->ReleasePartSlots(0, 0);
    EXPECT_EQ(list->AllocatePartSlots(2), 3);  // the released ones are not free yet
    list->BeginFrame(2.0f);
    EXPECT_NE(list->Slots()[1], cKRDisplayList::kSlotFree);
    list->BeginFrame(3.0f);
    EXPECT_EQ(list->Slots()[1], cKRDisplayList::kSlotFree);
    EXPECT_EQ(list->Slots()[2], cKRDisplayList::kSlotFree);
    EXPECT_EQ(list->GetFrameNumber(), 3u);
    EXPECT_EQ(list->GetFrameTime(), 3.0f);
    // Reallocation releases the old run (free after two frames) and takes a new one.
    EXPECT_EQ(list->ReallocatePartSlots(3, 2, 1), 1);
    EXPECT_EQ(list->ReallocatePartSlots(1, 1, 0), 0);
}

TEST_F(DisplayListTest, PerfSwitchesFollowTheirPropertiesBetweenInitAndShutdown) {
    auto list = Make();
    ASSERT_TRUE(list->Init());
    for (uint32_t s = 0; s < cKRDisplayList::kPerfCount; ++s) {
        const auto which = cKRDisplayList::ePerfSwitch(s);
        EXPECT_TRUE(list->GetPerfSwitch(which));
        properties->SetProperty(cKRDisplayList::kPerfProperties[s].name, AnyBoolean(false));
        EXPECT_FALSE(list->GetPerfSwitch(which));
        for (uint32_t other = s + 1; other < cKRDisplayList::kPerfCount; ++other)
            EXPECT_TRUE(list->GetPerfSwitch(cKRDisplayList::ePerfSwitch(other)));
    }
    properties->SetProperty("perfAddLights", AnySint32(1));  // another type: ignored
    EXPECT_FALSE(list->GetPerfSwitch(cKRDisplayList::kAddLights));
    ASSERT_TRUE(list->Shutdown());
    properties->SetProperty("perfAddLights", AnyBoolean(true));
    EXPECT_FALSE(list->GetPerfSwitch(cKRDisplayList::kAddLights));
}

TEST_F(DisplayListTest, BuffersAreMadeAtTheFirstUsableDeviceAndFollowTheSizes) {
    UseDevice(false);
    auto list = Make();
    EXPECT_FALSE(list->AreBuffersReady());
    EXPECT_EQ(list->GetVertexBuffer(0), nullptr);
    UseDevice(true);
    system->SendDeviceEvent(2);  // not a usable device yet
    EXPECT_FALSE(list->AreBuffersReady());
    system->SendDeviceEvent(1);
    ASSERT_TRUE(list->AreBuffersReady());
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list->GetVertexBuffer(i)->GetCapacity(), 600u * 1024);
        EXPECT_EQ(list->GetIndexBuffer(i)->GetCapacity(), 100u * 1024);
    }
    list->SetDynamicBufferSizes(0x7F000010, 8);  // the top byte of the vertex size is ignored
    uint32_t vertexKB = 0, indexKB = 0;
    list->GetDynamicBufferSizes(&vertexKB, &indexKB);
    EXPECT_EQ(vertexKB, 16u);
    EXPECT_EQ(indexKB, 8u);
    EXPECT_TRUE(list->AreBuffersReady());
    EXPECT_EQ(list->GetVertexBuffer(1)->GetCapacity(), 16u * 1024);
    // Sizes past 256 MB are refused with the value and the limit; the buffers stay.
    texturetest::MessageCapture messages;
    list->SetDynamicBufferSizes(16, 0xFFFFFFFF);
    list->SetDynamicBufferSizes(0xFFFFFF, 8);
    EXPECT_EQ(messages.Count("index buffer of 4294967295 KB refused, at most 262144 KB"), 1u);
    EXPECT_EQ(messages.Count("vertex buffer of 16777215 KB refused, at most 262144 KB"), 1u);
    list->GetDynamicBufferSizes(&vertexKB, &indexKB);
    EXPECT_EQ(indexKB, 8u);
    EXPECT_TRUE(list->AreBuffersReady());
    uint32_t statistics[cIDisplayList::kStatisticsCount] = {1, 1, 1, 1, 1, 1};
    list->GetStatistics(statistics, true);
    EXPECT_EQ(statistics[0], 0u);
}

}  // namespace

namespace {

// Views open one per render context of the pool (two) with the rectangle, depth range,
// camera and matrices given, and close innermost first; a view beyond the pool is not
// opened. Material lists are runs of part slots.
TEST_F(DisplayListTest, ViewsNestWithinThePoolAndMaterialListsAreSlots) {
    auto list = Make();
    list->BeginScene();
    EXPECT_TRUE(list->IsInScene());
    cKRTransform camera;
    camera.flags = cKRTransform::kTranslated;
    camera.translation = {1, 2, 3};
    Matrix4f projection = Matrix4f::Identity();
    projection.At(3, 2) = 1;
    cKRRenderContext* outer =
        list->BeginView(nullptr, 0.25f, 0, 0.5f, 1, 0.1f, 0.9f, camera, projection, Matrix4f::Identity());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->owner, static_cast<cIDisplayList*>(list.Get()));
    EXPECT_EQ(outer->viewport.x, 0.25f);
    EXPECT_EQ(outer->viewport.width, 0.5f);
    EXPECT_EQ(outer->viewport.maxZ, 0.9f);
    EXPECT_EQ(outer->inverseCameraTransform.translation, (Vector3f{-1, -2, -3}));
    EXPECT_EQ(outer->projection, projection);
    cKRRenderContext* inner = list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, camera, projection, Matrix4f::Identity());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->parent, outer);
    EXPECT_EQ(list->BeginView(nullptr, 0, 0, 1, 1, 0, 1, camera, projection, Matrix4f::Identity()), nullptr);
    EXPECT_TRUE(list->IsInView());
    // Every BeginView is ended: the refused view's end does nothing, then inner and outer close.
    list->DrawView(0, nullptr, 0);
    EXPECT_TRUE(list->IsInView());
    list->DrawView(0, nullptr, 0);
    list->EndView(0, nullptr, 0);
    EXPECT_FALSE(list->IsInView());
    list->EndScene();
    EXPECT_FALSE(list->IsInScene());

    EXPECT_EQ(list->ReallocateMaterialList(0, 0, 3), 0);
    EXPECT_EQ(list->Slots()[2], cKRDisplayList::kSlotUsed);
    list->FreeMaterialList(0, 3);
    list->BeginFrame(1.0f);
    list->BeginFrame(2.0f);
    EXPECT_EQ(list->Slots()[0], cKRDisplayList::kSlotFree);
}

}  // namespace
