/*
 * Checks that the graphics library's class director can create an object for each id in a fixed
 * list, and that starting it adds the device window and the graphics system to the framework. The
 * first test asks the director alone; the second needs a live framework, which its fixture
 * supplies.
 */
#include "graphics/base/KRGraphic4DXCOMDirector.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/device/KRGraphic4System.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(DXCOMDirector, RegistersTheLibrarysClasses) {
    cKRGraphic4DXCOMDirector* director = GetKRGraphic4DXCOMDirector();
    EXPECT_EQ(director->GetDirectorID(), 0x3b63609cu);
    const uint32_t classes[] = {0xbb637286, 0x855227cd, 0x7b64ce01, 0xbb782354, 0x3b75b71b, 0x7b75b73a, 0x5b75b757,
                                0x4dee64d7, 0xbb892198, 0xe944343d, 0x3bffec52, 0xbbfffce5, 0x9bfff0ea, 0x9c043807};
    for (uint32_t classId : classes) {
        // Declared inside the loop, so each object is released before the next class is tried.
        cKRAutoRef<cIKRUnknown> object;
        EXPECT_TRUE(director->GetClassObject(classId, cIKRUnknown::kIID, object.ReceiveVoid()))
            << std::hex << classId;
    }
}

class DXCOMDirectorStart : public FrameWorkFixture {};

TEST_F(DXCOMDirectorStart, AddsTheDeviceWindowAndTheGraphicsSystem) {
    OneDirectorCOM com(GetKRGraphic4DXCOMDirector(), mFrameWork);
    EXPECT_TRUE(GetKRGraphic4DXCOMDirector()->OnStart(&com));
    ServiceIds services;
    mFrameWork->EnumSystemServices(&services, 0, 0);
    for (uint32_t id : {nKRGraphic4::kDeviceWindowServiceID, nKRGraphic4::kSystemServiceID})
        EXPECT_NE(std::find(services.ids.begin(), services.ids.end(), id), services.ids.end()) << std::hex << id;
    // A successful lookup returns a counted reference through a plain pointer, so it must be
    // released by hand below.
    void* system = nullptr;
    ASSERT_TRUE(mFrameWork->GetSystemService(nKRGraphic4::kSystemServiceID, nKRGraphic4::cISystemDX::kIID, &system));
    static_cast<nKRGraphic4::cISystemDX*>(system)->Release();
}

}  // namespace
