/*
 * Tests cursors taken from a file or from the system, and the set that selects among them. The
 * fixture gives each test a fresh framework and a small cursor file in a temporary folder. A
 * graphics service whose system cursor is off makes a file cursor turn into an image handed to
 * that service; with no such service, applying a cursor makes a platform handle current. The
 * platform's display count is shared by the process, so the last test ends with the system cursor
 * showing again.
 */
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/input/BQCursorSet.h"
#include "platform/Cursor.h"
#include "platform/tests/CursorFileBuilder.h"
#include "platform/tests/TempFolder.h"

#include <fstream>

namespace {

class CursorTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        KRResetCachedServices();
        path = folder.Program("arrow.cur");
        std::vector<uint8_t> bytes = TwoByTwoCursor();
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before a test opens it.
        std::ofstream(folder.HostPath("arrow.cur"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void TearDown() override {
        KRResetCachedServices();
        FrameWorkFixture::TearDown();
    }
    TempFolder folder;
    std::string path;
};

}  // namespace

TEST_F(CursorTest, DeviceDrawnFileCursorBecomesAnImageWithAlpha) {
    auto* graphics = new PlainGraphicsApp;
    // This is what sends the cursor down the image path instead of the platform handle path.
    graphics->systemCursor = false;
    // The screen has 16 bits a pixel, yet the image read below has 32, because the cursor needs
    // its alpha.
    graphics->screenFormat = cTovBufferFormat(kTovFormatR5G6B5, 16);
    ASSERT_TRUE(mFrameWork->AddSystemService(graphics));
    cKRAutoRef<cIBQCursor> cursor(new cBQFileCursor(path.c_str()));
    ASSERT_FALSE(cursor->IsSystemDrawn());
    cITovBuffer* image = cursor->GetImage();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->Lock(0));
    // The pitch is in bytes, so the row offset is added before the cast. The lambda may be used
    // only between Lock and Unlock.
    auto pixel = [&](int x, int y) { return reinterpret_cast<uint32_t*>(image->GetData() + y * image->GetPitch())[x]; };
    // Pixels read as alpha, red, green, blue: opaque red here, then fully transparent, then opaque
    // blue in the next row.
    EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(1, 0), 0u);
    EXPECT_EQ(pixel(0, 1), 0xFF0000FFu);
    image->Unlock(0);
    cursor->Apply(true);
    EXPECT_EQ(graphics->cursorImage, image);
    EXPECT_EQ(graphics->hotSpot, std::make_pair(1, 0));
    // A file that does not exist still gives a cursor object; the failure shows only as a null
    // image.
    cKRAutoRef<cIBQCursor> missing(new cBQFileCursor(folder.Program("none.cur").c_str()));
    EXPECT_EQ(missing->GetImage(), nullptr);
}

TEST_F(CursorTest, SystemDrawnCursorsGoThroughHandles) {
    cKRAutoRef<cIBQCursor> file(new cBQFileCursor(path.c_str()));
    EXPECT_TRUE(file->IsSystemDrawn());  // no graphics front: the system draws
    file->Apply(true);
    platform::CursorHandle fileHandle = platform::GetCursor();
    EXPECT_TRUE(platform::IsCursorHandle(fileHandle));
    cKRAutoRef<cIBQCursor> arrow(new cBQSystemCursor(kBQCursorArrow));
    arrow->Apply(true);
    // The system cursor's handle is the platform's own for the arrow, not a copy.
    EXPECT_EQ(platform::GetCursor(), platform::LoadSystemCursor(platform::eSystemCursor::Arrow));
    EXPECT_FALSE(arrow->LoadFromFile(path.c_str()));
    // The arrow was applied before this, so the handle being freed is no longer the current one.
    file = nullptr;  // a file cursor frees its handle
    EXPECT_FALSE(platform::IsCursorHandle(fileHandle));
}

TEST_F(CursorTest, CursorSetSelectsPushesAndCountsTheDisplay) {
    cKRAutoRef<cIBQCursorSet> set;
    ASSERT_TRUE(cBQCursorSet::Create()->QueryInterface(cIBQCursorSet::kIID, set.ReceiveVoid()));
    set->Init();
    cIBQCursor* arrow = set->Find(kBQCursorArrow);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(set->GetCurrent(), arrow);
    for (uint32_t id : {kBQCursorIBeam, kBQCursorWait, kBQCursorHelp, kBQCursorHand}) EXPECT_NE(set->Find(id), nullptr);
    // Init does not load the cross, so its id is unknown until it is added.
    EXPECT_EQ(set->Find(kBQCursorCross), nullptr);

    EXPECT_FALSE(set->SelectById(99));
    EXPECT_FALSE(set->Push(99));
    EXPECT_EQ(set->GetCurrent(), arrow);
    EXPECT_FALSE(set->Pop());  // the failed push left the stack empty
    EXPECT_TRUE(set->Push(kBQCursorWait));
    EXPECT_EQ(set->GetCurrent(), set->Find(kBQCursorWait));
    EXPECT_TRUE(set->Pop());
    EXPECT_EQ(set->GetCurrent(), arrow);
    EXPECT_FALSE(set->Pop());

    // Replacing a cursor releases the old one.
    cKRAutoRef<cIBQCursor> first(new cBQSystemCursor(kBQCursorCross)), second(new cBQSystemCursor(kBQCursorNo));
    set->Add(first, 40);
    // AddRef returns the new count, so one less is the count before the call. The Release that
    // follows undoes the probe.
    uint32_t held = first->AddRef() - 1;
    first->Release();
    set->Add(second, 40);
    // The set's own reference is the one that went.
    EXPECT_EQ(first->AddRef() - 1, held - 1);
    first->Release();
    EXPECT_EQ(set->Find(40), second.Get());
    EXPECT_TRUE(set->Remove(40));
    EXPECT_FALSE(set->Remove(40));

    // With the count raised by three, a single decrement could not hide the cursor; the set has to
    // keep going until the count is below zero.
    for (int i = 0; i < 3; ++i) platform::ShowCursor(true);
    set->HideSystemCursor();
    EXPECT_EQ(platform::ShowCursor(true), 0);  // it was exactly -1
    set->ShowSystemCursor();
    EXPECT_TRUE(set->IsSystemCursorShowing());
    EXPECT_EQ(platform::ShowCursor(false), -1);  // it was exactly 0
    set->ShowSystemCursor();
    set->Shutdown();
    EXPECT_EQ(set->GetCurrent(), nullptr);
}
