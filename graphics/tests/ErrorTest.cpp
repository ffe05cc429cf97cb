/*
 * Checks that cError turns its codes into texts and that ThrowIfFailed throws a cD3DException
 * carrying the failed result.
 */
#include "graphics/base/KRGraphic4Error.h"

#include "framework/com/KRFrameWork.h"

#include <gtest/gtest.h>

namespace {

TEST(GraphicsError, NamesItsCodesAndUnknownOtherwise) {
    const struct {
        int32_t code;
        // 3 and -1 lie just outside the named codes on either side.
        const char* text;
    } cases[] = {{0, "kInternalDriverError"}, {1, "kDirect3DCreateFailure"}, {2, "kNoAdapters"},
                 {3, "UNKNOWN"},              {-1, "UNKNOWN"}};
    for (const auto& c : cases) {
        nKRGraphic4::cError error(c.code);
        // Reading through the base reference shows that handlers knowing only cIKRExceptionBase
        // get the text.
        const cIKRExceptionBase& base = error;
        EXPECT_STREQ(base.GetMessage(), c.text) << c.code;
    }
}

TEST(GraphicsError, ThrownByValueAndCaughtThroughTheBase) {
    try {
        throw nKRGraphic4::cError(nKRGraphic4::cError::kNoAdapters);
    } catch (const cIKRExceptionBase& caught) {
        EXPECT_STREQ(caught.GetMessage(), "kNoAdapters");
    }
}

TEST(D3DException, FailedResultsThrowCarryingTheResult) {
    // S_FALSE is 1, a success code, so it is returned and not thrown.
    EXPECT_EQ(nBQGraphic4::ThrowIfFailed(S_FALSE), S_FALSE);
    try {
        nBQGraphic4::ThrowIfFailed(D3DERR_DEVICELOST);
        FAIL() << "no exception";
    } catch (const nBQGraphic4::cD3DException& caught) {
        EXPECT_EQ(caught.GetResult(), D3DERR_DEVICELOST);
    }
}

TEST(D3DException, WithoutTheGraphicsSystemTheTextSaysUnknown) {
    // With a framework present, the lookup could find a graphics system and give another text.
    ASSERT_EQ(KRGetFrameWork(), nullptr);
    EXPECT_STREQ(nBQGraphic4::cD3DException(D3DERR_DEVICELOST).GetMessage(), "unknown Direct3D error");
    EXPECT_STREQ(nKRGraphic4::GetDirect3DErrorText(D3DERR_INVALIDCALL), "unknown Direct3D error");
}

}  // namespace
