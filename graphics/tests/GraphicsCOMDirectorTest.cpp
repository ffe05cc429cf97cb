/*
 * Checks that the graphics COM director serves its class objects, holds its two child directors in
 * a fixed order and, once started, has its services registered with the framework. The first test
 * needs no framework; the second starts the director against the fixture's one.
 */
#include "graphics/base/KRGraphic4COMDirector.h"

#include "buffers2d/TovBufferCOMDirector.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "buffers2d/KRGraphic4App.h"
#include "graphics/draw2d/KRGraphic4IDraw2DService.h"
#include "graphics/input/KRGraphic4InputService.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(GraphicsCOMDirector, RegistersTheFrontsSixClassesAndLinksFontsBeforeBuffers) {
    cKRGraphic4COMDirector* director = GetKRGraphic4COMDirector();
    EXPECT_EQ(director->GetDirectorID(), 0x9d309433u);
    for (uint32_t classId : {0x20732180u, 0x445fabbbu, 0x4c9282f8u, 0xdc012582u, 0x9c1d3c77u, 0x5c0ac4afu}) {
        cKRAutoRef<cIKRUnknown> object;
        EXPECT_TRUE(director->GetClassObject(classId, cIKRUnknown::kIID, object.ReceiveVoid())) << std::hex << classId;
    }
    const std::vector<cKRCOMDirector*>& children = director->Children();
    // Stops the test on a wrong count, since the lines below index both entries.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], static_cast<cKRCOMDirector*>(GetKRFontCOMDirector()));
    EXPECT_EQ(children[1], static_cast<cKRCOMDirector*>(GetTovBufferCOMDirector()));
}

class GraphicsCOMDirectorStart : public FrameWorkFixture {};

TEST_F(GraphicsCOMDirectorStart, AddsTheApplicationInputAndDraw2DServicesThenStartsItsChildren) {
    OneDirectorCOM com(GetKRGraphic4COMDirector(), mFrameWork);
    EXPECT_TRUE(GetKRGraphic4COMDirector()->OnStart(&com));
    ServiceIds services;
    mFrameWork->EnumSystemServices(&services, 0, 0);
    // The application, input and Draw2D services are the director's own; the last two ids show
    // that its children were started as well.
    const uint32_t expected[] = {nKRGraphic4::kAppServiceID, nKRGraphic4::kInputServiceID,
                                 nKRGraphic4::cIDraw2DService::kServiceID, 0x20673960u,
                                 cITovBufferManager::kServiceID};
    for (uint32_t id : expected)
        EXPECT_NE(std::find(services.ids.begin(), services.ids.end(), id), services.ids.end()) << std::hex << id;
    void* app = nullptr;
    // A successful lookup hands over a reference, which the Release below gives back. The
    // assertion keeps a null pointer from reaching that call.
    ASSERT_TRUE(mFrameWork->GetSystemService(nKRGraphic4::kAppServiceID, nKRGraphic4::cIApp::kIID, &app));
    static_cast<nKRGraphic4::cIApp*>(app)->Release();
}

}  // namespace
