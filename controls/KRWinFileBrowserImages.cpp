/*
 * Fills the browser's icon slots and its button and arrow images, each taken from the control
 * manager when it has one and painted here otherwise. MakeIcons decides icon by icon, while
 * MakeButtonImages decides strip by strip. Drawing starts from a buffer cleared to the colour key,
 * so whatever a picture leaves unpainted stays transparent. The painter moves its origin, which
 * lets one picture routine serve every state of a strip. The icon order here must match the
 * indices by which the listing and the drive list pick from mIcons.
 */
#include "controls/KRWinFileBrowser.h"

#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferFormat.h"
#include "framework/com/KRCOM.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>

// The browser's pictures: the seven entry and drive icons and the button strips, taken from
// the control manager's shared images or drawn here as simple line art on a magenta key.
namespace {

constexpr uint32_t kMagenta = 0xff00ff;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xffffff;
constexpr uint32_t kYellow = 0xfff890;  // (255, 248, 144)
constexpr uint32_t kGreen = 0x20c020;
constexpr uint32_t kDarkGrey = 0x646464;  // (100, 100, 100)
constexpr uint32_t kGrey = 0xa0a0a0;
constexpr uint32_t kPaleOutline = 0x7d7d7d;  // 125
constexpr uint32_t kPaleFill = 0xaaaaaa;     // 170
constexpr int32_t kStripStates = 4;
constexpr int32_t kButtonStateWidth = 21;
constexpr int32_t kButtonHeight = 22;
constexpr int32_t kArrowStateWidth = 16;
constexpr int32_t kArrowHeight = 15;

// Tries the registered class first and constructs the buffer directly when that fails. An empty
// reference comes back when Init fails, so callers test the result before drawing.
cKRAutoRef<cITovBuffer> NewBuffer(int32_t width, int32_t height) {
    cKRAutoRef<cITovBuffer> buffer;
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()) || !buffer) buffer = new cTovBuffer;
    if (!buffer->Init(width, height, kTovFormatA8R8G8B8, 32)) return {};
    return buffer;
}

// A small painter over one buffer in 0x00RRGGBB colours.
class cPainter {
public:
    cPainter(cITovBuffer* buffer, int32_t x0, int32_t y0) : mBuffer(buffer), mX0(x0), mY0(y0) {}
    void Fill(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t rgb) {
        // Rectangles are used as half-open, relative to the painter's origin: a line one pixel
        // high runs from t to t + 1.
        mBuffer->FillRectXY(Pack(rgb), mX0 + l, mY0 + t, mX0 + r, mY0 + b, nullptr);
    }
    void Box(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t outline, uint32_t fill) {
        // The whole rectangle takes the outline colour, then the inside is painted over one pixel
        // in from each edge. Box(1, 3, 8, 6) therefore keeps a single inner row, y = 4.
        Fill(l, t, r, b, outline);
        Fill(l + 1, t + 1, r - 1, b - 1, fill);
    }
    void Pixel(int32_t x, int32_t y, uint32_t rgb) { mBuffer->SetPixel(mX0 + x, mY0 + y, Pack(rgb)); }
    uint32_t Pack(uint32_t rgb) { return mBuffer->PackRGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

private:
    cITovBuffer* mBuffer;
    int32_t mX0, mY0;
};

void KeyMagenta(cITovBuffer* buffer) {
    cPainter painter(buffer, 0, 0);
    // Clear colour and key go through the same Pack call, so they match exactly in the buffer's
    // own format.
    buffer->Clear(painter.Pack(kMagenta), nullptr);
    buffer->SetColorKey(painter.Pack(kMagenta));
}

void DrawFolder(cPainter& p, uint32_t outline, uint32_t fill) {
    p.Box(1, 3, 8, 6, outline, fill);
    // The body comes second and shares row 5 with the tab, whose lower edge merges into the body's
    // top outline.
    p.Box(1, 5, 16, 15, outline, fill);
}

void DrawDrive(cPainter& p) {
    p.Box(1, 6, 17, 14, kBlack, kGrey);
    p.Fill(2, 7, 16, 8, kWhite);
}

// Indices as the rest of the browser uses them: 0 back directory, 1 folder, 2 file, 3 fixed or
// unknown drive, 4 remote, 5 CD-ROM, 6 removable, which falls to the default case.
void DrawIcon(cITovBuffer* buffer, uint32_t index) {
    KeyMagenta(buffer);
    cPainter p(buffer, 0, 0);
    switch (index) {
    case 0:  // back directory: a folder with an arrow
        DrawFolder(p, kBlack, kYellow);
        p.Fill(8, 7, 10, 13, kBlack);
        // The arrow head widens downwards: x 8 to 10 at y = 7, 7 to 11 at y = 8, 6 to 12 at y = 9.
        for (int32_t i = 0; i < 3; ++i) p.Fill(7 - i + 1, 8 + i - 1, 11 + i - 1, 9 + i - 1, kBlack);
        break;
    case 1: DrawFolder(p, kBlack, kYellow); break;
    case 2:  // a page with a folded corner
        p.Box(3, 1, 14, 16, kBlack, kWhite);
        // Painting the key colour over the corner makes it transparent again; the two black lines
        // that follow draw the fold, so they must come after it.
        p.Fill(10, 1, 14, 5, kMagenta);
        p.Fill(10, 1, 11, 5, kBlack);
        p.Fill(10, 4, 14, 5, kBlack);
        for (int32_t y = 7; y < 14; y += 2) p.Fill(5, y, 12, y + 1, kGrey);
        break;
    case 3:  // a drive box with green lights
        DrawDrive(p);
        p.Fill(13, 11, 15, 12, kGreen);
        p.Fill(10, 11, 12, 12, kGreen);
        break;
    case 4:  // the drive box with a network connector
        DrawDrive(p);
        p.Fill(8, 14, 10, 17, kBlack);
        p.Fill(4, 16, 14, 17, kBlack);
        break;
    case 5:  // a drive box with a disc
        DrawDrive(p);
        p.Box(5, 1, 13, 9, kBlack, kWhite);
        p.Fill(8, 4, 10, 6, kGrey);
        break;
    default:  // a drive box with a slot
        DrawDrive(p);
        p.Fill(4, 10, 14, 12, kBlack);
        break;
    }
}

// Four states side by side: state 0 pale, states 1 to 3 in black and yellow, state 3 framed.
template <class Picture>
cKRAutoRef<cITovBuffer> DrawButtonStrip(Picture picture) {
    cKRAutoRef<cITovBuffer> strip = NewBuffer(kButtonStateWidth * kStripStates, kButtonHeight);
    if (!strip) return {};
    KeyMagenta(strip.Get());
    for (int32_t state = 0; state < kStripStates; ++state) {
        cPainter p(strip.Get(), state * kButtonStateWidth, 0);
        const bool pale = state == 0;
        picture(p, pale ? kPaleOutline : kBlack, pale ? kPaleFill : kYellow);
        if (state == 3) {
            // White goes on the top and left edges first; the grey right and bottom edges come
            // later and so own the two corners they share with it.
            p.Fill(0, 0, kButtonStateWidth, 1, kWhite);
            p.Fill(0, 0, 1, kButtonHeight, kWhite);
            p.Fill(0, kButtonHeight - 1, kButtonStateWidth, kButtonHeight, kDarkGrey);
            p.Fill(kButtonStateWidth - 1, 0, kButtonStateWidth, kButtonHeight, kDarkGrey);
        }
    }
    return strip;
}

void UpPicture(cPainter& p, uint32_t outline, uint32_t fill) {
    p.Box(3, 6, 10, 9, outline, fill);
    p.Box(3, 8, 18, 18, outline, fill);
    p.Fill(10, 10, 12, 16, outline);
    for (int32_t i = 0; i < 3; ++i) p.Fill(10 - i, 11 + i, 12 + i, 12 + i, outline);
}

void NewFolderPicture(cPainter& p, uint32_t outline, uint32_t fill) {
    p.Box(2, 7, 9, 10, outline, fill);
    p.Box(2, 9, 17, 19, outline, fill);
    // The spark.
    p.Fill(16, 2, 17, 7, outline);
    p.Fill(14, 4, 19, 5, outline);
}

cKRAutoRef<cITovBuffer> DrawArrowStrip() {
    cKRAutoRef<cITovBuffer> strip = NewBuffer(kArrowStateWidth * kStripStates, kArrowHeight);
    if (!strip) return {};
    KeyMagenta(strip.Get());
    static constexpr int32_t kRowWidths[] = {8, 6, 4, 2};
    for (int32_t state = 0; state < kStripStates; ++state) {
        cPainter p(strip.Get(), state * kArrowStateWidth, 0);
        for (int32_t row = 0; row < 4; ++row) {
            // Centres each row in the 16-pixel cell: widths 8, 6, 4 and 2 give insets 4, 5, 6 and
            // 7, a triangle pointing down. All four states look the same.
            const int32_t inset = 4 + (8 - kRowWidths[row]) / 2;
            p.Fill(inset, 5 + row, inset + kRowWidths[row], 6 + row, kBlack);
        }
    }
    return strip;
}

cITovBuffer* SharedImage(uint32_t id) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    return controls ? controls->GetImage(id) : nullptr;
}

}  // namespace

void cKRWinFileBrowser::MakeIcons() {
    cITovBuffer* strip = SharedImage(kIconImageID);
    for (uint32_t i = 0; i < kIconCount; ++i) {
        cKRAutoRef<cITovBuffer> icon = NewBuffer(kIconWidth, kIconHeight);
        if (!icon) continue;
        // The strip is checked for each icon in turn, so one wide enough for three icons supplies
        // those three and the remaining ones are drawn.
        if (strip && strip->GetWidth() >= int32_t(i + 1) * kIconWidth && strip->GetHeight() >= kIconHeight) {
            const cKRRect source{int32_t(i) * kIconWidth, 0, int32_t(i + 1) * kIconWidth, kIconHeight};
            const cKRRect origin{0, 0, 0, 0};
            icon->Blit(strip, &source, &origin, nullptr);
            icon->SetColorKey(icon->PackRGB(255, 0, 255));
        } else {
            DrawIcon(icon.Get(), i);
        }
        mIcons[i] = icon.Get();
    }
}

void cKRWinFileBrowser::MakeButtonImages() {
    cITovBuffer* up = SharedImage(kUpImageID);
    // A drawn strip is held by a temporary that dies at the end of this statement, so
    // SetButtonImage has to take its own reference to keep it.
    SetButtonImage(2, up ? cKRAutoRef<cITovBuffer>(up).Get() : DrawButtonStrip(UpPicture).Get());
    cITovBuffer* newFolder = SharedImage(kNewFolderImageID);
    SetButtonImage(3, newFolder ? newFolder : DrawButtonStrip(NewFolderPicture).Get());
    cITovBuffer* arrow = SharedImage(kArrowImageID);
    mArrowImage = arrow ? cKRAutoRef<cITovBuffer>(arrow) : DrawArrowStrip();
}
