#include "platform/Clipboard.h"
#include "platform/Cursor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

// The desktop side over SDL's headless video driver: text set through the stand-in is
// what SDL's clipboard holds, and cursors keep working without a display.
TEST(ClipboardSdl, TextRoundTripsThroughSdlsClipboard) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string text;
    EXPECT_FALSE(platform::GetClipboardText(&text));  // no video yet: nothing to open
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_TRUE(platform::SetClipboardText("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"));
    char* held = SDL_GetClipboardText();
    EXPECT_STREQ(held, "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");  // UTF-8 beyond 16 bits survives
    SDL_free(held);
    SDL_SetClipboardText("from another program");
    ASSERT_TRUE(platform::GetClipboardText(&text));
    EXPECT_EQ(text, "from another program");

    platform::CursorHandle arrow = platform::LoadSystemCursor(platform::eSystemCursor::Arrow);
    platform::SetCursor(arrow);
    EXPECT_EQ(platform::GetCursor(), arrow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
