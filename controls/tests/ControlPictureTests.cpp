// Pictures of each control in its states, painted by the window system into the headless
// screen buffer and compared with reference PNGs made once and reviewed by eye. Run with
// KR_WRITE_REFERENCES=1 to write the references again (then review them before committing).
#include "buffers2d/IKRFontRenderer.h"
#include "buffers2d/canvas/TovTextDrawer.h"
#include "controls/KRWinBtn.h"
#include "controls/KRWinGen.h"
#include "controls/KRWinGenTitleBar.h"
#include "controls/KRWinGrid.h"
#include "windows/IKRWinMessageHandler.h"
#include "controls/KRWinScrollbar.h"
#include "controls/KRWinScrollbar2.h"
#include "controls/IKRWinFolders.h"
#include "controls/IKRWinPieMenu.h"
#include "controls/IKRWinTreeView.h"
#include "controls/KRWinCombo.h"
#include "controls/KRWinFolders.h"
#include "controls/KRWinLineInput.h"
#include "controls/KRWinListBox.h"
#include "controls/KRWinOptGrp.h"
#include "controls/KRWinSpinner.h"
#include "controls/KRWinText.h"
#include "controls/KRWinTextEdit.h"
#include "controls/KRWinTextTicker.h"
#include "windows/IKRWinMsgBox.h"
#include "controls/tests/NotifyingControlFixture.h"

#include <png.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace {

// Largest difference allowed in any channel of any pixel (glyph coverage rounding).
constexpr int kChannelBound = 3;

// An image held row by row from the top, with no padding: pixel (x, y) is at index y * width + x,
// so pixels must hold exactly width * height entries. Compare walks two of these with one index
// and relies on that.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

// Writes the picture as an 8-bit RGB PNG, replacing a file already at the path. The alpha byte is
// dropped, since the format chosen here has no channel for it. Returns false when the file can't
// be opened or libpng reports an error; in the second case a partly written file can stay on disk.
bool WritePNG(const std::string& path, const Picture& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error callbacks were given, so libpng reports a failure by jumping back to this point
    // with a non-zero value. The jump target has to be set before the writing calls below, and
    // this branch releases both the PNG structures and the file, because the jump skips the normal
    // clean-up at the end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, uint32_t(picture.width), uint32_t(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row is reused for the whole picture, three bytes per pixel: a width of 250 needs 750
    // bytes.
    std::vector<uint8_t> row(size_t(picture.width) * 3);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.pixels[size_t(y) * picture.width + x];
            // The casts keep the low byte of each shifted value, so 0xff305070 is stored as 0x30,
            // 0x50, 0x70, the red, green, blue order that PNG expects.
            row[size_t(x) * 3] = uint8_t(p >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// Reads an 8-bit RGB PNG; the reason goes to error on failure.
bool ReadPNG(const std::string& path, Picture* out, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // As in WritePNG, libpng errors land here. A file that breaks off in the middle of its rows
    // also ends here, after the size in out has been set and some rows filled, so callers may use
    // out only when the result is true.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        *error = "broken PNG " + path;
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // Checked before anything is allocated or read. The row buffer below assumes three bytes per
    // pixel, which holds only for 8-bit RGB, and the size limit keeps the pixel count at 4096 *
    // 4096 = 16777216 or less, so the conversions to int32_t and the products further down can't
    // overflow.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8 || width > 4096 ||
        height > 4096) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        *error = path + " is not an 8-bit RGB picture of at most 4096 x 4096";
        return false;
    }
    out->width = int32_t(width);
    out->height = int32_t(height);
    out->pixels.assign(size_t(width) * height, 0);
    std::vector<uint8_t> row(size_t(width) * 3);
    // Rows come in file order, top first, and each pixel is put together again with full alpha:
    // bytes 0x30, 0x50, 0x70 become 0xff305070, the same form Compare gives to the screen's
    // pixels.
    for (uint32_t y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (uint32_t x = 0; x < width; ++x)
            out->pixels[size_t(y) * width + x] =
                0xff000000u | uint32_t(row[x * 3]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3 + 2];
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// Fixture for the picture tests. A test builds images with Image or Strip, puts controls on the
// screen with Place, brings them into the wanted state, and then calls Compare, which does the
// painting itself. Whatever state the picture should show must therefore be set before Compare and
// undone after it.
class ControlPictureTest : public ControlFixture {
protected:
    // The colour the screen is painted on. PlacedTextTest gives the same colour to its holder
    // window, so pixels that a control leaves open match whether it stands in the holder or
    // directly on the screen.
    static constexpr uint32_t kBackground = 0xff305070;

    // A buffer whose pixels come from the function of (x, y).
    template <class F>
    cKRAutoRef<cITovBuffer> Image(int32_t width, int32_t height, F pixel) {
        // This is the inherited Make that creates a buffer. PlacedTextTest declares another Make
        // with other parameters, which hides this name in that class, but the call here is
        // resolved in this class and isn't affected.
        cKRAutoRef<cITovBuffer> image = Make(width, height, kTovFormatA8R8G8B8);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so can't be
        // used in a function that returns one. The same flags must go to Lock and Unlock.
        EXPECT_TRUE(image->Lock(kTovLockWrite | 1));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) image->SetPixel(x, y, pixel(x, y));
        image->Unlock(kTovLockWrite | 1);
        // The fixture keeps a reference of its own, so an image lives as long as the test object
        // even when the caller drops the returned reference at once, as the calls that pass
        // Strip(...) directly to a control do.
        keepImages.push_back(image);
        return image;
    }
    // Frames side by side, each a framed block of its own colour.
    cKRAutoRef<cITovBuffer> Strip(int32_t frames, int32_t frameWidth, int32_t height, bool stacked = false) {
        static const uint32_t colours[] = {0xffe04040, 0xff40c040, 0xff4060e0, 0xffe0c040,
                                           0xffc040c0, 0xff40c0c0, 0xffa06030, 0xff6030a0};
        // The frames lie in a row or, when stacked, in a column: Strip(4, 12, 14) is 48 x 14, and
        // Strip(4, 14, 12, true) is 14 x 48. The height is that of one frame in both cases.
        return Image(stacked ? frameWidth : frames * frameWidth, stacked ? frames * height : height,
                     [=](int32_t x, int32_t y) {
                         // The division gives the frame and the remainder the place inside it. In
                         // a row of frames 12 wide, x = 13 is frame 1 at fx = 1, inside the dark
                         // edge, so it gets the second colour. There are eight colours, so in a
                         // strip of twelve, frames 8 to 11 look like frames 0 to 3.
                         const int32_t i = stacked ? y / height : x / frameWidth;
                         const int32_t fx = stacked ? x : x % frameWidth, fy = stacked ? y % height : y;
                         const bool edge = fx == 0 || fy == 0 || fx == frameWidth - 1 || fy == height - 1;
                         return edge ? 0xff101010u : colours[i % 8];
                     });
    }

    // Paints the screen and compares the region with the reference of that name.
    void Compare(const std::string& name, cKRRect region) {
        // The region is in screen coordinates and must lie inside the screen: the copy below steps
        // by kScreenWidth, so a right edge beyond it would pick up pixels from the start of the
        // next row.
        const std::vector<uint32_t> screen = PaintScreen(kBackground);
        Picture ours;
        ours.width = int32_t(region.Width());
        ours.height = int32_t(region.Height());
        for (int32_t y = region.top; y < region.bottom; ++y)
            for (int32_t x = region.left; x < region.right; ++x)
                ours.pixels.push_back(screen[size_t(y) * kScreenWidth + x] | 0xff000000u);
        const std::string path = std::string(KR_TEST_DATA_DIR) + "/" + name + ".png";
        // Any value that starts with 1 switches to writing. The test then ends its comparison here
        // and passes without having checked a pixel, as long as the file could be written.
        if (const char* write = std::getenv("KR_WRITE_REFERENCES"); write && *write == '1') {
            ASSERT_TRUE(WritePNG(path, ours)) << path;
            return;
        }
        Picture reference;
        std::string error;
        // A fatal assertion leaves Compare but not the test that called it, so the lines after a
        // Compare call, such as releasing the mouse or removing a hook, still run when the
        // reference is absent or differs.
        ASSERT_TRUE(ReadPNG(path, &reference, &error)) << error;
        // Both sizes must agree before the loop, which uses one index for both pixel arrays and
        // would otherwise read past the shorter one or compare shifted rows.
        ASSERT_EQ(reference.width, ours.width);
        ASSERT_EQ(reference.height, ours.height);
        // Counts channels, not pixels: one pixel that is off in red, green and blue adds three.
        // Alpha is left out, as the shifts cover the lower three bytes. A channel of 0x80 against
        // 0x83 differs by 3 and passes, while 0x84 differs by 4 and counts; worst is kept for
        // both, to help judge a failure.
        size_t differing = 0;
        int worst = 0;
        for (size_t i = 0; i < ours.pixels.size(); ++i)
            for (int shift : {0, 8, 16}) {
                const int d = std::abs(int(ours.pixels[i] >> shift & 0xff) - int(reference.pixels[i] >> shift & 0xff));
                worst = std::max(worst, d);
                if (d > kChannelBound) ++differing;
            }
        // The text after the assertion is evaluated only when it fails, so SaveDiffPNG isn't
        // called for a matching picture.
        EXPECT_EQ(differing, 0u) << name << ": worst channel difference " << worst << "; see "
                                 << SaveDiffPNG(name, ours.pixels, reference.pixels, ours.width, ours.height);
    }

    // Sets the fill colour, adds the control and hands it back with its own type, so calls can be
    // chained, as in Place(...)->SetValue(...). The area is in screen coordinates.
    template <class W>
    W* Place(W* control, cKRRect area, uint32_t fill = 0xc0c0c0) {
        control->SetFillColorWord(fill);
        return AddControl(control, area);
    }

    std::vector<cKRAutoRef<cITovBuffer>> keepImages;
};

// Plain and image sliders, horizontal and vertical, at the start, middle and end.
TEST_F(ControlPictureTest, Sliders) {
    const int32_t values[] = {0, 16, 32};
    // Each round adds one horizontal and one vertical slider with the same value. Rows and columns
    // are 24 apart and the sliders 16 thick, which leaves gaps of 8: for i = 2 they stand at {10,
    // 58, 130, 74} and {188, 10, 204, 90}. The vertical ones keep the direction they are
    // constructed with.
    for (int i = 0; i < 3; ++i) {
        auto* across = new cKRWinSlider;
        across->SetDirection(cIKRWinSlider::kHorizontal);
        Place(across, {10, 10 + 24 * i, 130, 26 + 24 * i})->SetValue(values[i]);
        Place(new cKRWinSlider, {140 + 24 * i, 10, 156 + 24 * i, 90})->SetValue(values[i]);
    }
    auto* skinned = new cKRWinSlider;
    skinned->SetDirection(cIKRWinSlider::kHorizontal);
    Place(skinned, {10, 90, 130, 110});
    skinned->SetImage(Strip(4, 12, 14), nullptr);
    skinned->SetValue(20);
    // The frames are stacked here and side by side for the horizontal slider, so each image runs
    // along its slider's direction.
    auto* upright = Place(new cKRWinSlider, {220, 10, 240, 110});
    upright->SetImage(Strip(4, 14, 12, true), nullptr);
    upright->SetValue(8);
    Compare("slider", {0, 0, 250, 120});
}

// Slider-based scroll bars: plain, and from a strip with the start arrow held.
TEST_F(ControlPictureTest, Scrollbars) {
    Place(new cKRWinScrollbar, {10, 10, 26, 130})->SetValue(24);
    auto* across = new cKRWinScrollbar;
    across->SetDirection(cIKRWinSlider::kHorizontal);
    Place(across, {40, 10, 200, 26})->SetValue(8);
    auto* skinned = new cKRWinScrollbar;
    skinned->SetDirection(cIKRWinSlider::kHorizontal);
    Place(skinned, {40, 40, 200, 56});
    // Twelve square frames of 14, an image of 168 x 14. The upright bar below gets a strip of the
    // same layout, in a row and not stacked, although the bar itself is vertical.
    skinned->SetImage(nullptr, Strip(12, 14, 14), 0);
    skinned->SetValue(12);
    // The point is relative to the control: (3, 5) in a bar placed at (40, 40) is (43, 45) on the
    // screen. No button-up follows before Compare, so the arrow is painted while pressed.
    Mouse(skinned, kKRWinLeftDown, 3, 5);  // start arrow held
    auto* upright = Place(new cKRWinScrollbar, {210, 10, 226, 130});
    upright->SetImage(nullptr, Strip(12, 14, 14), 0);
    upright->SetValue(30);
    Compare("scrollbar", {0, 0, 240, 140});
    // The press above was not ended by a button-up, so the capture is given back here, after the
    // picture has been taken. Releasing it earlier could change the state that is painted.
    manager->ReleaseCapture(skinned);
}

// The skinnable bar's built-in look in each state, and its three images.
TEST_F(ControlPictureTest, ImageScrollbars) {
    auto* normal = Place(new cKRWinScrollbar2, {10, 10, 28, 150});
    normal->SetValue(40, false);
    auto* hovered = Place(new cKRWinScrollbar2, {40, 10, 58, 150});
    // The bar is 18 wide and 140 high, so (9, 135) is in the middle across and 5 pixels from its
    // lower end.
    Mouse(hovered, kKRWinMouseMove, 9, 135);  // end arrow hovered
    auto* thumbHover = Place(new cKRWinScrollbar2, {70, 10, 88, 150});
    thumbHover->SetValue(120, false);
    // The thumb's offset is counted from the end of the start arrow, which is 18 long here, so 18
    // is added to get a position in the control; 2 more puts the pointer inside the thumb and not
    // on its first line. The value must be set first, because the offset depends on it.
    Mouse(thumbHover, kKRWinMouseMove, 9, 18 + thumbHover->GetThumbOffset() + 2);
    auto* disabled = Place(new cKRWinScrollbar2, {100, 10, 118, 150});
    disabled->SetValue(200, false);
    disabled->SetFlag(kKRWinFlagEnabled, false);
    auto* across = new cKRWinScrollbar2;
    across->SetOrientation(cIKRWinScrollbar2::kHorizontal);
    Place(across, {130, 10, 330, 28});
    across->SetVisibleRange(128, false);
    across->SetValue(64, false);
    // Arrows: two columns of 12 by four rows of 10; container with caps of 4; thumb with caps of 3.
    auto rows = [](uint32_t base) {
        // The returned function takes base by value because it is used after this call has ended;
        // a reference to the parameter would dangle. The shade grows by 0x303030 per row: for base
        // 0x206020, row 3 adds 0x909090 and gives 0xb0f0b0, so no channel carries into the next.
        return [base](int32_t x, int32_t y) {
            const uint32_t shade = uint32_t(y / 10) * 0x303030;
            return (x % 12 == 0 || y % 10 == 0) ? 0xff000000u : (base + shade) | 0xff000000u;
        };
    };
    cKRAutoRef<cITovBuffer> arrows = Image(24, 40, rows(0x206020));
    // The caps have one flat colour and the eight columns between them alternate, so the picture
    // shows how the middle part is spread over the bar and whether the caps keep their shape.
    cKRAutoRef<cITovBuffer> container = Image(16, 10, [](int32_t x, int32_t) {
        return x < 4 || x >= 12 ? 0xff404080u : (x % 2 ? 0xff8080c0u : 0xff7070b0u);
    });
    cKRAutoRef<cITovBuffer> thumb = Image(12, 40, [](int32_t x, int32_t y) {
        const uint32_t shade = uint32_t(y / 10) * 0x202020;
        return x < 3 || x >= 9 ? 0xff602020u + shade : 0xffa04040u + shade;
    });
    auto* skinned = new cKRWinScrollbar2;
    skinned->SetOrientation(cIKRWinScrollbar2::kHorizontal);
    skinned->SetArrowsImage(arrows);
    skinned->SetContainerImage(container);
    skinned->SetThumbImage(thumb);
    Place(skinned, {130, 40, 330, 58});
    skinned->SetValue(100, false);
    // The move comes before the press at the same point, so the arrow is in both states when
    // painted.
    Mouse(skinned, kKRWinMouseMove, 3, 3);
    Mouse(skinned, kKRWinLeftDown, 3, 3);  // start arrow hovered and held
    Compare("scrollbar2", {0, 0, 340, 160});
    // Ends the press after the picture, so the held state is in the reference and doesn't last
    // beyond it.
    Mouse(skinned, kKRWinLeftUp, 3, 3);
}

// Framed windows: the default raised frame with its title bar and the buttons the control
// manager makes from its title-button image (one row per button, four state frames each), a
// long caption cut with the ellipsis, the bevel only, the fill only, and image backgrounds.
TEST_F(ControlPictureTest, FramedWindows) {
    // Rows of 14 x 12 frames: close, go back, minimise/maximise, unused.
    ASSERT_TRUE(controls->SetImage(cKRWinGenTitleBar::kButtonImageID, Image(56, 48, [](int32_t x, int32_t y) {
        // Only the row chooses the colour: (30, 15) is row 1 with fx = 2 and fy = 3, so it is
        // green. The four state frames of a button look alike, which means the picture shows which
        // button is where, but not which state frame was taken.
        const int32_t row = y / 12, fx = x % 14, fy = y % 12;
        const bool edge = fx == 0 || fy == 0 || fx == 13 || fy == 11;
        static const uint32_t faces[] = {0xffd04040, 0xff40a040, 0xff4060d0, 0xff808080};
        return edge ? 0xff000000u : faces[row];
    })));
    controls->SetColor(cKRWinGen::kBarFillColorID, 0x40, 0x60, 0xa0);
    controls->SetColor(cKRWinGen::kBarEdgeColorID, 0x10, 0x20, 0x40);
    font->SetColors(0xffffffff, kKRFontOwnColor);

    auto* plain = new cKRWinGen;
    plain->SetStyle(cIKRWinGen::kStyleGoBackVisible | cIKRWinGen::kStyleMinMaxVisible, true);
    plain->SetCaption("Dialog");
    Place(plain, {10, 10, 210, 110});
    auto* cut = new cKRWinGen;
    cut->SetCaption("A caption much too long for this window");
    Place(cut, {220, 10, 370, 110});
    // The next two windows split the default look: without fill and title bar the bevel is left,
    // and without outline and title bar the fill is left, in a colour of its own to tell it from
    // the others.
    auto* bevel = new cKRWinGen;
    bevel->SetStyle(cIKRWinGen::kStyleNoFill | cIKRWinGen::kStyleNoTitleBar, true);
    Place(bevel, {10, 120, 110, 200});
    auto* filled = new cKRWinGen;
    filled->SetStyle(cIKRWinGen::kStyleNoOutline | cIKRWinGen::kStyleNoTitleBar, true);
    Place(filled, {120, 120, 220, 200}, 0x80a080);
    // Three bands of 8 pixels each way: a checked border around a plain 8 x 8 centre. The two
    // windows below use the same image, one as nine parts and one as tiles, so the two ways of
    // drawing can be compared directly.
    cKRAutoRef<cITovBuffer> nine = Image(24, 24, [](int32_t x, int32_t y) {
        const bool border = x < 8 || x >= 16 || y < 8 || y >= 16;
        return border ? ((x + y) % 2 ? 0xff806040u : 0xff604020u) : 0xffe0d0b0u;
    });
    auto* framed = new cKRWinGen;
    framed->SetStyle(cIKRWinGen::kStyleNoTitleBar, true);
    framed->SetImageBlt(cIKRWinGen::kBltNinePart, nine);
    Place(framed, {230, 120, 330, 200});
    auto* tiled = new cKRWinGen;
    tiled->SetStyle(cIKRWinGen::kStyleNoTitleBar, true);
    tiled->SetImageBlt(cIKRWinGen::kBltTiled, nine);
    Place(tiled, {340, 120, 390, 200});
    Compare("framed", {0, 0, 400, 210});
}

// A grid with both headings numbered where they are empty, grid lines, a selected row and
// one cell that the draw hook blanks.
TEST_F(ControlPictureTest, Grid) {
    // Draw hook that lets the grid draw every cell but one. It is a local object on the stack, so
    // its reference counting is a dummy: AddRef and Release return fixed numbers and nothing
    // deletes it. The test has to detach it before it goes out of scope.
    class BlankOneCell : public cIKRWinMessageHandler {
    public:
        bool QueryInterface(uint32_t iid, void** out) override {
            if (iid != kIID && iid != cIKRUnknown::kIID) return false;
            return KRAnswerInterface<cIKRWinMessageHandler>(this, out);
        }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
        // Returning true lets the grid go on with its own drawing and false makes it leave the
        // cell out. Other messages get true, so they pass unchanged. For a draw message, param2
        // carries the address of the cell's draw info.
        bool DoMessage(cIKRWin*, cKRWinMessage* message) override {
            if (message->type != cIKRWinGrid::kDrawCell) return true;
            const auto* info = reinterpret_cast<const cKRWinGridDrawInfo*>(message->param2);
            return !(info->column == 1 && info->row == 2);
        }
        bool DoMessageParts(cIKRWin*, uint32_t, uintptr_t, uintptr_t, uintptr_t) override { return false; }
    } hook;
    constexpr uint32_t kFill = 0xd8d8e8;
    auto* grid = new cKRWinGrid;
    grid->SetStyleWord(cIKRWinGrid::kColHeading | cIKRWinGrid::kRowHeading | cIKRWinGrid::kColGrid |
                       cIKRWinGrid::kRowGrid | cIKRWinGrid::kOpaqueBackground | cIKRWinGrid::kOutline |
                       cIKRWinGrid::kGridOutline | cIKRWinGrid::kNumberedHeadings | cIKRWinGrid::kPastLastColumn |
                       cIKRWinGrid::kPastLastRow);
    Place(grid, {10, 10, 390, 150}, kFill);
    grid->SetDefaultColumnWidth(90);
    grid->SetGridLineColors(grid->MakeDeviceColor(0x80, 0x80, 0x80), grid->MakeDeviceColor(0x80, 0x80, 0x80));
    // The first index is the column and the second the row, so each line here is a column of the
    // grid read downwards. The text "blank" is at column 1, row 2, the very cell the hook
    // suppresses, so it must not appear in the picture.
    const char* texts[3][4] = {{"alpha", "beta", "gamma", "delta"},
                               {"one", "two", "blank", "four"},
                               {"left", "mid", "right", "end"}};
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 4; ++r) grid->SetCellText(c, r, texts[c][r], -1, 1, false);
    grid->SetCellAlign(2, 0, 4, 6);
    grid->SetCellAlign(1, 0, 3, 6);
    grid->SetRowHeading(3, "Last");
    grid->SetSelectionRule(1, 1);
    grid->SetSelection(0, 1);
    grid->SetDrawHook(&hook);
    Compare("grid", {0, 0, 400, 160});

    char heading[32];
    // Columns are counted from 0 and this one was given no heading, so the numbered style supplies
    // "Column #2" for the third column. Row 3 was given a text, which takes precedence over the
    // number.
    grid->GetColumnHeading(2, heading, sizeof heading);
    EXPECT_STREQ(heading, "Column #2");
    grid->GetRowHeading(3, heading, sizeof heading);
    EXPECT_STREQ(heading, "Last");
    // The blanked cell shows the window's fill; its neighbour its own white background.
    const std::vector<uint32_t> screen = ReadScreen();
    cKRRect blank, beside;
    grid->GetCellRect(1, 2, &blank);
    grid->GetCellRect(0, 2, &beside);
    // Cell rectangles are relative to the grid, which stands at (10, 10), so 10 is added to reach
    // the screen. The sample is taken 3 pixels in from the cell's corner, away from the grid
    // lines, and the mask drops the alpha byte so that it can be compared with the 24-bit fill.
    const auto at = [&](const cKRRect& r) { return screen[size_t(10 + r.top + 3) * kScreenWidth + size_t(10 + r.left + 3)] & 0xffffffu; };
    EXPECT_EQ(at(blank), kFill);
    EXPECT_EQ(at(beside), 0xffffffu);
    // The grid lives until the fixture is torn down, later than the hook, which ends with this
    // function, so the grid must let go of the pointer here.
    grid->SetDrawHook(nullptr);
}

// Controls without a pixel buffer of their own inside a window that has one, at a place of
// their own in it, as a dialog's browser holds its list and buttons: with the text drawer
// (which follows the canvas's origin) their texts stay in their rows and on their buttons.
TEST_F(ControlPictureTest, TextsOfUnbufferedControlsInABufferedWindow) {
    cKRAutoRef<cIKRFontRenderer> drawer;
    ASSERT_TRUE(KRCreateInstance(cTovTextDrawer::kCLSID, drawer.Receive()));
    // The renderer is put on the fixture's font before that font is given to the grid and the
    // button, so both draw their text through it.
    font->SetRenderer(drawer);
    // The holder is placed on the screen, the grid and the button inside the holder. None of the
    // corners is at zero, so text drawn without the holder's or the control's offset ends up in a
    // different place.
    constexpr cKRRect kHolder{20, 20, 380, 150}, kGrid{30, 40, 230, 120}, kButton{240, 40, 340, 70};
    constexpr int32_t kRow = 20;
    TestWin* holder = Add(kHolder);
    holder->color = 0xffffffffu;
    holder->SetFlag(kKRWinFlagPixelBuffer, true);
    auto* grid = new cKRWinGrid;
    Add(kGrid, holder, 0, grid);
    grid->SetListMode(1, 1, true);
    // No lines or outline: the only dark pixels are the text's.
    grid->SetStyleWord(cIKRWinGrid::kOpaqueBackground);
    grid->SetGutters(0, 0, 0, 0);
    grid->SetFillColorWord(0xffffff);
    grid->SetFont(font);
    grid->SetColumnWidth(0, 1, kGrid.right - kGrid.left);
    grid->SetCellText(0, 0, "alpha", -1, 1, false);
    grid->SetRowHeight(0, 4, kRow);
    auto* button = new cKRWinBtn;
    Add(kButton, holder, 0, button);
    button->SetFont(font);
    button->SetCaption("OK");
    // The test has a meaning only if these two draw into the holder's buffer. With buffers of
    // their own their origin would be zero, and the checks below could pass without testing the
    // offset.
    ASSERT_FALSE(grid->GetPixelBuffer());
    ASSERT_FALSE(button->GetPixelBuffer());

    const std::vector<uint32_t> screen = PaintScreen(kBackground);
    // Dark pixels (the black text) in the screen rectangle.
    const auto ink = [&](cKRRect r) {
        int32_t n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                const uint32_t p = screen[size_t(y) * kScreenWidth + size_t(x)];
                n += (p >> 16 & 0xff) < 0x60 && (p >> 8 & 0xff) < 0x60 && (p & 0xff) < 0x60;
            }
        return n;
    };
    // The grid's corner on the screen is (20 + 30, 20 + 40) = (50, 60). The first row is then {50,
    // 60, 250, 80}, and the area that must stay empty is {50, 80, 250, 150}, which goes on below
    // the grid's end at 140 down to the holder's bottom edge, to catch text that slipped out of
    // the grid.
    const int32_t gridLeft = kHolder.left + kGrid.left, gridTop = kHolder.top + kGrid.top;
    const cKRRect firstRow{gridLeft, gridTop, gridLeft + kGrid.right - kGrid.left, gridTop + kRow};
    const cKRRect laterRows{gridLeft, gridTop + kRow, firstRow.right, kHolder.bottom};
    const cKRRect onButton{kHolder.left + kButton.left, kHolder.top + kButton.top, kHolder.left + kButton.right,
                           kHolder.top + kButton.bottom};
    // Both halves are needed: ink in the first row shows that the text was drawn at all, and none
    // below it shows that it wasn't drawn too low. The button lies to the right of the empty area,
    // so its text can't disturb the second check.
    EXPECT_GT(ink(firstRow), 0);
    EXPECT_EQ(ink(laterRows), 0);
    EXPECT_GT(ink(onButton), 0);
}

// Image cells one under another each show their image: the clip of one cell's image does not
// stay to cut the next.
TEST_F(ControlPictureTest, ImageCellsInEveryRow) {
    constexpr uint32_t kMark = 0xffd02020;
    cKRAutoRef<cITovBuffer> mark = Image(10, 10, [](int32_t, int32_t) { return kMark; });
    auto* grid = new cKRWinGrid;
    Place(grid, {10, 10, 110, 90}, 0xffffff);
    grid->SetListMode(1, 1, true);
    grid->SetStyleWord(cIKRWinGrid::kOpaqueBackground);
    grid->SetGutters(0, 0, 0, 0);
    grid->SetColumnWidth(0, 1, 100);
    grid->SetRowHeight(0, 3, 20);
    for (int32_t row = 0; row < 3; ++row) grid->SetCellImage(0, row, mark.Get(), 1);
    const std::vector<uint32_t> screen = PaintScreen(kBackground);
    for (int32_t row = 0; row < 3; ++row) {
        cKRRect cell;
        ASSERT_TRUE(grid->GetCellRect(0, row, &cell));
        EXPECT_EQ(screen[size_t(10 + cell.top + 5) * kScreenWidth + size_t(10 + cell.left + 5)] | 0xff000000u, kMark)
            << "row " << row;
    }
}


// Every kind of control that draws text, placed without a pixel buffer of its own once in a
// window that has one (at a place of its own inside it) and once straight on the screen at
// the same screen position: both show the same reviewed picture, text where the control is.
enum class TextKind {
    // Each kind has a branch in PlacedTextTest::Make and an entry in kTextCases. A new kind needs
    // both: without the entry it isn't run, and without the branch Make returns null and the test
    // fails.
    kButton, kGrid, kText, kTitleBar, kMsgBox, kFolders, kPieMenu, kTicker,
    kLineInput, kTextEdit, kListBox, kSpinner, kCombo, kOptionGroup, kTreeView
};

struct TextCase {
    // Used both in the test's name and in the picture's file name, so it must be unique and made
    // of letters, digits or underscores: "button" gives placed_button.png.
    const char* name;
    TextKind kind;
    cKRRect area;  // in the holder; on the screen moved by the holder's corner
};

// Where right and bottom are 0, the control finds its own size and Make reads only left and top.
const TextCase kTextCases[] = {
    {"button", TextKind::kButton, {120, 90, 220, 120}},
    {"grid", TextKind::kGrid, {120, 90, 320, 170}},
    {"text", TextKind::kText, {120, 90, 280, 114}},
    {"titlebar", TextKind::kTitleBar, {120, 90, 320, 170}},
    {"msgbox", TextKind::kMsgBox, {120, 90, 0, 0}},  // the box sizes itself; moved to that corner
    {"folders", TextKind::kFolders, {120, 90, 320, 100}},
    {"piemenu", TextKind::kPieMenu, {220, 170, 0, 0}},  // the centre it opens at
    {"ticker", TextKind::kTicker, {120, 90, 240, 100}},
    {"lineinput", TextKind::kLineInput, {120, 90, 260, 114}},
    {"textedit", TextKind::kTextEdit, {120, 90, 300, 150}},
    {"listbox", TextKind::kListBox, {120, 90, 260, 170}},
    {"spinner", TextKind::kSpinner, {120, 90, 220, 114}},
    {"combo", TextKind::kCombo, {120, 90, 260, 112}},
    {"optiongroup", TextKind::kOptionGroup, {120, 90, 320, 160}},
    {"treeview", TextKind::kTreeView, {120, 90, 300, 170}},
};

// Found by GoogleTest when it prints a parameter, so a failing case is reported by its name and
// not as a dump of the structure's bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

// Runs each case twice, with the flag telling whether the parent is a buffered holder window or
// the root. Both runs compare with one and the same picture, which is how they prove that a text
// lands in the same place either way. When references are written, both write to that one file and
// the later run's picture stays, so a difference between them appears in the next normal run.
class PlacedTextTest : public ControlPictureTest,
                       public ::testing::WithParamInterface<std::tuple<TextCase, bool>> {
protected:
    static constexpr cKRRect kHolder{300, 40, 760, 380};

    // The control of the case on the parent at the area (parent coordinates).
    cIKRWin* Make(const TextCase& c, cIKRWin* parent, cKRRect area) {
        // Most branches go through Put. Those that get their object by class id add its window to
        // the parent themselves and return null if creation failed, since the EXPECT before it
        // doesn't leave the function. The caller receives a plain pointer and relies on the parent
        // for the window's lifetime.
        switch (c.kind) {
            case TextKind::kButton: {
                auto* button = Put(new cKRWinBtn, parent, area);
                button->SetFont(font);
                button->SetCaption("OK");
                return button;
            }
            case TextKind::kGrid: {
                auto* grid = Put(new cKRWinGrid, parent, area, 0xffffff);
                grid->SetStyleWord(cIKRWinGrid::kColHeading | cIKRWinGrid::kOpaqueBackground | cIKRWinGrid::kOutline);
                grid->SetFont(font);
                grid->SetDefaultColumnWidth(90);
                grid->SetColumnHeading(0, "Name");
                // The two texts lie on a diagonal, at column 0, row 0 and column 1, row 1, so a
                // mistake in either the horizontal or the vertical cell offset changes the
                // picture.
                grid->SetCellText(0, 0, "alpha", -1, 1, false);
                grid->SetCellText(1, 1, "beta", -1, 1, false);
                return grid;
            }
            case TextKind::kText: {
                auto* text = Put(new cKRWinText, parent, area, 0xffffff);
                text->SetCaption("Static text");
                return text;
            }
            case TextKind::kTitleBar: {
                controls->SetColor(cKRWinGen::kBarFillColorID, 0xa0, 0xc0, 0xf0);
                auto* framed = Put(new cKRWinGen, parent, area);
                framed->SetCaption("Dialog");
                return framed;
            }
            case TextKind::kMsgBox: {
                cKRAutoRef<cIKRWinMsgBox> box;
                EXPECT_TRUE(KRCreateInstance(cIKRWinMsgBox::kCLSID, box.Receive()));
                if (!box) return nullptr;
                EXPECT_TRUE(box->Setup("Saved.", "Title", cIKRWinMsgBox::kStyleOK));
                cIKRWin* window = box->GetWin();
                EXPECT_TRUE(parent->AddChild(window));
                // Added, it centres itself on the root: inside the holder it is put in its place.
                window->SetArea(area.left, area.top, area.left + window->GetWidth(), area.top + window->GetHeight());
                return window;
            }
            case TextKind::kFolders: {
                cKRAutoRef<cIKRWinFolders> made;
                EXPECT_TRUE(KRCreateInstance(cIKRWinFolders::kCLSID, made.Receive()));
                if (!made) return nullptr;
                auto* folders = static_cast<cKRWinFolders*>(made.Get());
                // The image is 96 x 24 with a different colour in each half of 48 columns, so the
                // picture shows which part of it a tab was drawn from.
                folders->SetTabImage(Image(96, 24, [](int32_t x, int32_t) { return x < 48 ? 0xffa0b0e0u : 0xfff0e0a0u; }));
                folders->SetFont(font);
                folders->SetArea(area.left, area.top, area.right, area.bottom);
                folders->AddFolder("One", 1);
                folders->AddFolder("Two", 2);
                EXPECT_TRUE(parent->AddChild(folders));
                return folders;
            }
            case TextKind::kPieMenu: {
                cKRAutoRef<cIKRWinPieMenu> menu;
                EXPECT_TRUE(KRCreateInstance(cIKRWinPieMenu::kCLSID, menu.Receive()));
                if (!menu) return nullptr;
                for (const char* item : {"North", "East", "South", "West"}) menu->AddItem(item, nullptr);
                EXPECT_TRUE(parent->AddChild(menu->GetWindow()));
                // Opened after its window has been added, as the point is in the parent's
                // coordinates. It is the centre of the menu, not its corner, which is why the case
                // uses (220, 170) and leaves room on all sides.
                menu->Open(area.left, area.top, false, 1);
                return menu->GetWindow();
            }
            case TextKind::kTicker: {
                auto* ticker = new cKRWinTextTicker;
                ticker->SetTickerFont(font);
                ticker->SetSpeed(4);
                ticker->SetClockReading([] { return 0u; });  // painting steps no further
                Put(ticker, parent, area);
                // The colours are packed by the strip itself, so they suit the pixel format it is
                // drawn in. The strip is fetched after Put has added and initialised the ticker.
                cITovBuffer* strip = ticker->GetStrip();
                ticker->AddMessage("News", strip->PackRGB(0, 0, 0), strip->PackRGB(255, 255, 255), 0, nullptr);
                // The message is moved by exactly these 24 steps. As the clock reading stays at 0,
                // the position doesn't depend on how long the test takes, and both placements show
                // the same moment.
                for (int step = 0; step < 24; ++step) ticker->Step();
                return ticker;
            }
            case TextKind::kLineInput: {
                auto* input = Put(new cKRWinLineInput(false), parent, area, 0xffffff);
                input->SetFont(font);
                input->SetText("Line input");
                return input;
            }
            case TextKind::kTextEdit: {
                auto* edit = Put(new cKRWinTextEdit, parent, area, 0xffffff);
                edit->SetFont(font);
                const std::string text = "Text edit\nsecond line";
                // The length is passed separately and doesn't count a terminating zero. The line
                // break makes a second line, so the picture covers the line spacing as well as the
                // starting point.
                edit->SetTextData(text.data(), uint32_t(text.size()), false);
                return edit;
            }
            case TextKind::kListBox: {
                auto* list = Put(new cKRWinListBox, parent, area, 0xffffff);
                list->SetFont(font);
                for (const char* item : {"First", "Second", "Third"}) list->InsertItem(item, cIKRWinListBox::kAtEnd, 0);
                return list;
            }
            case TextKind::kSpinner: {
                auto* spinner = new cKRWinSpinner;
                spinner->SetDigitsPlacement(1);
                Put(spinner, parent, area, 0xffffff);
                spinner->SetFont(font);
                // The range is set before the value, so that 42 is inside it when it arrives.
                spinner->SetMinMax(0, 100);
                spinner->SetValue(42);
                return spinner;
            }
            case TextKind::kCombo: {
                auto* combo = Put(new cKRWinCombo(false), parent, area, 0xffffff);
                combo->SetFont(font);
                for (const char* item : {"Choice", "Other"}) combo->InsertItem(item, cIKRWinCombo::kAtEnd, 0);
                // Selects the first item, so that "Choice" is there to be drawn in the combo's own
                // area without opening the list.
                combo->SetSelection(0, false);
                return combo;
            }
            case TextKind::kOptionGroup: {
                auto* group = new cKRWinOptGrp;
                group->SetCaption("Choose");
                group->SetStyleBits(kKROptGrpCaption | kKROptGrpItemCaption, true);
                Put(group, parent, area);
                for (uint32_t id : {1u, 2u}) {
                    EXPECT_TRUE(group->AddOption(id, id == 1 ? "Yes" : "No", 0, nullptr, nullptr));
                    group->SetOptionSize(id, 60, 20);
                }
                group->SetArea(area.left, area.top, area.right, area.bottom);  // laid out with its options
                return group;
            }
            case TextKind::kTreeView: {
                cKRAutoRef<cIKRWinTreeView> tree;
                EXPECT_TRUE(KRCreateInstance(cIKRWinTreeView::kCLSID, tree.Receive()));
                if (!tree) return nullptr;
                tree->GetWin()->SetAreaRect(&area);
                EXPECT_TRUE(parent->AddChild(tree->GetWin()));
                // The returned number identifies the new node and serves as the parent of the next
                // one. The parent is expanded after its child exists, so the second, indented text
                // is part of the picture too.
                const int32_t top = tree->AddNode(0, kKRTreeLast, "Downloads", -1, -1, -1, -1);
                tree->AddNode(uint32_t(top), kKRTreeLast, "Sofa", -1, -1, -1, -1);
                tree->SetExpanded(uint32_t(top), true);
                return tree->GetWin();
            }
        }
        // Reached only for a kind without a branch above; the test turns the null into a failure.
        return nullptr;
    }

    // The counterpart of Place for a chosen parent: the area is in that parent's coordinates, and
    // the control is also given the receiver for its notifications. Init comes last, when the
    // control already has its parent, area and fill. Settings a control needs before that are made
    // by the caller first, as for the spinner's digits.
    template <class W>
    W* Put(W* control, cIKRWin* parent, cKRRect area, uint32_t fill = 0xc0c0c0) {
        control->SetFillColorWord(fill);
        control->SetNotifyTarget(receiver);
        Add(area, parent, 0, control);
        EXPECT_TRUE(control->Init());
        return control;
    }
};

TEST_P(PlacedTextTest, TextLandsOnTheControl) {
    const auto& [c, buffered] = GetParam();
    cIKRWin* parent = root;
    cKRRect area = c.area;
    if (buffered) {
        TestWin* holder = Add(kHolder);
        // The holder's own surface must look like the bare screen; otherwise pixels the control
        // doesn't cover would differ between the two runs.
        holder->color = kBackground;
        holder->SetFlag(kKRWinFlagPixelBuffer, true);
        parent = holder;
    } else {
        // Moves the area by the holder's corner, so both runs put the control at the same screen
        // position. The button's {120, 90, 220, 120} becomes {420, 130, 520, 160}, which is where
        // it also lands inside a holder at (300, 40).
        area = {area.left + kHolder.left, area.top + kHolder.top, area.right + kHolder.left, area.bottom + kHolder.top};
    }
    cIKRWin* control = Make(c, parent, area);
    ASSERT_NE(control, nullptr);
    // A message box always draws into a buffer of its own; its buttons have none.
    if (c.kind != TextKind::kMsgBox) {
        ASSERT_FALSE(control->GetPixelBuffer());
    }
    // The region is asked from the control and not taken from the case, because the message box
    // and the pie menu determine their own size.
    cKRRect region;
    control->GetAbsoluteArea(&region);
    Compare(std::string("placed_") + c.name, region);
}

// Every case is combined with both values of the flag, 15 * 2 = 30 tests, with names such as
// button_InABufferedWindow and button_OnTheScreen. The suffix keeps the names distinct, which
// GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Controls, PlacedTextTest, ::testing::Combine(::testing::ValuesIn(kTextCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<PlacedTextTest::ParamType>& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "_InABufferedWindow" : "_OnTheScreen");
                         });

}  // namespace
