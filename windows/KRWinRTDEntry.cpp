/*
 * Draws the lines of an on-screen debug display: text entries paint their live text straight onto
 * the target, while graph entries paint bars into a buffer of their own and copy that over. Both
 * work from one process-wide settings block, which the first text entry to start fills from its
 * window and font; a graph made earlier works with the defaults. Nothing is painted until the
 * block's display flag is set. A graph's picture is repainted when its entry reports a change, but
 * copied on every draw.
 */
#include "windows/KRWinRTDEntry.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kOpaqueBlack = 0xff000000u;
constexpr uint32_t kTextCaptionId = 0x4aab911c;
constexpr uint32_t kFillLock = kTovLockWrite | 0x1;

struct sRGB {
    uint8_t red, green, blue;
};
constexpr sRGB kTextColor = {8, 220, 154};
// The series colours in value order; later values start over from the first.
constexpr sRGB kSeries[sKRWinRTDShared::kSeriesColors] = {
    {77, 164, 23}, {226, 218, 52}, {198, 32, 28}, {0, 0, 127},   {63, 0, 127},   {0, 63, 127},
    {127, 0, 63},  {127, 63, 0},   {0, 63, 127},  {0, 127, 63},  {255, 0, 255},  {255, 255, 0},
    {0, 255, 255}, {0, 255, 255},  {0, 255, 255}, {0, 255, 255},
};

}  // namespace

sKRWinRTDShared& KRWinRTDShared() {
    static sKRWinRTDShared shared;
    return shared;
}

cKRWinRTDEntry::cKRWinRTDEntry(cKRWinDebugDisplayEntry* entry, int32_t widthLimit, const char* fontName)
    : mEntry(entry), mWidthLimit(std::max(1, widthLimit)), mFontName(fontName ? fontName : "") {}

cKRWinRTDEntry::~cKRWinRTDEntry() {
    // Shutdown leaves mFont null, so running it here after an earlier call releases no font twice.
    cKRWinRTDEntry::Shutdown();
}

bool cKRWinRTDEntry::OpenFont() {
    if (mFont) return true;
    cIKRFontSystem* fonts = KRGetFontSystem();
    // The face list stays as given; when none of its faces is registered the font system
    // answers its best match, so the entry still draws.
    mFont = fonts ? fonts->CreateFont(mFontName.CStr(), 0, kFontSize, 0, false) : nullptr;
    if (mFont) mFont->SetTextEncoding(kKRFontEncodingUTF8);
    return mFont != nullptr;
}

// The first call wins, even when it finds no root window or no font: the values that depend on
// them then stay at their defaults, and later entries don't try again.
void cKRWinRTDEntry::SetUpShared(cIKRWin* window, cIKRFont* font) {
    sKRWinRTDShared& shared = KRWinRTDShared();
    if (shared.initialised) return;
    shared.initialised = true;
    shared.black = window->MakeDeviceColor(0, 0, 0);
    shared.textColor = window->MakeDeviceColor(kTextColor.red, kTextColor.green, kTextColor.blue);
    cIKRWinMgr* manager = window->GetWinMgr();
    cIKRWin* root = manager ? manager->GetRootWindow() : nullptr;
    // A root 1024 wide gives entries of 764; one of 260 or less gives 1 rather than zero or a
    // negative width.
    if (root) shared.entryWidth = std::max(1, root->GetWidth() - sKRWinRTDShared::kScreenMargin);
    if (font) shared.lineHeight = std::max(1, font->GetLineHeight());
    shared.graphWidth = shared.entryWidth;
}

bool cKRWinRTDEntry::Init() {
    SetCaption("cKRWinRTDEntry");
    // The base Init runs under this id; the entry's lasting id, kWindowID, is set only after it.
    SetId(kTextCaptionId);
    UpdatePixelBuffer(false);
    cKRWin::Init();
    SetId(kWindowID);
    // The font comes before the shared set-up, which takes its line height from it. A failure is
    // not fatal: DrawContent then paints no text.
    OpenFont();
    SetUpShared(this, mFont);
    return true;
}

bool cKRWinRTDEntry::Shutdown() {
    mEntry.Reset();
    if (mFont) {
        cIKRFontSystem* fonts = KRGetFontSystem();
        // With no font system, or when ReleaseFont answers 0, the entry drops its reference
        // itself.
        if (!fonts || fonts->ReleaseFont(mFont) == 0) mFont->Release();
        mFont = nullptr;
    }
    return cKRWin::Shutdown();
}

void cKRWinRTDEntry::DrawFrame(const cKRRect& rect) {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas || rect.IsEmpty()) return;
    canvas->SetColor0(kOpaqueBlack | (KRWinRTDShared().textColor & 0xffffff));
    const cKRRect edges[] = {{rect.left, rect.top, rect.right, rect.top + 1},
                             {rect.left, rect.bottom - 1, rect.right, rect.bottom},
                             {rect.left, rect.top, rect.left + 1, rect.bottom},
                             {rect.right - 1, rect.top, rect.right, rect.bottom}};
    for (const cKRRect& edge : edges) canvas->FillRect(&edge);
}

bool cKRWinRTDEntry::DrawContent() {
    const sKRWinRTDShared& shared = KRWinRTDShared();
    if (!shared.displayEnabled) return true;
    const cKRRect local = *LocalRect();
    cIKRString* text = mEntry ? mEntry->GetText() : nullptr;
    if (text && mFont) {
        const int32_t measured = mFont->MeasureText(text->Data(), text->Length());
        // The sum is made in 64 bits so that a huge measure can't overflow. With a limit of 384,
        // text of 100 takes 102 and text of 400 is held at 384.
        const int32_t drawn = int32_t(std::min<int64_t>(int64_t(measured) + kTextIndent, mWidthLimit));
        const cKRRect clip{local.left, local.top, local.left + mWidthLimit, local.top + shared.lineHeight};
        if (cITovShapeRenderer* canvas = GetTargetCanvas()) {
            const cKRRect behind{local.left, local.top, local.left + drawn, local.top + shared.lineHeight};
            canvas->SetColor0(kOpaqueBlack);
            canvas->FillRect(&behind);
        }
        mFont->DrawText(GetTargetBuffer(), local.left + kTextIndent, local.top, text->Data(), text->Length(),
                        MakeDeviceColor(kTextColor.red, kTextColor.green, kTextColor.blue),
                        MakeDeviceColor(0, 0, 0), &clip, nullptr);
        if (drawn > mCurrentWidth) {
            mCurrentWidth = drawn;
            SetWidth(mCurrentWidth);
        }
    }
    // The frame follows the widest text so far, not the current one. Before any text the width is
    // 0, and DrawFrame leaves the empty rectangle alone.
    if (shared.outline)
        DrawFrame({local.left, local.top, local.left + mCurrentWidth, local.top + shared.lineHeight});
    // Asks for the next draw at once, because nothing here reports that the live text has changed.
    Invalidate();
    return true;
}

bool cKRWinRTDEntry::OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) {
    cIKRWin* parent = GetParent();
    return parent && parent->OnKeyDown(key, a, b);
}

bool cKRWinRTDEntry::OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) {
    cIKRWin* parent = GetParent();
    if (!parent) return false;
    // The entry's offset turns the point into the parent's coordinates: x 5 in an entry at left 20
    // arrives as 25. The sum is made in 64 bits and clamped, so it can't wrap.
    return parent->OnMouseMove(int32_t(std::clamp<int64_t>(int64_t(x) + GetLeft(), INT32_MIN, INT32_MAX)),
                               int32_t(std::clamp<int64_t>(int64_t(y) + GetTop(), INT32_MIN, INT32_MAX)), modifiers);
}

// --- graph entry ----------------------------------------------------------------------

cKRWinRTDGraphEntry::cKRWinRTDGraphEntry(cKRWinDebugDisplayEntry* entry, const char* fontName)
    : cKRWinRTDEntry(entry, KRWinRTDShared().graphWidth, fontName) {
    // Makes the next graph that draws pack the shared colours again, from its own buffer.
    KRWinRTDShared().seriesBuilt = false;
}

// Goes straight to the window's Init, past the text entry's: no font is opened yet, and the shared
// values are not set up here.
bool cKRWinRTDGraphEntry::Init() {
    SetCaption("cKRWinRTDGraphEntry");
    SetId(kWindowID);
    SetFlag(kKRWinFlagPixelBuffer, true);
    return cKRWin::Init();
}

bool cKRWinRTDGraphEntry::Shutdown() {
    mBuffer.Reset();
    return cKRWinRTDEntry::Shutdown();
}

void cKRWinRTDGraphEntry::Segments(const float* values, uint32_t count, int32_t width,
                                   std::vector<std::pair<int32_t, int32_t>>* out) {
    out->clear();
    int32_t x = 0;
    // Each value gives one pair, even an empty one, so positions match the values. With width 100,
    // the values 10, NaN, 50 and 400 give [0,10), [10,10), [10,60) and [60,100). Null values give
    // no pairs.
    for (uint32_t i = 0; values && i < count; ++i) {
        // std::clamp passes NaN through, and turning NaN into an integer is undefined, so it is
        // replaced first.
        const float value = std::isnan(values[i]) ? 0.0f : values[i];
        const int32_t length = int32_t(std::clamp(value, 0.0f, float(width)));
        const int32_t end = int32_t(std::min<int64_t>(int64_t(x) + length, width));
        out->emplace_back(x, end);
        x = end;
    }
}

bool cKRWinRTDGraphEntry::MakeBuffer() {
    if (mBuffer) return true;
    const sKRWinRTDShared& shared = KRWinRTDShared();
    if (!KRCreateInstance(cTovBuffer::kCLSID, mBuffer.Receive()) || !mBuffer)
        KRQueryInterface(cTovBuffer::Create(), mBuffer.Receive());
    // A buffer that fails to start is dropped, so the next draw tries again from the beginning.
    if (mBuffer && !mBuffer->Init(shared.graphWidth, shared.graphHeight, kTovFormatA8R8G8B8, 32)) mBuffer.Reset();
    if (!mBuffer) return false;
    SetSize(shared.graphWidth, shared.graphHeight);
    // DrawContent copies the buffer even when the entry reports no change, so a new one is cleared
    // to black first.
    if (mBuffer->Lock(kFillLock)) {
        mBuffer->Clear(mBuffer->PackRGBA(0, 0, 0, 255), nullptr);
        mBuffer->Unlock(kFillLock);
    }
    return true;
}

void cKRWinRTDGraphEntry::DrawGraph() {
    ++mRedraws;
    sKRWinRTDShared& shared = KRWinRTDShared();
    if (!mBuffer->Lock(kFillLock)) return;
    mBuffer->Clear(mBuffer->PackRGBA(0, 0, 0, 255), nullptr);
    std::vector<std::pair<int32_t, int32_t>> segments;
    Segments(mEntry->GetValues(), mEntry->GetCount(), mBuffer->GetWidth(), &segments);
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto [start, end] = segments[i];
        // An empty segment paints nothing but still uses up its colour, so the bars after it keep
        // theirs.
        if (end <= start) continue;
        const cKRRect bar{start, 0, end, mBuffer->GetHeight()};
        mBuffer->Clear(shared.series[i % sKRWinRTDShared::kSeriesColors], &bar);
    }
    mBuffer->Unlock(kFillLock);
    const cKRString& label = mEntry->GetLabel();
    if (label.Length() > 0 && OpenFont())
        mFont->DrawText(mBuffer.Get(), 0, 0, label.Data(), label.Length(), mBuffer->PackRGB(255, 255, 255),
                        kKRFontOwnColor, nullptr, nullptr);
}

bool cKRWinRTDGraphEntry::DrawContent() {
    sKRWinRTDShared& shared = KRWinRTDShared();
    if (!shared.displayEnabled || !mEntry) return true;
    if (!MakeBuffer()) return true;
    // The colours are packed in the buffer's pixel format, so this has to come after MakeBuffer
    // and before DrawGraph uses them.
    if (!shared.seriesBuilt) {
        for (int32_t i = 0; i < sKRWinRTDShared::kSeriesColors; ++i)
            shared.series[i] = mBuffer->PackRGBA(kSeries[i].red, kSeries[i].green, kSeries[i].blue, 255);
        shared.seriesBuilt = true;
    }
    if (mEntry->HasChanged()) DrawGraph();
    const cKRRect local = *LocalRect();
    if (cITovShapeRenderer* canvas = GetTargetCanvas()) {
        const cKRRect source{0, 0, mBuffer->GetWidth(), mBuffer->GetHeight()};
        const cKRRect dest{local.left, local.top, local.left + mBuffer->GetWidth(), local.top + mBuffer->GetHeight()};
        canvas->StretchBlit(mBuffer.Get(), &source, &dest);
    }
    if (shared.outline) DrawFrame(local);
    Invalidate();
    return true;
}
