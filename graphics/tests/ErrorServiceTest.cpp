/*
 * Registers a scripted graphics system in the framework and checks that exception and error texts
 * come from its GetErrorString, with a fixed text in their place when it answers null.
 */
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4System.h"

#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/tests/QuietSystem.h"

#include <gtest/gtest.h>

namespace {

using namespace nKRGraphic4;

// A graphics system that answers only result names: the scripted name, or null.
class NamingSystem final : public QuietSystem {
public:
    const char* GetErrorString(HRESULT result) override { return giveName ? KRD3DResultName(result) : nullptr; }
    bool giveName = true;

private:
    // Its life is governed by its reference count, so it has to be made with new.
    ~NamingSystem() override = default;
};

class ErrorServiceTest : public FrameWorkFixture {};

TEST_F(ErrorServiceTest, TheExceptionTextIsTheSystemsNameForTheResult) {
    NamingSystem* system = new NamingSystem;
    ASSERT_TRUE(KRGetFrameWork()->AddSystemService(system));
    const uint32_t before = system->GetRefCount();
    EXPECT_STREQ(nBQGraphic4::cD3DException(D3DERR_DEVICELOST).GetMessage(), "D3DERR_DEVICELOST");
    // A result without a name still gets "Unknown" from KRD3DResultName, unlike the text used for
    // null.
    EXPECT_STREQ(nBQGraphic4::cD3DException(KRD3DError(1)).GetMessage(), "Unknown");
    system->giveName = false;
    EXPECT_STREQ(GetDirect3DErrorText(D3DERR_DEVICELOST), "unknown Direct3D error");
    EXPECT_EQ(system->GetRefCount(), before);  // the lookup's reference is given back
}

}  // namespace
