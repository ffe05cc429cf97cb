#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "framework/com/KRUnknownBase.h"
#include "windows/KRWinPaintList.h"
#include "windows/tests/WinTestSupport.h"

#include <pixman.h>

#include <cstdlib>

namespace {

using WinPaint = WinFixture;

// pixman's fill of a rectangle with a straight-alpha 0xAARRGGBB colour.
void PixmanFill(pixman_image_t* image, pixman_op_t op, uint32_t argb, cKRRect r) {
    const uint32_t a = argb >> 24;
    auto premultiplied = [a](uint32_t c) { return uint16_t((c * a + 127) / 255 * 257); };
    const pixman_color_t color{premultiplied(argb >> 16 & 0xff), premultiplied(argb >> 8 & 0xff),
                               premultiplied(argb & 0xff), uint16_t(a * 257)};
    const pixman_rectangle16_t rect{int16_t(r.left), int16_t(r.top), uint16_t(r.right - r.left),
                                    uint16_t(r.bottom - r.top)};
    pixman_image_fill_rectangles(op, image, &color, 1, &rect);
}

// The largest difference of a colour channel between the two pictures (alpha is not
// compared: the screen is opaque and only its colours are shown).
int MaxColourDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, size_t* where) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int(a[i] >> shift & 0xff) - int(b[i] >> shift & 0xff));
            if (d > worst) worst = d, *where = i;
        }
    return worst;
}

// A tree of windows with own buffers, a window drawn into its parent's buffer, a
// delayed-plot window that leaves its parent's buffer, an alpha-blended buffer, a buffer
// with the transparent colour key, content blended straight onto the screen and a hidden
// window, against pixman's composition of the same rectangles in the same order.
TEST_F(WinPaint, TreeEqualsPixmansComposition) {
    constexpr uint32_t kBackground = 0xff202020;
    TestWin* a = Add({40, 30, 240, 180}, nullptr, kKRWinFlagPixelBuffer);
    a->color = 0xffc03020;
    TestWin* a1 = Add({20, 20, 80, 60}, a);
    a1->color = 0xff30c040;
    TestWin* d = Add({150, 100, 260, 200}, a, kKRWinFlagDelayedPlot);
    d->color = 0xff2040e0;
    TestWin* b = Add({180, 120, 330, 260}, nullptr, kKRWinFlagPixelBuffer | kKRWinFlagAlphaBlend);
    b->color = 0x80f0f0f0;
    TestWin* c = Add({300, 40, 420, 160}, nullptr, kKRWinFlagPixelBuffer | kKRWinFlagBufferTransparent);
    c->color = 0xffff00ff;  // the transparent key
    c->inner = {20, 20, 100, 100};
    c->innerColor = 0xffe0e020;
    TestWin* e = Add({350, 200, 500, 300}, nullptr, kKRWinFlagAlphaBlend);
    e->color = 0x60ff8000;
    TestWin* hidden = Add({0, 0, 792, 566});
    hidden->color = 0xffffffff;
    hidden->Hide();
    const std::vector<uint32_t> ours = PaintScreen(kBackground);
    EXPECT_EQ(hidden->paints, 0);
    EXPECT_GT(d->paints, 0);

    std::vector<uint32_t> reference(size_t(kScreenWidth) * kScreenHeight);
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenWidth, kScreenHeight, reference.data(),
                                                     kScreenWidth * 4);
    PixmanFill(image, PIXMAN_OP_SRC, kBackground, {0, 0, kScreenWidth, kScreenHeight});
    PixmanFill(image, PIXMAN_OP_SRC, a->color, {40, 30, 240, 180});
    PixmanFill(image, PIXMAN_OP_SRC, a1->color, {60, 50, 120, 90});
    PixmanFill(image, PIXMAN_OP_SRC, d->color, {190, 130, 300, 230});  // after its parent, beyond it
    PixmanFill(image, PIXMAN_OP_OVER, b->color, {180, 120, 330, 260});
    PixmanFill(image, PIXMAN_OP_SRC, c->innerColor, {320, 60, 400, 140});
    PixmanFill(image, PIXMAN_OP_OVER, e->color, {350, 200, 500, 300});
    pixman_image_unref(image);

    // Blending rounds differently by at most one step per channel.
    constexpr int kBound = 1;
    size_t where = 0;
    const int worst = MaxColourDifference(ours, reference, &where);
    EXPECT_LE(worst, kBound) << "at " << where % kScreenWidth << "," << where / kScreenWidth << ": ours "
                             << std::hex << ours[where] << ", pixman " << reference[where] << "; pictures in "
                             << SaveDiffPNG("WinPaint-tree", ours, reference, kScreenWidth, kScreenHeight);
}

TEST_F(WinPaint, BufferedWindowsRepaintOnlyWhenInvalidated) {
    TestWin* a = Add({10, 10, 60, 60}, nullptr, kKRWinFlagPixelBuffer);
    TestWin* inside = Add({5, 5, 20, 20}, a);
    EXPECT_TRUE(manager->RepaintAll());
    EXPECT_TRUE(manager->RepaintAll());
    EXPECT_EQ(a->paints, 1);  // the buffer is reused and only composed
    EXPECT_EQ(inside->paints, 1);
    inside->Invalidate();  // marks the buffered parent too
    EXPECT_TRUE(manager->RepaintAll());
    EXPECT_EQ(a->paints, 2);
    EXPECT_EQ(inside->paints, 2);
}

TEST_F(WinPaint, OversizedOrEmptyBuffersFallBackToTheAncestors) {
    TestWin* parent = Add({0, 0, 100, 100}, nullptr, kKRWinFlagPixelBuffer);
    TestWin* huge = Add({0, 0, 20000, 10}, parent, kKRWinFlagPixelBuffer);
    EXPECT_EQ(huge->GetPixelBuffer(), nullptr);
    EXPECT_EQ(huge->GetTargetBuffer(), parent->GetPixelBuffer());
    EXPECT_FALSE(huge->UpdatePixelBuffer(true));
    huge->SetSize(0, 0);
    EXPECT_EQ(huge->GetPixelBuffer(), nullptr);
    huge->SetSize(30, 20);
    EXPECT_NE(huge->GetPixelBuffer(), nullptr);
    EXPECT_EQ(huge->GetPixelBuffer()->GetWidth(), 30);
    EXPECT_TRUE(manager->RepaintAll());
}

TEST_F(WinPaint, TransparentPixelsAreNotHitWithMouseTransparency) {
    TestWin* w = Add({100, 100, 140, 140}, nullptr,
                     kKRWinFlagPixelBuffer | kKRWinFlagBufferTransparent | kKRWinFlagMouseTransparent);
    w->color = 0xffff00ff;
    w->inner = {10, 10, 20, 20};
    w->innerColor = 0xff102030;
    EXPECT_TRUE(manager->RepaintAll());
    EXPECT_TRUE(w->HitTestLocal(15, 15));
    EXPECT_FALSE(w->HitTestLocal(5, 5));
    EXPECT_EQ(root->WindowAtPoint(105, 105), root);
    EXPECT_EQ(root->WindowAtPoint(115, 115), w);
}

TEST_F(WinPaint, FadesFollowTheInjectedClockAndTheFadeOutCopyDeletesItself) {
    TestWin* w = Add({10, 10, 50, 50}, nullptr, kKRWinFlagPixelBuffer);
    w->SetFlag(kKRWinFlagFadeEffects, true);
    auto alpha = [](cIKRWin* window) {
        cKRAutoRef<cITovBufferColorKey> keys;
        uint8_t r = 0, g = 0, b = 0, a = 0;
        if (!KRQueryInterface(window->GetPixelBuffer(), keys.Receive()) || !keys->GetKeyColor(&r, &g, &b, &a))
            return -1;
        return int(a);
    };
    // Down from 255 over 500 ms: half way, then done at 0 with the duration cleared.
    w->StartFade(255, -500);
    now += 250;
    manager->RepaintAll();
    EXPECT_NEAR(alpha(w), 127, 1);
    EXPECT_TRUE(w->IsFadeActive());
    now += 250;
    manager->RepaintAll();
    now += 1;
    manager->RepaintAll();
    EXPECT_EQ(alpha(w), 0);
    EXPECT_EQ(w->GetIntProperty(kKRWinPropFadeDuration), 0);
    EXPECT_FALSE(w->IsFadeActive());

    // Hiding a painted faded window leaves a copy behind it that fades and then goes.
    w->StartFade(255, 0);
    manager->RepaintAll();
    const int children = root->GetChildCount();
    w->Hide();
    ASSERT_EQ(root->GetChildCount(), children + 1);
    cIKRWin* copy = nullptr;
    root->EnumerateChildren(cIKRWin::kIID,
                            [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
                                auto* win = static_cast<cIKRWin*>(child);
                                cKRAutoRef<cIKRUnknown> mark;
                                if (win->GetProperty(kKRWinPropFadeOutCopy, mark.Receive()))
                                    *static_cast<cIKRWin**>(user) = win;
                                return true;
                            },
                            &copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->TestFlag(kKRWinFlagIgnoreMouse));
    manager->OnTick(0);
    EXPECT_TRUE(manager->IsWindowValid(copy));  // still fading
    now += 600;
    manager->RepaintAll();
    manager->OnTick(1);
    EXPECT_FALSE(manager->IsWindowValid(copy));
    EXPECT_EQ(root->GetChildCount(), children);

    // Inside a hidden ancestor no copy is made.
    TestWin* parent = Add({100, 100, 200, 200});
    TestWin* inner = Add({0, 0, 50, 50}, parent, kKRWinFlagPixelBuffer | kKRWinFlagFadeEffects);
    manager->RepaintAll();
    parent->Hide();
    const int before = parent->GetChildCount();
    inner->Hide();
    EXPECT_EQ(parent->GetChildCount(), before);
    EXPECT_EQ(root->GetChildCount(), children + 1);
}

}  // namespace

namespace {

// A paint hook that deletes a window when it first sees the paint pass.
class DeletingHook final : public cKRUnknownBase, public cIKRWinMessageHook {
public:
    explicit DeletingHook(cIKRWin* victim) : mVictim(victim) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRWinMessageHook::kIID) return KRAnswerInterface<cIKRWinMessageHook>(this, out);
        return cKRUnknownBase::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    bool OnWinMessage(cIKRWin* window, cKRWinMessage* m) override {
        if (m->type == kKRWinPaint && mVictim) window->GetWinMgr()->DeleteWindow(std::exchange(mVictim, nullptr));
        return false;
    }

private:
    cIKRWin* mVictim;
};

TEST_F(WinPaint, AHookDeletingAWaitingDelayedPlotWindowLeavesNothingDangling) {
    TestWin* parent = Add({0, 0, 200, 200}, nullptr, kKRWinFlagPixelBuffer);
    TestWin* delayed = Add({0, 0, 50, 50}, parent, kKRWinFlagDelayedPlot);
    TestWin* front = Add({60, 0, 100, 50}, parent);  // painted after the delayed one is queued
    cKRAutoRef<DeletingHook> hook(new DeletingHook(delayed));
    front->AddMessageHook(hook);
    EXPECT_TRUE(manager->RepaintAll());
    EXPECT_FALSE(manager->IsWindowValid(delayed));
    EXPECT_EQ(parent->GetChildCount(), 1);
    EXPECT_TRUE(manager->RepaintAll());
}

}  // namespace
