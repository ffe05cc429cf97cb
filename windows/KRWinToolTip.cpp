/*
 * Shows a small text tip next to an anchor rectangle. Setup supplies the font and margins;
 * SetContent then cuts the text to the maximum width with that font and stores it as the caption,
 * together with the anchor, the placement and the colours. The show message lays the tip out: it
 * measures the caption, paints the whole tip into an off-screen buffer, places the window by the
 * anchor and keeps it within the root. DrawContent only copies that buffer, so a change to the
 * look needs a new layout.
 */
#include "windows/KRWinToolTip.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBufferFormat.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRTextEncoding.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kFillLock = kTovLockWrite | 0x1;
constexpr uint32_t kFrameLock = kTovLockWrite | 0x4;
constexpr const char* kDefaultEllipsis = "...";
// Tips keep this far from the root's edges.
constexpr int32_t kEdgeGap = 2;

// UTF-8 text as the font takes it: the bytes themselves for a UTF-8 font, converted for
// any other encoding (UTF-16 units or a code page).
class FontText {
public:
    FontText(cIKRFont* font, const char* text, size_t length) {
        int32_t encoding = kKRFontEncodingUTF8;
        font->GetTextEncoding(&encoding);
        if (encoding == kKRFontEncodingUTF8 || encoding == kKRFontEncodingUTF8Alias) {
            mBytes.assign(text, text + length);
            mUnits = uint32_t(length);
            return;
        }
        // No encoding takes more units than UTF-8 has bytes.
        const size_t unitSize = encoding == kKRFontEncodingUTF16 ? 2 : 1;
        mBytes.resize(length * unitSize + unitSize);
        uint32_t capacity = uint32_t(length);
        KRConvertText(text, uint32_t(length), kKRFontEncodingUTF8, mBytes.data(), capacity, encoding);
        mUnits = capacity;
    }
    const void* Data() const { return mBytes.data(); }
    uint32_t Units() const { return mUnits; }

private:
    std::vector<char> mBytes;
    uint32_t mUnits = 0;
};

int32_t Measure(cIKRFont* font, const std::string& text) {
    const FontText run(font, text.data(), text.size());
    return font->MeasureText(run.Data(), run.Units());
}

// Bytes of the UTF-8 line that the font says fit the width.
size_t FitBytes(cIKRFont* font, const std::string& line, int32_t width) {
    int32_t encoding = kKRFontEncodingUTF8;
    font->GetTextEncoding(&encoding);
    const FontText run(font, line.data(), line.size());
    const uint32_t units = font->FitChars(run.Data(), run.Units(), width, nullptr);
    // The font counts units of its own encoding, so its answer goes through characters back to
    // UTF-8 bytes, which keeps the cut between characters. For "éab" in a UTF-16 font, 3 fitting
    // units are 3 characters, which are 4 bytes.
    const uint32_t characters = KRCountCharacters(run.Data(), std::min(units, run.Units()), encoding);
    return std::min<size_t>(KRCharsToBytes(line.data(), characters, kKRFontEncodingUTF8), line.size());
}

std::string Ellipsis() {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cIKRString* shared = controls ? controls->GetString(cIKRWinCtrlMgr::kEllipsisStringID) : nullptr;
    return shared ? std::string(shared->CStr(), shared->Length()) : std::string(kDefaultEllipsis);
}

std::string CutLine(cIKRFont* font, const std::string& line, int32_t width, const std::string& ellipsis) {
    if (Measure(font, line) <= width) return line;
    // The first cut ignores the ellipsis; the loop then takes characters off the end until both
    // fit. At 7 pixels a character and a width of 70, a 12-character line starts at 10 characters
    // and ends at 7 plus three dots.
    size_t cut = FitBytes(font, line, width);
    while (cut > 0 && Measure(font, line.substr(0, cut) + ellipsis) > width)
        cut -= std::max<uint32_t>(1, KRPrevCharByteLength(line.data() + cut, uint32_t(cut), kKRFontEncodingUTF8));
    std::string result = line.substr(0, cut) + ellipsis;
    // Not even the ellipsis fits: the line stays empty rather than wider than the tip.
    return Measure(font, result) <= width ? result : std::string();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // The rest after the last break is a line too, even when empty: empty text gives one line, and
    // text ending in a break gives an empty last one.
    lines.push_back(text.substr(start));
    return lines;
}

// A 0x00RRGGBB colour as a pixel of the buffer.
uint32_t Pixel(cITovBuffer* buffer, uint32_t rgb) {
    return buffer->PackRGB(rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff);
}

}  // namespace

void KRToolTipPosition(uint32_t options, const cKRRect& anchor, int32_t width, int32_t height, int32_t* x,
                       int32_t* y) {
    if ((options & 0xffff0000u) == 0) options |= kKRToolTipBelowCentre;
    // For a tip of 60 by 20 at an anchor from (100,50) to (140,70), left is 38, right 142, above
    // 28, below 72 and centreX 90.
    const int32_t left = anchor.left - width - kEdgeGap, right = anchor.right + kEdgeGap;
    const int32_t above = anchor.top - height - kEdgeGap, below = anchor.bottom + kEdgeGap;
    const int32_t centreX = anchor.left + (anchor.right - anchor.left - width) / 2;
    const int32_t centreY = anchor.top + (anchor.bottom - anchor.top - height) / 2;
    const int32_t alignRight = anchor.right - width, alignBottom = anchor.bottom - height;
    struct Row {
        uint32_t bit;
        int32_t x, y;
    };
    const Row rows[] = {
        {kKRToolTipAtAnchor, anchor.left, anchor.top}, {kKRToolTipLeftTop, left, anchor.top},
        {kKRToolTipLeftCentre, left, centreY},         {kKRToolTipLeftBottom, left, alignBottom},
        {kKRToolTipRightTop, right, anchor.top},       {kKRToolTipRightCentre, right, centreY},
        {kKRToolTipRightBottom, right, alignBottom},   {kKRToolTipAboveLeft, anchor.left, above},
        {kKRToolTipAboveCentre, centreX, above},       {kKRToolTipAboveRight, alignRight, above},
    };
    // The first row whose bit is set wins, so the table order is the priority when several are
    // given.
    for (const Row& row : rows)
        if (options & row.bit) {
            *x = row.x, *y = row.y;
            return;
        }
    *y = below;
    // What is left goes below the anchor: left beats the others, and centre beats right. Upper
    // bits that match nothing end up centred too.
    if (options & kKRToolTipBelowLeft)
        *x = anchor.left;
    else if ((options & kKRToolTipBelowRight) && !(options & kKRToolTipBelowCentre))
        *x = alignRight;
    else
        *x = centreX;
}

cKRWinToolTip::~cKRWinToolTip() {
    ReleaseResources();
}

void cKRWinToolTip::ReleaseResources() {
    // The pointers are cleared as they are released, so Shutdown and the destructor may both come
    // here.
    if (mBuffer) std::exchange(mBuffer, nullptr)->Release();
    if (mFont) std::exchange(mFont, nullptr)->Release();
}

bool cKRWinToolTip::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinToolTip::kIID) return KRAnswerInterface<cIKRWinToolTip>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

bool cKRWinToolTip::Init() {
    SetFlag(kKRWinFlagDelayedPlot, true);
    if (!cKRWin::Init()) return false;
    if (!mBuffer) {
        nKRGraphic4::cIApp* app = KRGetGraphicsSystem();
        // An image that can't be set up is let go. Init still succeeds without a buffer, but
        // Layout then refuses and the show message does nothing.
        if (app && app->CreateImage(&mBuffer) && !mBuffer->Init(kBufferWidth, kBufferHeight, kTovFormatAuto, 32))
            std::exchange(mBuffer, nullptr)->Release();
    }
    Hide();
    return true;
}

bool cKRWinToolTip::Shutdown() {
    ReleaseResources();
    return cKRWin::Shutdown();
}

bool cKRWinToolTip::Setup(cIKRFont* font, uint8_t horizontalMargin, uint8_t verticalMargin) {
    const bool changed = font != mFont || horizontalMargin != mHorizontalMargin || verticalMargin != mVerticalMargin;
    // The new font is taken before the old one is released; otherwise setting the same font again
    // could destroy it on the way.
    if (font) font->AddRef();
    if (mFont) mFont->Release();
    mFont = font;
    mHorizontalMargin = horizontalMargin;
    mVerticalMargin = verticalMargin;
    if (changed && TestFlag(kKRWinFlagInitialized)) Layout();
    return true;
}

std::string cKRWinToolTip::CutToWidth(cIKRFont* font, const std::string& text, int32_t width) {
    if (!font) return text;
    const std::string ellipsis = Ellipsis();
    std::string result;
    bool first = true;
    for (const std::string& line : SplitLines(text)) {
        if (!first) result += '\n';
        first = false;
        result += CutLine(font, line, width, ellipsis);
    }
    return result;
}

bool cKRWinToolTip::SetContent(const sKRWinToolTipRequest& request) {
    // The cut uses the font set by now; without one the text is kept whole. Nothing is drawn until
    // the next layout.
    SetCaption(request.text ? CutToWidth(mFont, request.text, kMaxTextWidth).c_str() : "");
    mAnchor = request.anchor;
    mPlacement = request.options;
    if (mBuffer) {
        mTextColor = request.textColor;
        mBackgroundColor = request.backgroundColor;
        mFrameColor = request.frameColor;
    }
    return true;
}

bool cKRWinToolTip::Layout() {
    const std::string caption = GetCaption() ? GetCaption() : "";
    // With no text, no font or no buffer there is no tip to make, and ShowOnTop stops at the
    // false.
    if (caption.empty() || !mFont || !mBuffer) return false;
    int32_t width = 0, height = 0;
    for (const std::string& line : SplitLines(caption)) {
        width = std::max(width, Measure(mFont, line));
        height += mFont->GetLineHeight();
    }
    // The margin counts on both sides: a widest line of 120 with a margin of 4 gives 128. The cap
    // keeps the painting inside the buffer.
    width = std::min(width + 2 * mHorizontalMargin, mBuffer->GetWidth());
    height = std::min(height + 2 * mVerticalMargin, mBuffer->GetHeight());
    if (!DrawTip(width, height)) return false;

    int32_t x = 0, y = 0;
    KRToolTipPosition(mPlacement, mAnchor, width, height, &x, &y);
    cIKRWin* root = GetWinMgr() ? GetWinMgr()->GetRootWindow() : nullptr;
    if (root) {
        // The far limit is applied last: in a root 800 wide, a tip of 60 wanted at 770 moves to
        // 738. A tip too large for the root keeps to the right and bottom edges and passes the
        // left or top one.
        x = std::min(std::max(x, kEdgeGap), root->GetWidth() - kEdgeGap - width);
        y = std::min(std::max(y, kEdgeGap), root->GetHeight() - kEdgeGap - height);
    }
    SetArea(x, y, x + width, y + height);
    Invalidate();
    return true;
}

bool cKRWinToolTip::DrawTip(int32_t width, int32_t height) {
    mDrawn = {0, 0, width, height};
    if (!mBuffer->Lock(kFillLock)) return false;
    mBuffer->Clear(Pixel(mBuffer, mBackgroundColor), &mDrawn);
    // The font draws into the buffer itself, so the fill lock is given up first; the frame gets a
    // second lock afterwards and covers any text that reaches the border.
    mBuffer->Unlock(kFillLock);

    const std::string caption = GetCaption();
    const FontText text(mFont, caption.data(), caption.size());
    const cKRRect inside{mHorizontalMargin, mVerticalMargin, width - mHorizontalMargin, height - mVerticalMargin};
    mFont->DrawTextInRect(mBuffer, inside, text.Data(), text.Units(), 0, Pixel(mBuffer, mTextColor), 0, &mDrawn,
                          nullptr);

    if (!mBuffer->Lock(kFrameLock)) return false;
    const uint32_t frame = Pixel(mBuffer, mFrameColor);
    const cKRRect edges[] = {{0, 0, width, 1}, {0, height - 1, width, height}, {0, 0, 1, height},
                             {width - 1, 0, width, height}};
    for (const cKRRect& edge : edges) mBuffer->Clear(frame, &edge);
    mBuffer->Unlock(kFrameLock);
    return true;
}

bool cKRWinToolTip::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas || !mBuffer || mDrawn.IsEmpty()) return true;
    canvas->StretchBlit(mBuffer, &mDrawn, LocalRect());
    return true;
}

void cKRWinToolTip::ShowOnTop() {
    if (!Layout()) return;
    // Only sortable windows may be raised; the tip stays put otherwise.
    SetFlag(kKRWinFlagSortable, true);
    BringToTop();
    SetFlag(kKRWinFlagSortable, false);
    Show();
}

void cKRWinToolTip::SetColor(uint32_t* slot, uint32_t rgb) {
    *slot = rgb & 0xffffff;
    // The colours are painted into the buffer, so a new one takes a full layout to appear; a
    // hidden tip stays hidden.
    if (mFont) Layout();
}

// The show and colour messages count as handled even when there was nothing to lay out; other
// types go on to the base window.
bool cKRWinToolTip::DispatchMessage(cKRWinMessage* message) {
    switch (message->type) {
        case kMessageShow: ShowOnTop(); return true;
        case kMessageHide: Hide(); return true;
        case kMessageSetTextColor: SetColor(&mTextColor, uint32_t(message->param1)); return true;
        case kMessageSetBackgroundColor: SetColor(&mBackgroundColor, uint32_t(message->param1)); return true;
        case kMessageSetFrameColor: SetColor(&mFrameColor, uint32_t(message->param1)); return true;
        default: return cKRWin::DispatchMessage(message);
    }
}
