/*
 * Runs a pop-up menu whose items stand in a ring around a point, from layout through pointer
 * tracking to painting. LayoutMenu measures everything around a centre at (0, 0) and then shifts
 * it into window coordinates; hit testing and painting rely on those stored rectangles. Open
 * places the window so that the centre lands on the requested point, pushes it back inside the
 * parent if needed and replays the pointer position. The mouse handlers turn positions into an
 * item index and hand it to Select, which reports to the notify target and, on a commit, may end
 * the menu.
 */
#include "controls/KRWinPieMenu.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRFontUTF8Scope.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr uint32_t kMaxDirections = 8;

// The ring's size for a number of items: one direction per item up to eight.
uint32_t DirectionsFor(size_t count) {
    // The ring can have gaps: three items take four places and leave the last one empty. Nine
    // items fill eight places, and LayoutMenu stacks the ninth.
    if (count == 0) return 1;
    if (count <= 2) return 2;
    if (count <= 4) return 4;
    return kMaxDirections;
}

// Moves an angle by whole turns into the range from 0 up to, but not including, two pi: -pi/2,
// which the layout computes for straight down, becomes 3 pi/2.
float WrapAngle(float angle) {
    while (angle < 0.0f) angle += kTwoPi;
    while (angle >= kTwoPi) angle -= kTwoPi;
    return angle;
}

void Include(cKRRect& box, const cKRRect& r) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
}

cKRRect Shifted(const cKRRect& r, int32_t dx, int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

cIKRUnknown* cKRWinPieMenu::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWinPieMenu*>((new cKRWinPieMenu)->GetMenuInterface());
}

// A virtual call made in a destructor resolves to this class's own version, so the image and the
// font are dropped before the base part is destroyed.
cKRWinPieMenu::~cKRWinPieMenu() {
    Shutdown();
}

bool cKRWinPieMenu::QueryInterface(uint32_t iid, void** out) {
    // The menu interface is a separate object inside the window, so its address is handed out
    // while the reference is counted on the window.
    if (iid == cIKRWinPieMenu::kIID) {
        *out = static_cast<cIKRWinPieMenu*>(&mPart);
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

bool cKRWinPieMenu::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // Only what is still unset is filled in, so a font, colour or image given before Init is kept.
    // Zero counts as unset for the colours, so a device colour of 0 is replaced by the default.
    if (!mFont && controls) mFont = controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID);
    if (!mNormalColor) mNormalColor = MakeDeviceColor(185, 185, 208);
    if (!mCurrentColor) mCurrentColor = MakeDeviceColor(0, 255, 255);
    if (!mPressedColor) mPressedColor = MakeDeviceColor(255, 255, 255);
    if (GetColorWord() == 0) SetFillColor(118, 118, 118);
    if (!mCenterImage && controls) mCenterImage = controls->GetImage(kDefaultCenterImageID);
    return cKRWin::Init();
}

bool cKRWinPieMenu::Shutdown() {
    mCenterImage.Reset();
    mFont.Reset();
    return cKRWin::Shutdown();
}

const cKRWinPieMenu::sItem* cKRWinPieMenu::GetItem(int32_t index) const {
    return index >= 0 && size_t(index) < mItems.size() ? &mItems[size_t(index)] : nullptr;
}

// --- items --------------------------------------------------------------------------

void cKRWinPieMenu::cPart::RemoveAllItems() {
    m->mItems.clear();
    // The old index would point into an empty list. The ring's size and the caption's rectangle
    // stay as they were until the next layout.
    m->mCurrent = -1;
}

// The new item has no place yet: the ring's size and the item's rectangle come from LayoutMenu, so
// a layout has to run between adding items and hit testing.
bool cKRWinPieMenu::cPart::AddItem(const char* text, cIKRWin* window) {
    sItem item;
    item.text = cKRString(text);
    item.window = window;
    m->mItems.push_back(std::move(item));
    return true;
}

void cKRWinPieMenu::cPart::EnableItem(int32_t index, bool enabled) {
    // A disabled item keeps its place in the layout but is skipped by hit testing and painting. No
    // repaint is requested here.
    if (index >= 0 && size_t(index) < m->mItems.size()) m->mItems[size_t(index)].enabled = enabled;
}

int32_t cKRWinPieMenu::cPart::GetCurrentItemCenterX() {
    const sItem* item = m->GetItem(m->mCurrent);
    return item ? item->x + item->width / 2 : 0;
}

int32_t cKRWinPieMenu::cPart::GetCurrentItemCenterY() {
    const sItem* item = m->GetItem(m->mCurrent);
    return item ? item->y + item->height / 2 : 0;
}

// --- layout -------------------------------------------------------------------------

cKRRect cKRWinPieMenu::MeasureText(const char* text) {
    cKRRect extent;
    if (mFont) {
        cKRFontUTF8Scope utf8(mFont.Get());
        mFont->GetTextExtent(text, uint32_t(std::strlen(text)), &extent);
    }
    // The extent is reduced to a size and padded on both sides: a text of 40 by 12 gives a box of
    // 46 by 18.
    return {0, 0, extent.right - extent.left + 2 * kTextInset, extent.bottom - extent.top + 2 * kTextInset};
}

bool cKRWinPieMenu::LayoutMenu() {
    // A layout may be asked for before the window is shown, and Init loads the font and image
    // measured below.
    Init();
    const int32_t iw = mCenterImage ? mCenterImage->GetWidth() : 0;
    const int32_t ih = mCenterImage ? mCenterImage->GetHeight() : 0;
    // The right edge is the left plus the full size, so odd sizes lose no pixel: a width of 5 runs
    // from -2 to 3.
    cKRRect image{-iw / 2, -ih / 2, -iw / 2 + iw, -ih / 2 + ih};
    // Zero asks for a derived radius. The result is stored, so a later change of image does not
    // alter it unless the radius is set back to 0.
    if (mInnerRadius == 0) mInnerRadius = mCenterImage ? std::max(std::max(iw, ih) / 2, 1) : kDefaultInnerRadius;
    cKRRect box{image.left - mMargin, image.top - mMargin, image.right + mMargin, image.bottom + mMargin};

    cKRRect measured;
    if (!mOwnerDraw || !mOwnerDraw->MeasureCenter(&mPart, mCaption.CStr(), &measured))
        measured = MeasureText(mCaption.CStr());
    const int32_t cw = measured.right - measured.left, ch = measured.bottom - measured.top;
    cKRRect caption{-cw / 2, -ch / 2, -cw / 2 + cw, -ch / 2 + ch};
    Include(box, caption);

    mDirections = DirectionsFor(mItems.size());
    // Directions count clockwise from the top in eighths of a turn. Four items use a step of 2 and
    // land on 0, 2, 4 and 6: up, right, down and left.
    const int32_t step = mDirections == 1 ? 0 : int32_t(kMaxDirections / mDirections);
    const int32_t a = mAxisDistance, d = mDiagonalDistance;
    for (size_t k = 0; k < mItems.size(); ++k) {
        sItem& item = mItems[k];
        int32_t w = 0, h = 0;
        if (item.window) {
            w = item.window->GetWidth(), h = item.window->GetHeight();
        } else {
            cKRRect r;
            if (!mOwnerDraw || !mOwnerDraw->MeasureItem(&mPart, int32_t(k), item.text.CStr(), &r))
                r = MeasureText(item.text.CStr());
            w = r.right - r.left, h = r.bottom - r.top;
        }
        int32_t x = 0, y = 0;
        if (k < mDirections) {
            const int32_t dir = (mRotation + int32_t(k) * step) & 7;
            // Each entry puts the box's near edge or corner at the set distance from the centre.
            // With an axis distance of 40, a 60 by 20 box to the right starts at (40, -10) and one
            // straight up at (-30, -60).
            const struct {
                int32_t x, y;
            } corners[8] = {{-w / 2, -(a + h)}, {d, -(d + h)}, {a, -h / 2}, {d, d},
                            {-w / 2, a},        {-(d + w), d}, {-(a + w), -h / 2}, {-(d + w), -(d + h)}};
            x = corners[dir].x, y = corners[dir].y;
            // This angle runs counter-clockwise from the right, unlike mAngle, which runs
            // clockwise from the top.
            item.angle = WrapAngle(float(2 - dir) * kPi / 4.0f);
        } else {
            // Items past a full ring alternate between an upper and a lower column, each later one
            // resting on the item two before it. Without rotation, item 8 goes above item 0, item
            // 9 below item 4 and item 10 above item 8.
            const size_t v = k - mDirections;
            const bool above = v % 2 == 0;
            size_t anchor = above ? (v == 0 ? size_t(mRotation & 7) : k - 2) : (v == 1 ? size_t((mRotation - 4) & 7) : k - 2);
            if (anchor >= k) anchor = 0;  // always below k: stacking starts past a full ring
            const sItem& base = mItems[anchor];
            x = -w / 2;
            y = above ? base.y - h : base.y + base.height;
            item.angle = above ? 3.0f * kPi : kPi;
        }
        item.x = x, item.y = y, item.width = w, item.height = h;
        Include(box, {x, y, x + w, y + h});
    }

    box.left -= kOuterMargin;
    box.top -= kOuterMargin;
    // The origin is where the centre lies inside the window. A box from -8 to 8 becomes -12 to 8
    // with the margin, which gives an origin of 12 and a width of 24.
    mOriginX = -box.left, mOriginY = -box.top;
    mWidth = box.right - box.left + kOuterMargin;
    mHeight = box.bottom - box.top + kOuterMargin;
    mCenterImageRect = Shifted(image, mOriginX, mOriginY);
    mCaptionRect = Shifted(caption, mOriginX, mOriginY);
    // The shift comes last because stacked items read the centre-relative position of their anchor
    // in the loop above.
    for (sItem& item : mItems) item.x += mOriginX, item.y += mOriginY;
    Invalidate();
    return true;
}

bool cKRWinPieMenu::cPart::Reposition() {
    // The layout has to come first, as it sets the origin and size used below. Unlike Open, this
    // neither pushes the window back inside the parent nor moves the item windows.
    const bool laid = m->LayoutMenu();
    m->mLeft = m->mPositionX - m->mOriginX;
    m->mTop = m->mPositionY - m->mOriginY;
    m->SetArea(m->mLeft, m->mTop, m->mLeft + m->mWidth, m->mTop + m->mHeight);
    return laid;
}

// --- hit test and selection ---------------------------------------------------------

int32_t cKRWinPieMenu::HitTestPoint(int32_t x, int32_t y) {
    if (mItems.empty()) return -1;
    // The centre is kept in the parent's coordinates, so the window's corner is added to the point
    // first.
    const float dx = float(mLeft + x - mPositionX), dy = float(mTop + y - mPositionY);
    mDistance = std::sqrt(dx * dx + dy * dy);
    if (mDistance < 1.0f) return -1;
    // The swapped arguments measure clockwise from the top: up is 0, right is pi/2 and left is
    // -pi/2.
    mAngle = std::atan2(dx, -dy);
    // Boxes are tested before the radius limits, so an item can be hit inside the inner radius or
    // beyond the outer one.
    for (size_t i = 0; i < mItems.size(); ++i) {
        const sItem& item = mItems[i];
        if (item.enabled && x >= item.x && x < item.x + item.width && y >= item.y && y < item.y + item.height)
            return int32_t(i);
    }
    if (mDistance <= float(mInnerRadius)) {
        mAngle = 0.0f;
        return -1;
    }
    if (mOuterRadius != 0 && float(mOuterRadius) < mDistance) return -1;
    const float directions = float(mDirections);
    // Adding a half centres each sector on its direction. With four directions, no rotation and
    // the pointer to the right, 4 * (pi/2) / (2 pi) + 0.5 is 1.5, which picks item 1.
    float s = directions * (mAngle - float(mRotation) * kPi / 4.0f) / kTwoPi + 0.5f;
    s = std::fmod(s, directions);
    // fmod keeps the sign: with eight directions, up and to the left gives -0.5, which becomes 7.5
    // and so item 7.
    if (s < 0.0f) s += directions;
    const size_t index = size_t(s);
    // A place without an item selects nothing. Stacked items lie past the ring and are reached
    // through their boxes.
    if (index >= mItems.size() || !mItems[index].enabled) return -1;
    return int32_t(index);
}

void cKRWinPieMenu::Notify(uint32_t command, uintptr_t p2) {
    if (cIKRWin* target = GetNotifyTarget()) SendMessage(target, kKRWinCommand, command, p2, 0);
}

bool cKRWinPieMenu::Select(int32_t index, bool commit) {
    // Values below -1 become the first item and values past the end the last; in an empty menu
    // both end up as -1.
    if (index < -1) index = 0;
    if (index >= int32_t(mItems.size())) index = int32_t(mItems.size()) - 1;
    mCurrent = index;
    const uintptr_t self = reinterpret_cast<uintptr_t>(static_cast<cIKRWin*>(this));
    Notify(cIKRWinPieMenu::kMessageCurrentChanged, self);
    if (!commit) {
        Invalidate();
        return true;
    }
    // The target hears of the change first, then of the choice or dismissal, and both before the
    // menu closes. Close mode 0 reports the choice but leaves the menu open.
    Notify(mCurrent != -1 ? cIKRWinPieMenu::kMessageChosen : cIKRWinPieMenu::kMessageDismissed, self);
    if (mCloseMode != 0) EndModal(mCurrent);
    return true;
}

// --- opening and closing ------------------------------------------------------------

void cKRWinPieMenu::Open(int32_t x, int32_t y, bool armed, int32_t closeMode) {
    mPositionX = x, mPositionY = y;
    mArmed = mShowPressed = armed;
    mCloseMode = closeMode;
    mShown = mTracking = true;
    mClamped = false;
    LayoutMenu();
    cKRWin::Show();
    int32_t left = x - mOriginX, top = y - mOriginY;
    if (cIKRWin* parent = GetParent()) {
        const int32_t pw = parent->GetWidth(), ph = parent->GetHeight();
        const int32_t wantLeft = left, wantTop = top;
        if (left < 0) left = 0;
        else if (left + mWidth >= pw) left = pw - mWidth;
        if (top < 0) top = 0;
        else if (top + mHeight >= ph) top = ph - mHeight;
        // The centre moves with the window, so hit testing still works around the drawn centre.
        // Opened at x 5 with an origin of 60, the left goes from -55 to 0 and the centre from 5 to
        // 60.
        if (left != wantLeft || top != wantTop) {
            mClamped = true;
            mPositionX += left - wantLeft;
            mPositionY += top - wantTop;
        }
    }
    mLeft = left, mTop = top;
    SetArea(left, top, left + mWidth, top + mHeight);
    if (cIKRWin* parent = GetParent())
        for (sItem& item : mItems) {
            if (!item.window) continue;
            // Item windows become children of the menu's parent, not of the menu, so the menu's
            // corner is added to their offsets.
            const int32_t ix = left + item.x, iy = top + item.y;
            item.window->SetArea(ix, iy, ix + item.window->GetWidth(), iy + item.window->GetHeight());
            item.window->SetFlag(kKRWinFlagEnabled, item.enabled);
            if (item.window->GetParent() != parent) parent->AddChild(item.window.Get());
        }
    mCurrent = -1;
    int32_t px = 0, py = 0;
    // A pointer already resting on an item selects it without moving. The placement and mTracking
    // must be set by now, because OnMouseMove depends on both.
    if (cIKRWinMgr* manager = GetWinMgr(); manager && manager->GetMousePosIn(this, &px, &py)) OnMouseMove(px, py, 0);
}

void cKRWinPieMenu::Close() {
    for (sItem& item : mItems)
        if (item.window)
            if (cIKRWin* parent = item.window->GetParent()) parent->RemoveChild(item.window.Get());
    mShown = false;
    // A closed menu must not keep swallowing the mouse.
    if (cIKRWinMgr* manager = GetWinMgr(); manager && manager->GetCapture() == this) manager->ReleaseCapture(this);
}

void cKRWinPieMenu::ShowMenu(int32_t x, int32_t y, bool armed, int32_t closeMode) {
    mModal = false;
    if (cIKRWinMgr* manager = GetWinMgr()) {
        if (cIKRWin* holder = manager->GetCapture(); holder && holder != this) manager->ReleaseCapture(holder);
        manager->SetCapture(this);
    }
    Open(x, y, armed, closeMode);
    // Reports the selection even when Open found no item under the pointer.
    Select(mCurrent, false);
}

int32_t cKRWinPieMenu::RunMenuModal() {
    // Must be set after ShowMenu, which clears it. EndModal then ends the manager's modal run
    // instead of closing the menu itself.
    mModal = true;
    cIKRWinMgr* manager = GetWinMgr();
    return manager ? manager->DoModal(this) : cIKRWinMgr::kModalFailed;
}

void cKRWinPieMenu::CloseIfOpen() {
    // A negative close mode leaves the menu open until Close is called directly.
    if (mCloseMode >= 0) Close();
}

void cKRWinPieMenu::EndModal(int32_t value) {
    if (!mModal) {
        CloseIfOpen();
        return;
    }
    if (cIKRWinMgr* manager = GetWinMgr()) manager->EndModal(static_cast<cIKRWin*>(this), value);
    // Later mouse moves are ignored from here on. Item windows and the capture are left to the
    // CloseIfOpen that Popup makes once the modal run returns.
    mShown = mTracking = false;
}

int32_t cKRWinPieMenu::cPart::Popup(int32_t x, int32_t y, bool armed, int32_t closeMode) {
    m->ShowMenu(x, y, armed, closeMode);
    const int32_t value = m->RunMenuModal();
    m->CloseIfOpen();
    return value;
}

// --- input --------------------------------------------------------------------------

bool cKRWinPieMenu::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (!mTracking) return false;
    // A moved window no longer has the centre under the pointer: ask where it really is.
    if (mClamped)
        if (cIKRWinMgr* manager = GetWinMgr()) manager->GetMousePosIn(this, &x, &y);
    const int32_t hit = HitTestPoint(x, y);
    // Resting on one item sends no repeated change message, while the track message goes out for
    // each handled move.
    if (hit != mCurrent) Select(hit, false);
    if (mCancelOutside && mOuterRadius != 0 && mCurrent == -1 && float(mOuterRadius) < mDistance) Select(-1, true);
    Notify(cIKRWinPieMenu::kMessageTrack, reinterpret_cast<uintptr_t>(static_cast<cIKRWin*>(this)));
    return true;
}

bool cKRWinPieMenu::OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) {
    mShowPressed = false;
    // In an armed menu the press itself commits, through the release handler. Otherwise it arms
    // the menu and the release commits.
    if (mArmed && mSelectOnPress) return OnLeftUp(x, y, modifiers);
    OnMouseMove(x, y, modifiers);
    mArmed = true;
    return true;
}

bool cKRWinPieMenu::OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) {
    mShowPressed = false;
    OnMouseMove(x, y, modifiers);
    // Tested after the move, which may have dismissed a modal menu and cleared mTracking; a second
    // commit must not follow.
    if (mTracking) {
        // An unarmed menu can be opened by a press, dragged across and released on an item to
        // choose it. A release near the centre, or in a window that was pushed back, only arms it.
        if (mArmed) {
            Select(mCurrent, true);
        } else if (mClamped || mDistance <= float(mInnerRadius)) {
            mArmed = true;  // the menu stays open for a second click
        } else {
            Select(mCurrent, true);
        }
    }
    mClamped = false;
    return true;
}

bool cKRWinPieMenu::OnKeyDown(uint32_t key, uintptr_t, uintptr_t) {
    if (key == kEscapeKey) {
        mCurrent = -1;
        // The second parameter is the key code here, where Select passes the window. EndModal is
        // called directly, so close mode 0 does not keep the menu open.
        Notify(cIKRWinPieMenu::kMessageDismissed, kEscapeKey);
        EndModal(mCurrent);
        return true;
    }
    Notify(cIKRWinPieMenu::kMessageKey, key);
    return false;
}

bool cKRWinPieMenu::OnCharacter(uint32_t character) {
    // Only the low byte is sent, sign-extended: 0xE9 arrives as -23 when read as signed. The base
    // class gets the full value.
    Notify(cIKRWinPieMenu::kMessageChar, uintptr_t(intptr_t(int8_t(uint8_t(character)))));
    return cKRWin::OnCharacter(character);
}

// --- painting -----------------------------------------------------------------------

uint32_t cKRWinPieMenu::ArgbOf(uint32_t deviceColor) {
    return DeviceColorToRGB(deviceColor) | 0xff000000u;
}

bool cKRWinPieMenu::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    const cKRRect local = *LocalRect();
    const int32_t ox = local.left, oy = local.top;
    if (mCenterImage) {
        const cKRRect source{0, 0, mCenterImage->GetWidth(), mCenterImage->GetHeight()};
        const cKRRect dest = Shifted(mCenterImageRect, ox, oy);
        canvas->StretchBlit(mCenterImage.Get(), &source, &dest);
    }
    const uint32_t fill = GetFillDeviceColor();
    const cKRRect caption = Shifted(mCaptionRect, ox, oy);
    const int32_t cw = caption.right - caption.left, ch = caption.bottom - caption.top;
    // A true answer from DrawCenter replaces the default drawing. An empty caption gets no default
    // box, yet AfterDrawCenter is still called.
    if ((!mOwnerDraw ||
         !mOwnerDraw->DrawCenter(&mPart, mCaption.CStr(), caption.left, caption.top, cw, ch, mPressedColor, fill)) &&
        mCaption.Length() != 0)
        DrawItemBox(mCaption.CStr(), -1, mCaption.Length(), mFont.Get(), mPressedColor, fill, caption);
    if (mOwnerDraw) mOwnerDraw->AfterDrawCenter(&mPart, mCaption.CStr(), caption.left, caption.top, cw, ch, mPressedColor, fill);
    for (size_t i = 0; i < mItems.size(); ++i) {
        const sItem& item = mItems[i];
        // Neither kind reaches the owner-draw hooks: a disabled item leaves a gap, and an item
        // window is not drawn by the menu.
        if (!item.enabled || item.window) continue;
        const bool current = int32_t(i) == mCurrent;
        const uint32_t color = current ? (mShowPressed ? mPressedColor : mCurrentColor) : mNormalColor;
        const int32_t x = ox + item.x, y = oy + item.y;
        if (!mOwnerDraw ||
            !mOwnerDraw->DrawItem(&mPart, int32_t(i), item.text.CStr(), x, y, item.width, item.height, color, fill))
            DrawItemBox(item.text.CStr(), int32_t(i), item.text.Length(), mFont.Get(), color, fill,
                        {x, y, x + item.width, y + item.height});
        if (mOwnerDraw)
            mOwnerDraw->AfterDrawItem(&mPart, int32_t(i), item.text.CStr(), x, y, item.width, item.height, color, fill);
    }
    return true;
}

void cKRWinPieMenu::DrawRoundedBox(uint32_t color, int32_t x, int32_t y, int32_t w, int32_t h) {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return;
    canvas->SetColor0(ArgbOf(color));
    const cKRRect body{x + 2, y + 2, x + w - 2, y + h - 2};
    canvas->FillRect(&body);
    const struct {
        int32_t ring, inset;
    } rings[] = {{1, 1}, {2, 3}};
    // The lines around the body get shorter outwards, which rounds the corners. For a box 20 wide
    // at x 0, the body spans 2 to 18, the next line above it 3 to 17 and the outermost 5 to 15.
    for (const auto& r : rings) {
        const cKRRect top{x + 2 + r.inset, y + 2 - r.ring, x + w - 2 - r.inset, y + 3 - r.ring};
        const cKRRect bottom{x + 2 + r.inset, y + h - 3 + r.ring, x + w - 2 - r.inset, y + h - 2 + r.ring};
        const cKRRect left{x + 2 - r.ring, y + 2 + r.inset, x + 3 - r.ring, y + h - 2 - r.inset};
        const cKRRect right{x + w - 3 + r.ring, y + 2 + r.inset, x + w - 2 + r.ring, y + h - 2 - r.inset};
        // In a small box a line can shrink to nothing: at a width of 10 the outermost would run
        // from 5 to 5 and is skipped.
        for (const cKRRect* line : {&top, &bottom, &left, &right})
            if (line->right > line->left && line->bottom > line->top) canvas->FillRect(line);
    }
}

void cKRWinPieMenu::DrawItemBox(const char* text, int32_t index, uint32_t length, cIKRFont* font, uint32_t textColor,
                                uint32_t boxColor, const cKRRect& box) {
    DrawRoundedBox(boxColor, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cITovShapeRenderer* canvas = GetTargetCanvas();
    cITovBuffer* target = GetTargetBuffer();
    if (!font || !canvas || !target) return;
    canvas->Flush();  // the text goes straight into the buffer, over the box
    int32_t dx = kTextInset, dy = kTextInset;
    if (mOwnerDraw) {
        // A negative index stands for the caption. The offsets start at the usual inset, which
        // stays in force if the owner leaves them alone.
        if (index < 0) mOwnerDraw->GetCenterTextOffset(&mPart, text, &dx, &dy);
        else mOwnerDraw->GetItemTextOffset(&mPart, index, text, &dx, &dy);
    }
    const cKRRect local = *LocalRect();
    cKRFontUTF8Scope utf8(font);
    font->DrawText(target, box.left + dx, box.top + dy, text, length, ArgbOf(textColor), kKRFontOwnColor, &local,
                   nullptr);
}
