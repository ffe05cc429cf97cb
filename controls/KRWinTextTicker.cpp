/*
 * Scrolls queued text messages from right to left through an off-screen strip and copies that
 * strip into the window at each paint. A message waits in mPending, moves to mActive when its turn
 * comes and leaves once its right end has passed the window's left edge. mCurrent is a bare
 * pointer into mActive to the message being drawn, so code that removes that message must reset
 * it. DrawContent runs Step when the interval has passed; Step shifts the strip, moves the extents
 * and then draws at the right edge. A font must be set before messages are added, and Step does
 * nothing until Init has sized the strip.
 */
#include "controls/KRWinTextTicker.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferFormat.h"
#include "controls/KRFontUTF8Scope.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"
#include "graphics/input/BQCursorSet.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kStripFormat = kTovFormatAuto16;  // the display's format
constexpr uint32_t kStripBits = 16;
constexpr uint32_t kEncodingUTF8 = 8;

// Bytes of the UTF-8 sequence that starts at text[at], never past the end: a stray or
// truncated sequence counts as one byte so that drawing always moves on.
size_t SequenceLength(const std::string& text, size_t at) {
    const auto lead = uint8_t(text[at]);
    // The lead byte's high bits give the length: 0xC3 shifted right by 5 is 0x6, so two bytes;
    // 0xE2 shifted by 4 is 0xe, so three. A continuation byte or an invalid lead falls through to
    // one.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
    if (at + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if ((uint8_t(text[at + i]) & 0xc0) != 0x80) return 1;
    return length;
}

}  // namespace

cKRWinTextTicker::cKRWinTextTicker() {
    // The strip comes from the graphics system when one runs, else it is a plain buffer.
    if (nKRGraphic4::cIApp* app = KRGetGraphicsSystem()) app->CreateImage(mStrip.Receive());
    if (!mStrip) KRCreateInstance(cTovBuffer::kCLSID, mStrip.Receive());
}

cKRWinTextTicker::~cKRWinTextTicker() = default;

cIKRUnknown* cKRWinTextTicker::Create() {
    if (!KRGetWinMgr()) return nullptr;
    // The class derives from both cKRWin and cIKRWinTextTicker, so the cast settles which base the
    // returned pointer goes through.
    return static_cast<cIKRWinTextTicker*>(new cKRWinTextTicker);
}

bool cKRWinTextTicker::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinTextTicker::kIID) return KRAnswerInterface<cIKRWinTextTicker>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- messages -----------------------------------------------------------------------------------

int32_t cKRWinTextTicker::Queue(const char* text, uint32_t textColor, uint32_t backColor, uint32_t flags) {
    // Without a font nothing is queued, and 0 tells the caller so. Real ids start at 1 because the
    // counter is raised before use.
    if (!mFont) return 0;
    auto record = std::make_unique<cKRWinTickerMessage>();
    record->id = ++mCounter;
    record->flags = flags;
    record->text = text ? text : "";
    // Each message keeps the font of this moment, so a later SetTickerFont does not change the
    // font it is drawn with.
    record->font = mFont;
    record->textColor = textColor;
    record->backColor = backColor;
    mPending.push_back(std::move(record));
    return mCounter;
}

int32_t cKRWinTextTicker::AddMessage(const char* text, uint32_t textColor, uint32_t backColor, uint32_t flags,
                                     const cKRMessage* message) {
    const int32_t id = Queue(text, textColor, backColor, flags);
    // Queue has just appended the record, so back() is this message; the id must be tested first,
    // since after a refusal back() would be another message or none.
    if (id != 0 && message) mPending.back()->message = *message;
    return id;
}

int32_t cKRWinTextTicker::AddMessageWithCallback(const char* text, uint32_t textColor, uint32_t backColor,
                                                 uint32_t flags, tKRTickerCallback callback, uintptr_t data) {
    const int32_t id = Queue(text, textColor, backColor, flags);
    if (id != 0) {
        mPending.back()->callback = callback;
        mPending.back()->data = data;
    }
    return id;
}

// Reaches waiting messages only: one that already scrolls is not found, and the result is false.
// mCurrent therefore cannot be left dangling here.
bool cKRWinTextTicker::RemoveMessage(int32_t id) {
    const auto it = std::find_if(mPending.begin(), mPending.end(), [id](const auto& m) { return m->id == id; });
    if (it == mPending.end()) return false;
    mPending.erase(it);
    return true;
}

bool cKRWinTextTicker::ClearMessages() {
    mPending.clear();
    mActive.clear();
    // Its target has just been destroyed with mActive. The id counter runs on, so an id handed out
    // before the clearing does not come back for a new message.
    mCurrent = nullptr;
    mHasCharacter = false;
    if (mStrip && mStrip->IsInitialized()) mStrip->Clear(FillPixel(), nullptr);
    return true;
}

bool cKRWinTextTicker::SetTickerFont(cIKRFont* font) {
    mFont = font;
    return true;
}

int32_t cKRWinTextTicker::TextWidth(const std::string& text) {
    if (!mFont) return 0;
    cKRFontUTF8Scope utf8(mFont.Get());
    return mFont->MeasureText(text.data(), uint32_t(text.size()));
}

void cKRWinTextTicker::ActivateNextPending() {
    if (mPending.empty()) return;
    std::unique_ptr<cKRWinTickerMessage> next = std::move(mPending.front());
    mPending.pop_front();
    // The pointer leaves the queue's ownership here and StartMessage takes it over at once, so
    // nothing may come between these two calls.
    cKRWinTickerMessage* message = next.release();
    StartMessage(message);
}

// Takes ownership of the message.
void cKRWinTextTicker::StartMessage(cKRWinTickerMessage* message) {
    if (!message) return;
    std::unique_ptr<cKRWinTickerMessage> owned(message);
    // The text starts beyond the right edge by the lead-in: in a window 200 wide, a text 60 wide
    // gets the extent 220 to 280. The sum is made in 64 bits and capped so that a huge width
    // cannot overflow.
    owned->xStart = GetWidth() + kLeadIn;
    owned->xEnd = int32_t(std::min<int64_t>(int64_t(owned->xStart) + TextWidth(owned->text), INT32_MAX));
    if (!mDrawingFont) {
        mDrawingFont = owned->font;
        mFlags = owned->flags;
        mTextColor = owned->textColor;
        mBackColor = owned->backColor;
    }
    mActive.push_back(std::move(owned));
}

// Makes the newest active message current and sends it in from the right. With nothing pending,
// that is a message that has already run, so the last one repeats until another is added.
void cKRWinTextTicker::StartNextMessage() {
    ActivateNextPending();
    if (mActive.empty()) {
        mHasCharacter = false;
        mCurrent = nullptr;
        return;
    }
    cKRWinTickerMessage* newest = mActive.back().get();
    mCurrent = newest;
    mDrawingFont = newest->font;
    mFlags = newest->flags;
    mTextColor = newest->textColor;
    mBackColor = newest->backColor;
    mCharacter = 0;
    mHasCharacter = true;
    newest->xStart = GetWidth() + kLeadIn;
    newest->xEnd = int32_t(std::min<int64_t>(int64_t(newest->xStart) + TextWidth(newest->text), INT32_MAX));
    // Starts below zero so that the gap scrolls by first: at speed 2, ten steps bring it from -20
    // to 0, and the eleventh shows the first two pixels.
    mAccumulator = -kLeadIn;
}

void cKRWinTextTicker::AdvanceMessages() {
    for (auto it = mActive.begin(); it != mActive.end();) {
        cKRWinTickerMessage* message = it->get();
        message->xStart -= mSpeed;
        message->xEnd -= mSpeed;
        // An end at exactly 0 still counts as active. An end of 280 at speed 2 reaches 0 after 140
        // steps, and the message goes at the next one.
        if (message->xEnd >= 0) {
            ++it;
            continue;
        }
        if (message == mCurrent) {
            // The next message may be this one again (when it is the newest): its extent is
            // set afresh, so it stays.
            StartNextMessage();
            if (mCurrent == message) {
                ++it;
                continue;
            }
        }
        it = mActive.erase(it);
    }
}

const cKRWinTickerMessage* cKRWinTextTicker::GetActive(size_t index) const {
    if (index >= mActive.size()) return nullptr;
    return std::next(mActive.begin(), std::ptrdiff_t(index))->get();
}

int64_t cKRWinTextTicker::GetCharacterOffset() const {
    return mCurrent && mHasCharacter ? int64_t(mCharacter) : -1;
}

// --- stepping -------------------------------------------------------------------------------------

uint32_t cKRWinTextTicker::FillPixel() { return GetFillDeviceColor(); }

void cKRWinTextTicker::ShiftStrip(int32_t width, int32_t height, int32_t shift) {
    // A shift of the full width has no pixels to keep, so the copy is skipped and the fill below
    // covers the whole strip.
    if (shift > 0 && shift < width && mStrip->Lock(kTovLockWrite)) {
        uint8_t* data = mStrip->GetData();
        const int64_t pitch = mStrip->GetPitch();
        const size_t bytes = mStrip->GetBytesPerPixel();
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = data + y * pitch;
            // Source and destination overlap within the row, hence memmove. With width 100 and
            // shift 2, 98 pixels move left and columns 98 and 99 are filled afterwards.
            std::memmove(row, row + size_t(shift) * bytes, size_t(width - shift) * bytes);
        }
        mStrip->Unlock(kTovLockWrite);
    }
    mStrip->FillRectXY(FillPixel(), width - std::min(shift, width), 0, width, height, nullptr);
}

void cKRWinTextTicker::Step() {
    if (!mStrip || !mStrip->IsInitialized()) return;
    const int32_t w = mStrip->GetWidth(), h = mStrip->GetHeight();
    // A speed outside the strip moves everything out; a negative one moves nothing.
    ShiftStrip(w, h, std::clamp(mSpeed, 0, w));
    mAccumulator += mSpeed;
    AdvanceMessages();
    // Covers the first step after Init and the steps after the list has run empty; a message added
    // meanwhile is picked up here.
    if (mActive.empty()) StartNextMessage();
    if (!mCurrent) return;
    // The whole text has been drawn. The next message begins now, while this one stays in mActive
    // and scrolls on until its end leaves the window.
    if (!mHasCharacter || mCharacter >= mCurrent->text.size()) {
        StartNextMessage();
        return;
    }
    DrawNextCharacter(w, h);
}

// Draws one character at the right edge, again in each step until its full width has entered.
// mAccumulator is the distance from the character's left edge to the strip's right edge. A
// character 7 wide at speed 2 is drawn at distances 2, 4, 6 and 8; at 8 it is complete, and the
// remaining 1 carries over so that the next character joins without a gap.
void cKRWinTextTicker::DrawNextCharacter(int32_t w, int32_t h) {
    const int32_t left = int32_t(std::clamp<int64_t>(int64_t(w) - mAccumulator, INT32_MIN, INT32_MAX));
    uint32_t key = 0;
    const bool keyed = mStrip->GetColorKey(&key);
    // Nothing of the message is inside the strip yet while the lead-in scrolls.
    if (left < w && (!keyed || mBackColor != key)) mStrip->FillRectXY(mBackColor, std::max(left, 0), 0, w, h, nullptr);
    if (left < w && (mFlags & kKRTickerUnderline)) mStrip->DrawLine(std::max(left, 0), h - 1, w, h - 1, mTextColor, 1);
    if (mAccumulator <= 0 || !mDrawingFont || !mFont) return;
    const std::string& text = mCurrent->text;
    const size_t length = SequenceLength(text, mCharacter);
    const cKRRect clip{0, 0, w, h};
    {
        cKRFontUTF8Scope utf8(mDrawingFont.Get());
        mDrawingFont->DrawText(mStrip.Get(), left, 0, text.data() + mCharacter, uint32_t(length), mTextColor,
                               mBackColor, &clip, nullptr);
    }
    int32_t width = 0;
    {
        cKRFontUTF8Scope utf8(mFont.Get());
        width = mFont->MeasureText(text.data() + mCharacter, uint32_t(length));
    }
    if (width <= mAccumulator) {
        mCharacter += length;
        mAccumulator -= width;
    }
}

// --- life ---------------------------------------------------------------------------------------------

bool cKRWinTextTicker::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return cKRWin::Init();
    mAccumulator = 0;
    mStopwatch.Restart();
    // The height must follow the font before the size is read below, because the strip takes the
    // window's size.
    if (mFont) cKRWin::SetHeight(mFont->GetLineHeight());
    const int32_t w = GetWidth(), h = GetHeight();
    // Failing here leaves before the base class's Init runs.
    if (!mStrip || w <= 0 || h <= 0 || w > kMaxBufferSide || h > kMaxBufferSide) return false;
    if (mStrip->IsInitialized()) mStrip->Shutdown();
    if (!mStrip->Init(w, h, kStripFormat, kStripBits)) return false;
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr())
        mStrip->SetColorKey(controls->GetDeviceColor(cIKRWinCtrlMgr::kTransparentColorID));
    mStrip->Clear(FillPixel(), nullptr);
    mCurrent = nullptr;
    mHasCharacter = false;
    if (cIBQCursorSet* cursors = GetWinMgr() ? GetWinMgr()->GetCursorSet() : nullptr)
        SetCursor(cursors->Find(kCursorId), false);
    mEncoding = kEncodingUTF8;
    return cKRWin::Init();
}

bool cKRWinTextTicker::Shutdown() {
    mPending.clear();
    mFont.Reset();
    mDrawingFont.Reset();
    mStrip.Reset();
    return cKRWin::Shutdown();
}

bool cKRWinTextTicker::DrawContent() {
    // One paint makes at most one step, however long the pause was, so a delayed paint slows the
    // text instead of making it jump.
    if (int64_t(mStopwatch.Elapsed()) > mFrequency) {
        Step();
        mStopwatch.Restart();
    }
    if (mStrip && mStrip->IsInitialized()) {
        if (cITovBuffer* target = GetTargetBuffer()) {
            const cKRRect& local = *LocalRect();
            const cKRRect source{0, 0, mStrip->GetWidth(), mStrip->GetHeight()};
            target->Blit(mStrip.Get(), &source, &local, &local);
        }
    }
    // Keep animating while shown.
    Invalidate();
    return true;
}

// --- input --------------------------------------------------------------------------------------------

bool cKRWinTextTicker::OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) {
    return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, a, b);
}

bool cKRWinTextTicker::OnKeyUp(uint32_t key, uintptr_t a, uintptr_t b) {
    return SendMessage(GetNotifyTarget(), kKRWinKeyUp, key, a, b);
}

bool cKRWinTextTicker::OnLeftDown(int32_t x, int32_t, uint32_t) {
    // The extent is half open, and on overlap the message activated earlier wins. A click beside
    // every text still counts as handled.
    const auto it = std::find_if(mActive.begin(), mActive.end(),
                                 [x](const auto& m) { return m->xStart <= x && x < m->xEnd; });
    if (it == mActive.end()) return true;
    // Copies: the callback may change the ticker's lists.
    const cKRWinTickerMessage& hit = **it;
    const cKRMessage message = hit.message;
    const tKRTickerCallback callback = hit.callback;
    const int32_t id = hit.id;
    const uintptr_t data = hit.data;
    if (callback) callback(id, data);
    if (message.type != 0)
        if (cIKRMessageServer* server = KRGetMessageServer()) server->PostMessage(&message, false);
    return true;
}
