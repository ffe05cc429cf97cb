/*
 * Runs a file browser window built from child controls: a look-in box with a drop-down list, a
 * file list, a name field, a type combo, buttons and labels. A table gives each control its kind
 * and default area, and mElements holds the created windows by the same index. Init prepares
 * fonts, colours and images before it creates the controls, since their setup reads them. Many
 * setters just store a value and mark the layout, and the next DrawContent lays out and refreshes.
 * Notifications from the controls enter through DoMessage, which hands them to RouteCommand or
 * RouteGrid; OK, Cancel and name changes are passed on to the notify target.
 */
#include "controls/KRWinFileBrowser.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/IKRWinCombo.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/KRCanvasDraw.h"
#include "controls/KRFontUTF8Scope.h"
#include "controls/KRWinBtn.h"
#include "controls/KRWinCombo.h"
#include "controls/KRWinGrid.h"
#include "controls/KRWinText.h"
#include "controls/KRWinTextEdit.h"
#include "framework/com/KRCOM.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"
#include "windows/IKRWinText.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t kKeyEnter = 13;
constexpr uint32_t kKeyEscape = 27;
constexpr int32_t kHitCell = 5;
constexpr uint8_t kAlignCentred = 6;
constexpr uint32_t kInitialBackgroundRGB = 0xff7c90ffu;
constexpr uint32_t kHighlightTextRGB = 0xffffff;
constexpr uint32_t kHighlightBackRGB = 0x08246b;  // (8, 36, 107)
constexpr uint32_t kDropListStyle = cIKRWinGrid::kDefaultStyle;
constexpr int32_t kDropListNameColumnWidth = 300;

// What each element is: its class and default area in the browser's coordinates.
enum class eKind { kGrid, kButton, kTextEdit, kCombo, kText };
struct sElementSpec {
    uint32_t id;
    eKind kind;
    cKRRect area;
    const char* caption;
};
// The rows must stand in id order from kElementFirst without gaps, because SpecOf finds a row by
// id - kElementFirst. The drive list has an empty area here, as OpenDriveList works out its place
// from the look-in box.
constexpr sElementSpec kElementSpecs[] = {
    {cIKRWinFileBrowser::kElementLookIn, eKind::kGrid, {64, 4, 310, 26}, nullptr},
    {cIKRWinFileBrowser::kElementDriveList, eKind::kGrid, {0, 0, 0, 0}, nullptr},
    {cIKRWinFileBrowser::kElementDropButton, eKind::kButton, {312, 7, 326, 25}, nullptr},
    {cIKRWinFileBrowser::kElementUpButton, eKind::kButton, {335, 4, 356, 26}, nullptr},
    {cIKRWinFileBrowser::kElementNewFolderButton, eKind::kButton, {360, 4, 381, 26}, nullptr},
    {cIKRWinFileBrowser::kElementFileList, eKind::kGrid, {4, 32, 390, 170}, nullptr},
    {cIKRWinFileBrowser::kElementFileName, eKind::kTextEdit, {86, 180, 302, 200}, nullptr},
    {cIKRWinFileBrowser::kElementFileType, eKind::kCombo, {86, 210, 302, 230}, nullptr},
    {cIKRWinFileBrowser::kElementOK, eKind::kButton, {316, 178, 390, 200}, "OK"},
    {cIKRWinFileBrowser::kElementCancel, eKind::kButton, {316, 208, 390, 230}, "Cancel"},
    {cIKRWinFileBrowser::kElementLookInLabel, eKind::kText, {8, 4, 64, 24}, "Look in:"},
    {cIKRWinFileBrowser::kElementFileNameLabel, eKind::kText, {8, 180, 86, 200}, "File name:"},
    {cIKRWinFileBrowser::kElementFileTypeLabel, eKind::kText, {8, 210, 86, 230}, "Files of type:"},
};

// Does no range check, so an id from outside must pass IsElementId first.
const sElementSpec& SpecOf(uint32_t id) { return kElementSpecs[id - cIKRWinFileBrowser::kElementFirst]; }

bool IsElementId(uint32_t id) {
    return id >= cIKRWinFileBrowser::kElementFirst && id <= cIKRWinFileBrowser::kElementLast;
}

// The child made through the component system, else constructed directly.
template <class Interface>
cKRAutoRef<Interface> Make(uint32_t clsid, cIKRUnknown* (*construct)()) {
    cKRAutoRef<Interface> made;
    // A class the component system can supply takes precedence; the direct constructor is the
    // fallback. The result may still be null, so callers must test it.
    if (KRCreateInstance(clsid, made.Receive()) && made) return made;
    cKRAutoRef<cIKRUnknown> direct(construct ? construct() : nullptr);
    // The query gives made a reference of its own, which keeps the object alive once direct goes
    // out of scope.
    if (direct) direct->QueryInterface(Interface::kIID, made.ReceiveVoid());
    return made;
}

// The file list's line colour: the stored colour while the lines are on ("...gridenabled"),
// else the no-colour marker, so that lines switched off are not drawn.
uint32_t ListLineColor(bool enabled, uint32_t device) { return enabled ? device : cKRWinGridStyle::kUnsetColor; }

}  // namespace

cKRWinFileBrowser::cKRWinFileBrowser() {
    // The browser's own styles start with no font, no colours and no flags.
    for (cKRWinGridStyle& style : mTextStyles) style.flags = 0;
}

cIKRUnknown* cKRWinFileBrowser::Create() {
    // Without a window manager no browser is made, and the caller gets null.
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWinFileBrowser*>(new cKRWinFileBrowser);
}

// The destructor names its own class's Shutdown, as a virtual call here would not reach a derived
// class either. Shutdown may have run before, so it must stand being run twice.
cKRWinFileBrowser::~cKRWinFileBrowser() { cKRWinFileBrowser::Shutdown(); }

bool cKRWinFileBrowser::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRWinFileBrowser::kIID) {
        *out = static_cast<cIKRWinFileBrowser*>(this);
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

void cKRWinFileBrowser::Destroy() {
    // The object is reference counted: leaving its parent drops the parent's reference, and
    // the destructor runs when the last holder lets go, never under a holder's feet.
    cKRAutoRef<cIKRWin> hold(static_cast<cKRWin*>(this));
    Shutdown();
    if (cIKRWin* parent = GetParent()) parent->RemoveChild(this);
}

bool cKRWinFileBrowser::Close(int32_t result) {
    cIKRWinMgr* manager = GetWinMgr();
    // A modal browser ends its run with the result. Otherwise the parent is asked to delete the
    // window through a posted message, so the handler that called Close can finish first; the
    // result is not used then.
    if (TestFlag(kKRWinFlagModal)) return manager && manager->EndModal(static_cast<cIKRWin*>(this), result);
    return PostMessage(GetParent(), kKRWinDeleteWindow, reinterpret_cast<uintptr_t>(static_cast<cIKRWin*>(this)), 0, 0);
}

// --- styles, elements, images -----------------------------------------------------------------------

bool cKRWinFileBrowser::SetStyle(uint32_t style) {
    // The exclusive or leaves just the bits that differ: going from 0x5 to 0x6 gives 0x3. Setting
    // the same style again therefore costs no refresh.
    const uint32_t changed = style ^ mStyle;
    if (!changed) return true;
    mStyle = style;
    if (changed & kStyleOpaque) {
        ApplyBufferFlags();
        Invalidate();
    } else if (changed & (kStyleBackDir | kStyleDirectories | kStyleFiles)) {
        // These bits decide what is listed. Before Init there is nothing to refresh yet, and Init
        // does its own Refresh at the end.
        if (TestFlag(kKRWinFlagInitialized)) Refresh();
    }
    return true;
}

void cKRWinFileBrowser::ApplyBufferFlags() {
    // An opaque browser gets a pixel buffer without the transparent and erase flags; any other
    // gets both flags, which must change together.
    if (mStyle & kStyleOpaque) {
        SetFlag(kKRWinFlagBufferTransparent | kKRWinFlagBufferErase, false);
        SetFlag(kKRWinFlagPixelBuffer, true);
    } else {
        SetFlag(kKRWinFlagBufferTransparent | kKRWinFlagBufferErase, true);
    }
}

bool cKRWinFileBrowser::IsElementOn(uint32_t id) const {
    // Tells whether the element is switched on, not whether its window exists: the two differ
    // before CreateElements has run or when making the window failed.
    return IsElementId(id) && mElements[id - kElementFirst].on;
}

bool cKRWinFileBrowser::ShowElement(uint32_t id, bool show) {
    if (!IsElementId(id)) return false;
    sElement& element = mElements[id - kElementFirst];
    if (element.on == show) return true;
    // Switching an element on makes no window here; that is left to CreateElements. Switching it
    // off removes the window at once.
    element.on = show;
    if (!show && element.window) {
        RemoveChild(element.window);
        // RemoveChild ends the tie to the parent, and this releases the reference held by
        // mElements. The slot is null before the release, so nothing can reach the window through
        // it.
        std::exchange(element.window, nullptr)->Release();
    }
    return true;
}

bool cKRWinFileBrowser::SetIcon(uint32_t index, cITovBuffer* image) {
    if (index >= kIconCount) return false;
    mIcons[index] = image;
    return true;
}

bool cKRWinFileBrowser::SetButtonImage(uint32_t index, cITovBuffer* image) {
    if (index >= kButtonImageCount) return false;
    mButtonImages[index] = image;
    // The position in this array is the image index: 0 OK, 1 Cancel, 2 up, 3 new folder.
    // SetUpElement uses the same numbers, so both must change together.
    static constexpr uint32_t kButtons[kButtonImageCount] = {kElementOK, kElementCancel, kElementUpButton,
                                                            kElementNewFolderButton};
    // The image is stored even when the button does not exist yet, and SetUpElement picks it up
    // later. An existing button is updated at once, but a null image leaves its picture as it is.
    cKRAutoRef<cIKRWinBtn> button;
    if (FindChildAs(kButtons[index], cIKRWinBtn::kIID, button.ReceiveVoid()) && button && image)
        button->SetImage(kKRBtnStyleStandard, image, nullptr);
    return true;
}

cKRRect cKRWinFileBrowser::DefaultElementArea(uint32_t id) { return IsElementId(id) ? SpecOf(id).area : cKRRect{}; }

bool cKRWinFileBrowser::PlaceElement(uint32_t id, const cKRRect& area) {
    // An unknown id and an element without a window both end in false.
    cIKRWin* window = IsElementId(id) ? mElements[id - kElementFirst].window : nullptr;
    return window && window->SetArea(area.left, area.top, area.right, area.bottom);
}

cIKRWinGrid* cKRWinFileBrowser::Grid(uint32_t id) {
    cKRAutoRef<cIKRWinGrid> grid;
    // Null comes back for an unknown id, an element without a window, or a window that is not a
    // grid. The caller gets no reference of its own, so it must not release the pointer or use it
    // after the element is gone.
    if (!IsElementId(id) || !mElements[id - kElementFirst].window) return nullptr;
    mElements[id - kElementFirst].window->QueryInterface(cIKRWinGrid::kIID, grid.ReceiveVoid());
    return grid.Get();  // the element reference keeps it alive
}

// --- text styles --------------------------------------------------------------------------------------

cIKRFont* cKRWinFileBrowser::FontOf(int style) const {
    // A style without its own font falls back to the default font, which can be null as well, so
    // the result may be null.
    return mTextStyles[style].font ? mTextStyles[style].font : mDefaultFont.Get();
}

bool cKRWinFileBrowser::GetStyleFontId(int style, uint32_t* id) {
    // This is the id last given to SetStyleFontId. SetStyleFont does not change it, so after a
    // direct font change the id and the font in use can differ.
    if (!id) return false;
    *id = mFontIds[style];
    return true;
}

bool cKRWinFileBrowser::GetStyleRGB(int style, uint32_t index, uint32_t* rgb) {
    // The alpha byte is forced to full in the result: a colour that converts to 0x08246b is
    // returned as 0xff08246b.
    if (!rgb || index >= cKRWinGridStyle::kColorCount) return false;
    *rgb = DeviceColorToRGB(mTextStyles[style].colors[index]) | 0xff000000u;
    return true;
}

uint32_t cKRWinFileBrowser::GetStyleColor(int style, uint32_t index) {
    // An index out of range yields the no-colour marker rather than an error, since the return
    // value has no room for a failure flag.
    return index < cKRWinGridStyle::kColorCount ? mTextStyles[style].colors[index] : cKRWinGridStyle::kUnsetColor;
}

bool cKRWinFileBrowser::SetStyleFont(int style, cIKRFont* font) {
    // The new font gets its reference before the old one loses its own. In the other order,
    // setting the same font again could destroy it when this style was its last holder.
    if (font) font->AddRef();
    if (cIKRFont* old = std::exchange(mTextStyles[style].font, font)) old->Release();
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::SetStyleFontId(int style, uint32_t id) {
    mFontIds[style] = id;
    // Before Init a style without a font just remembers the id, and Init calls this method again
    // for the ids that are not zero. An id of 0 stands for the default font once fonts are looked
    // up.
    if (!TestFlag(kKRWinFlagInitialized) && !mTextStyles[style].font) return true;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cIKRFont* font = controls ? controls->GetFont(id ? id : cIKRWinCtrlMgr::kDefaultFontID) : nullptr;
    return SetStyleFont(style, font);
}

bool cKRWinFileBrowser::SetStyleRGB(int style, uint32_t index, uint32_t rgb) {
    // The alpha byte is cut off before conversion, so 0xff08246b and 0x08246b give the same device
    // colour.
    return SetStyleColor(style, index, MakeDeviceColorRGB(rgb & 0xffffff));
}

bool cKRWinFileBrowser::SetStyleColor(int style, uint32_t index, uint32_t device) {
    if (index >= cKRWinGridStyle::kColorCount) return false;
    mTextStyles[style].colors[index] = device;
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::SetStyleAlignment(int style, int32_t code) {
    mTextStyles[style].horizontalAlign = uint8_t(code);
    MarkForRelayout();
    return true;
}

// --- colours and appearance ---------------------------------------------------------------------------

void cKRWinFileBrowser::ApplyGridColors() {
    // Before the file list exists there is nothing to colour; SetUpElement applies the same stored
    // values when it creates the grid. Column lines come first in the call, row lines second.
    if (cIKRWinGrid* list = Grid(kElementFileList))
        list->SetGridLineColors(ListLineColor(mColumnGrid, mColumnGridColor), ListLineColor(mLineGrid, mLineGridColor));
    MarkForRelayout();
}

bool cKRWinFileBrowser::GetLineGrid(bool* enabled, uint32_t* device) {
    // Either pointer may be null when the caller wants just one of the two values.
    if (enabled) *enabled = mLineGrid;
    if (device) *device = mLineGridColor;
    return true;
}

bool cKRWinFileBrowser::SetLineGrid(bool enabled, uint32_t device) {
    // The colour is stored even when the lines are switched off, so it can still be read back;
    // ListLineColor hides it from the grid.
    mLineGrid = enabled, mLineGridColor = device;
    ApplyGridColors();
    return true;
}

bool cKRWinFileBrowser::GetLineGridColorRGB(uint32_t* rgb) {
    if (!rgb) return false;
    *rgb = DeviceColorToRGB(mLineGridColor) | 0xff000000u;
    return true;
}

// Passes the present on/off state along, so changing the colour does not switch the lines on.
bool cKRWinFileBrowser::SetLineGridColorRGB(uint32_t rgb) { return SetLineGrid(mLineGrid, MakeDeviceColorRGB(rgb)); }

bool cKRWinFileBrowser::GetColumnGrid(bool* enabled, uint32_t* device) {
    if (enabled) *enabled = mColumnGrid;
    if (device) *device = mColumnGridColor;
    return true;
}

bool cKRWinFileBrowser::SetColumnGrid(bool enabled, uint32_t device) {
    mColumnGrid = enabled, mColumnGridColor = device;
    ApplyGridColors();
    return true;
}

bool cKRWinFileBrowser::GetColumnGridColorRGB(uint32_t* rgb) {
    if (!rgb) return false;
    *rgb = DeviceColorToRGB(mColumnGridColor) | 0xff000000u;
    return true;
}

bool cKRWinFileBrowser::SetColumnGridColorRGB(uint32_t rgb) {
    return SetColumnGrid(mColumnGrid, MakeDeviceColorRGB(rgb));
}

bool cKRWinFileBrowser::GetHighlightColors(uint32_t* text, uint32_t* background) {
    // The answer comes from the file name style alone. SetHighlightColors writes all styles alike,
    // but a SetStyleColor with index 4 or 5 on another style does not show here.
    if (text) *text = mTextStyles[kFileNameStyle].colors[4];
    if (background) *background = mTextStyles[kFileNameStyle].colors[5];
    return true;
}

bool cKRWinFileBrowser::SetHighlightColors(uint32_t text, uint32_t background) {
    // Colour index 4 is the highlighted text and 5 its background, in every style.
    for (cKRWinGridStyle& style : mTextStyles) style.colors[4] = text, style.colors[5] = background;
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::SetDefaultFont(cIKRFont* font) {
    mDefaultFont = font;
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::SetOutline(bool on) {
    if (on == mOutline) return true;
    mOutline = on;
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::GetBackgroundColorRGB(uint32_t* rgb) {
    if (!rgb) return false;
    *rgb = mBackgroundRGB;
    return true;
}

bool cKRWinFileBrowser::SetBackgroundColorRGB(uint32_t rgb) {
    // Full alpha is stored, so GetBackgroundColorRGB returns 0xff08246b after 0x08246b was set.
    // Setting a colour also switches background drawing on, because DrawContent skips the fill
    // while mOpaque is false.
    mBackgroundRGB = rgb | 0xff000000u;
    mOpaque = true;
    Invalidate();
    return true;
}

bool cKRWinFileBrowser::SetBackgroundColor(uint32_t device) {
    return SetBackgroundColorRGB(DeviceColorToRGB(device));
}

bool cKRWinFileBrowser::SetBackgroundImage(cITovBuffer* image) {
    // An image takes the place of the fill colour in DrawContent. Setting null brings the colour
    // back, and the background stays switched on in either case.
    mBackgroundImage = image;
    mOpaque = true;
    Invalidate();
    return true;
}

bool cKRWinFileBrowser::SetBackgroundTransparent(bool transparent) {
    mOpaque = !transparent;
    if (transparent) SetFlag(kKRWinFlagBufferTransparent | kKRWinFlagBufferErase, true);
    Invalidate();
    return true;
}

// --- lifecycle ------------------------------------------------------------------------------------------

bool cKRWinFileBrowser::Init() {
    // A second call changes nothing, so colours and fonts set after the first Init are not
    // overwritten by the defaults below.
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cKRWin::Init();
    SetSize(kWidth, kHeight);
    MakeIcons();
    BuildDriveList();
    ChooseStartPath();
    // A current path set before Init is kept; the start path just fills the gap.
    if (mCurrent.Length() == 0) mCurrent = mStartPath;
    mBackgroundRGB = kInitialBackgroundRGB;
    SetColumns3(kColumnIcon, kColumnEmpty, kColumnName);
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // A default font given before Init is kept as well. When the control manager's font is taken,
    // the rows grow to fit it: with a row height of 16 and a cell height of 20 the rows become 20
    // high, while a smaller font leaves them at 16.
    if (!mDefaultFont && controls) {
        mDefaultFont = controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID);
        if (mDefaultFont && mDefaultFont->GetCellHeight() > mRowHeight) mRowHeight = mDefaultFont->GetCellHeight();
    }
    SetSpacing(5, 5, 5);
    mIconColumnWidth = mExtensionColumnWidth = kDefaultColumnWidth;
    SetRowHeight(mRowHeight);
    SetLineGrid(false, 0);
    SetColumnGrid(false, 0);
    mTextStyles[kIconStyle].verticalAlign = kAlignCentred;
    mTextStyles[kDriveNameStyle].verticalAlign = kAlignCentred;
    SetHighlightColors(MakeDeviceColorRGB(kHighlightTextRGB), MakeDeviceColorRGB(kHighlightBackRGB));
    SetOutline(true);
    ApplyBufferFlags();
    // Ids stored before Init are turned into fonts here; zero means none was chosen, and such a
    // style goes on using the default font.
    for (int style = 0; style < 3; ++style)
        if (mFontIds[style]) SetStyleFontId(style, mFontIds[style]);
    // The images must exist before CreateElements, because SetUpElement hands them to the buttons
    // as it creates them.
    MakeButtonImages();
    if (CreateElements()) {
        SetFilterGroup(mFilterGroup);
        LayoutElements();
        Refresh();
    }
    // Layout and listing are up to date now, so the first DrawContent need not repeat what the
    // setters above asked for.
    mRelayout = false;
    return true;
}

bool cKRWinFileBrowser::Shutdown() {
    // Every step leaves an empty or null value behind, so running Shutdown again from the
    // destructor releases nothing twice. Style fonts and element windows are raw pointers with a
    // counted reference and need the explicit Release.
    ClearEntries();
    ClearLookInList();
    ClearFilters();
    for (sElement& element : mElements)
        if (element.window) std::exchange(element.window, nullptr)->Release();
    mDefaultFont.Reset();
    for (auto& icon : mIcons) icon.Reset();
    for (auto& image : mButtonImages) image.Reset();
    mArrowImage.Reset();
    mBackgroundImage.Reset();
    mRetiredDropList.Reset();
    for (cKRWinGridStyle& style : mTextStyles)
        if (style.font) std::exchange(style.font, nullptr)->Release();
    return cKRWin::Shutdown();
}

bool cKRWinFileBrowser::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The children are not moved here. The next DrawContent does it, so several size changes in a
    // row cost one layout.
    MarkForRelayout();
    return cKRWin::SetArea(left, top, right, bottom);
}

bool cKRWinFileBrowser::DrawContent() {
    if (mOpaque) {
        cITovShapeRenderer* canvas = GetTargetCanvas();
        const cKRRect local = *LocalRect();
        if (canvas && !local.IsEmpty()) {
            // The whole image is stretched over the client area, whatever its proportions.
            if (mBackgroundImage) {
                cKRRect source{0, 0, mBackgroundImage->GetWidth(), mBackgroundImage->GetHeight()};
                canvas->StretchBlit(mBackgroundImage.Get(), &source, &local);
            } else {
                KRCanvasFill(canvas, local, mBackgroundRGB | 0xff000000u);
            }
        }
    }
    if (mRelayout) {
        // The mark is cleared before the work starts, so a change marked during layout or refresh
        // is kept for the next draw instead of being lost.
        mRelayout = false;
        LayoutElements();
        Refresh();
    }
    return true;
}

// --- elements ---------------------------------------------------------------------------------------------

cIKRWin* cKRWinFileBrowser::MakeElement(uint32_t id) {
    const sElementSpec& spec = SpecOf(id);
    cIKRWin* window = nullptr;
    // Takes one more reference for the caller, because the smart pointer passed in drops its own
    // when it goes out of scope. It serves the classes that offer GetWin; the others are handled
    // in their own cases through GetWindow.
    auto take = [&](auto made) {
        if (made) {
            window = made->GetWin();
            window->AddRef();
        }
    };
    switch (spec.kind) {
    case eKind::kGrid: {
        cKRAutoRef<cIKRWinGrid> grid = Make<cIKRWinGrid>(cIKRWinGrid::kCLSID, &cKRWinGrid::Create);
        if (grid) {
            window = grid->GetWindow();
            window->AddRef();
        }
        break;
    }
    case eKind::kButton: {
        cKRAutoRef<cIKRWinBtn> button = Make<cIKRWinBtn>(cIKRWinBtn::kCLSID, &cKRWinBtn::Create);
        if (button) {
            window = button->GetWindow();
            window->AddRef();
        }
        break;
    }
    case eKind::kTextEdit: take(Make<cIKRWinTextEdit>(cIKRWinTextEdit::kCLSID, &cKRWinTextEdit::Create)); break;
    case eKind::kCombo: {
        cKRAutoRef<cIKRWinCombo> combo = Make<cIKRWinCombo>(cIKRWinCombo::kCLSID, &cKRWinCombo::Create);
        if (combo) {
            window = combo->GetWindow();
            window->AddRef();
        }
        break;
    }
    case eKind::kText: take(Make<cIKRWinText>(cIKRWinText::kCLSID, &cKRWinText::Create)); break;
    }
    if (!window) return nullptr;
    // The id and area are set before the window joins the tree, so it is never a child without
    // them.
    window->SetId(id);
    window->SetArea(spec.area.left, spec.area.top, spec.area.right, spec.area.bottom);
    // When the parent refuses the child, the extra reference is given back and the element stays
    // without a window. On success that reference passes to the caller, which keeps it in
    // mElements.
    if (!AddChild(window)) {
        window->Release();
        return nullptr;
    }
    return window;
}

void cKRWinFileBrowser::SetUpElement(uint32_t id, cIKRWin* window) {
    const uint32_t black = MakeDeviceColor(0, 0, 0), white = MakeDeviceColor(255, 255, 255);
    const sElementSpec& spec = SpecOf(id);
    cKRAutoRef<cIKRWinGrid> grid;
    cKRAutoRef<cIKRWinBtn> button;
    cKRAutoRef<cIKRWinTextEdit> edit;
    cKRAutoRef<cIKRWinCombo> combo;
    cKRAutoRef<cIKRWinText> text;
    switch (spec.kind) {
    case eKind::kGrid:
        if (!window->QueryInterface(cIKRWinGrid::kIID, grid.ReceiveVoid())) return;
        // The look-in box is a grid of two columns, icon and name, used as a single line: no
        // lines, no wrapping and no scroll bars. Its height follows the row height plus 2, so a
        // row height of 16 gives 18.
        if (id == kElementLookIn) {
            grid->SetListMode(2, 0, true);
            grid->SetGridLineColors(cKRWinGridStyle::kUnsetColor, cKRWinGridStyle::kUnsetColor);
            grid->RemoveStyle(cIKRWinGrid::kCellWrap | cIKRWinGrid::kHScroll | cIKRWinGrid::kVScroll);
            window->SetHeight(mRowHeight + 2);
        } else {
            grid->SetListMode(mColumnCount, 1, false);
            grid->SetGridLineColors(ListLineColor(mColumnGrid, mColumnGridColor),
                                    ListLineColor(mLineGrid, mLineGridColor));
            grid->RemoveStyle(cIKRWinGrid::kHScroll);
        }
        grid->AddStyle(cIKRWinGrid::kCellOverlap);
        if (mDefaultFont) grid->SetFont(mDefaultFont.Get());
        grid->SetFillDeviceColor(white);
        grid->SetDeviceColor(black, 0);
        grid->SetDeviceColor(white, 1);
        grid->SetGutters(1, 1, 1, 1);
        grid->SetOutline(mOutline, black);
        break;
    case eKind::kButton: {
        if (!window->QueryInterface(cIKRWinBtn::kIID, button.ReceiveVoid())) return;
        // Automatic sizing is switched off before the caption and image go in, so that they do not
        // decide the button's size.
        button->SetButtonFlag(kKRBtnFlagAutoSize, false);
        cITovBuffer* image = nullptr;
        if (id == kElementDropButton) image = mArrowImage.Get();
        if (id == kElementUpButton) image = mButtonImages[2].Get();
        if (id == kElementNewFolderButton) image = mButtonImages[3].Get();
        if (id == kElementOK) image = mButtonImages[0].Get();
        if (id == kElementCancel) image = mButtonImages[1].Get();
        if (spec.caption) button->SetCaption(spec.caption);
        button->SetImage(kKRBtnStyleStandard, image, nullptr);
        // The table's area is set once more after the caption and image, so it holds whatever
        // those calls did to the size.
        window->SetArea(spec.area.left, spec.area.top, spec.area.right, spec.area.bottom);
        break;
    }
    case eKind::kTextEdit:
        if (!window->QueryInterface(cIKRWinTextEdit::kIID, edit.ReceiveVoid())) return;
        // The change notification is what makes DoMessage report a new selection to the notify
        // target.
        edit->AddFlags(kKRTextEditSingleLine | kKRTextEditNotifyOnChange);
        if (mDefaultFont) edit->SetFont(mDefaultFont.Get());
        edit->SetDeviceColor(0, black);
        edit->SetDeviceColor(1, white);
        edit->SetDeviceColor(4, white);
        edit->SetDeviceColor(5, black);
        break;
    case eKind::kCombo:
        if (!window->QueryInterface(cIKRWinCombo::kIID, combo.ReceiveVoid())) return;
        combo->SetEditable(false);
        if (mDefaultFont) combo->SetFont(mDefaultFont.Get());
        window->SetFillDeviceColor(white);
        combo->SetDeviceColor(kKRComboColorText, black);
        // Names are added at the end in group order, so a combo index is also a filter group
        // index. RouteCommand relies on this when it passes the combo's selection to
        // SetFilterGroup.
        for (size_t group = 0; group < mFilterGroups.size(); ++group)
            combo->InsertItem(mFilterGroups[group].name.CStr(), cIKRWinCombo::kAtEnd, 0);
        // No notification is asked for, as this shows the group already in force rather than a
        // choice by the user.
        combo->SetSelection(mFilterGroup, false);
        break;
    case eKind::kText:
        if (!window->QueryInterface(cIKRWinText::kIID, text.ReceiveVoid())) return;
        text->SetText(spec.caption);
        text->SetColor(0, 0x000000);
        text->SetOpaque(false);
        if (mDefaultFont) text->SetFont(mDefaultFont.Get());
        break;
    }
}

bool cKRWinFileBrowser::CreateElements() {
    for (const sElementSpec& spec : kElementSpecs) {
        sElement& element = mElements[spec.id - kElementFirst];
        // The drive list is left out because OpenDriveList makes it each time it opens. Elements
        // that already have a window are skipped too, so a later call adds just what is lacking.
        if (spec.id == kElementDriveList || !element.on || element.window) continue;
        element.window = MakeElement(spec.id);
        if (element.window) SetUpElement(spec.id, element.window);
    }
    return true;
}

// --- Look-in box and drop-down list -------------------------------------------------------------------

void cKRWinFileBrowser::ShowLookInBox() {
    cIKRWinGrid* box = Grid(kElementLookIn);
    // The node index may be negative or past the end when no node is current; the box then keeps
    // what it shows.
    if (!box || mCurrentNode < 0 || mCurrentNode >= int32_t(mNodes.size())) return;
    const sLookInNode& node = mNodes[size_t(mCurrentNode)];
    box->ClearSelection();
    box->SetCellStyle(0, 0, &mTextStyles[kDriveNameStyle]);
    box->SetCellStyle(1, 0, &mTextStyles[kDriveNameStyle]);
    // Without an icon the first column shrinks to nothing and the name starts at the left edge.
    int32_t iconWidth = 0;
    if (node.icon) {
        box->SetCellImage(0, 0, node.icon, 1);
        box->SetCellStyle(0, 0, &mTextStyles[kIconStyle]);
        iconWidth = node.icon->GetWidth() + 2;
    }
    box->SetColumnWidth(0, 1, iconWidth);
    cKRString name(node.name);
    // The name is fitted to the space beside the icon. In the default box, 310 - 64 = 246 wide, a
    // 16 wide icon takes 18, which leaves 246 - 18 - 3 = 225 for the text. The copy is changed,
    // not the node's own name.
    KRFileBrowserFitText(name, box->GetWindow()->GetWidth() - iconWidth - 3, FontOf(kDriveNameStyle));
    box->SetCellText(1, 0, name.CStr(), -1, 1, false);
    box->SetCellStyle(1, 0, &mTextStyles[kDriveNameStyle]);
}

bool cKRWinFileBrowser::OpenDriveList() {
    // A list that is still open is closed first, which moves it to mRetiredDropList; the reset
    // then lets go of it. This must not run inside a handler of that list, or the list could be
    // destroyed under its own call.
    CloseDriveList();
    mRetiredDropList.Reset();
    cIKRWin* box = FindChild(kElementLookIn);
    if (!box || mNodes.empty()) return false;
    cKRAutoRef<cIKRWinGrid> grid = Make<cIKRWinGrid>(cIKRWinGrid::kCLSID, &cKRWinGrid::Create);
    if (!grid) return false;
    const int32_t nodes = int32_t(mNodes.size());
    // With 12 nodes and mDropDownSize 8, the list shows 8 rows and scrolls; with 5 nodes it shows
    // 5 and does not.
    const bool scrolls = nodes > mDropDownSize;
    const int32_t rows = scrolls ? mDropDownSize : nodes;
    cIKRWin* window = grid->GetWindow();
    window->SetId(kElementDriveList);
    // The list hangs from the box and overlaps its lowest pixel row, so the two outlines meet in
    // one line. Eight rows of 16 make it 8 * 16 + 2 = 130 high.
    window->SetArea(box->GetLeft(), box->GetBottom() - 1, box->GetRight(), box->GetBottom() - 1 + mRowHeight * rows + 2);
    if (!AddChild(window)) return false;
    // This reference belongs to mElements, since the local smart pointer drops its own on return.
    // CloseDriveList later takes it over.
    window->AddRef();
    mElements[kElementDriveList - kElementFirst].window = window;
    const uint32_t black = MakeDeviceColor(0, 0, 0), white = MakeDeviceColor(255, 255, 255);
    grid->SetStyleWord(kDropListStyle);
    grid->SetListMode(mIndentCount + 8, 1, false);
    if (mDefaultFont) grid->SetFont(mDefaultFont.Get());
    grid->SetGridLineColors(cKRWinGridStyle::kUnsetColor, cKRWinGridStyle::kUnsetColor);
    grid->SetFillDeviceColor(white);
    grid->SetGutters(1, 1, 1, 1);
    grid->SetOutline(true, black);
    grid->RemoveStyle(cIKRWinGrid::kCellWrap | cIKRWinGrid::kHScroll);
    grid->AddStyle(cIKRWinGrid::kCellOverlap | cIKRWinGrid::kHighlightCellData);
    // An indent step is 9/16 of the icon column: 9 for a width of 16, 18 for 32. Multiplying first
    // keeps the integer division from losing the fraction.
    const int32_t indentWidth = mIconColumnWidth * 9 / 16;
    if (mIndentCount > 0) grid->SetColumnWidth(0, mIndentCount, indentWidth);
    grid->SetColumnWidth(mIndentCount, 1, kDropListNameColumnWidth);
    const int32_t listWidth = window->GetWidth();
    for (int32_t row = 0; row < nodes; ++row) {
        const sLookInNode& node = mNodes[size_t(row)];
        for (int32_t column = 0; column < mIndentCount + 8; ++column)
            grid->SetCellStyle(column, row, &mTextStyles[kDriveNameStyle]);
        if (node.icon) {
            // The icon's column is the node's depth, so deeper folders move to the right one
            // indent column at a time. The name goes two columns further on, at depth + 2.
            grid->SetCellImage(node.depth, row, node.icon, 1);
            grid->SetCellStyle(node.depth, row, &mTextStyles[kIconStyle]);
        }
        cKRString name(node.name);
        // The name gets what the indent, the icon and the scroll bar leave. In a list 246 wide,
        // with depth 1 and an icon column of 16, that is 246 - 32 - 2 = 212, less kScrollBarWidth
        // when the list scrolls.
        const int32_t width = listWidth - (node.depth + 1) * mIconColumnWidth - 2 - (scrolls ? kScrollBarWidth : 0);
        KRFileBrowserFitText(name, width, FontOf(kDriveNameStyle));
        grid->SetCellText(node.depth + 2, row, name.CStr(), -1, 1, false);
    }
    grid->SetRowHeight(0, nodes, mRowHeight);
    grid->SetFirstVisibleRow(0);
    grid->SetSelection(0, mCurrentNode);
    grid->UpdateLayout();
    // When the current node is out of view, it becomes the last visible row: node 10 with 8 rows
    // gives a first row of 3, so rows 3 to 10 show. The maximum with 0 keeps the first row from
    // going negative.
    if (!grid->IsCellVisible(0, mCurrentNode)) grid->SetFirstVisibleRow(std::max(0, mCurrentNode - rows + 1));
    // The list needs the focus so that Enter and Escape go to it; RouteGrid handles both.
    if (cIKRWinMgr* manager = GetWinMgr()) manager->SetFocus(window);
    grid->EnableDropDownMode();
    return true;
}

bool cKRWinFileBrowser::CloseDriveList() {
    sElement& element = mElements[kElementDriveList - kElementFirst];
    // Closing a list that is not open counts as success, so callers need not check first.
    if (!element.window) return true;
    // The slot is emptied before the list is taken apart. A cancel notice sent while the drop-down
    // style is removed then finds no list here and cannot close it a second time.
    cIKRWin* window = std::exchange(element.window, nullptr);
    // The list usually closes from inside its own notification: it leaves the tree and
    // gives up the capture now, and is destroyed later, never under its own handler.
    cKRAutoRef<cIKRWinGrid> grid;
    if (window->QueryInterface(cIKRWinGrid::kIID, grid.ReceiveVoid()) && grid)
        grid->RemoveStyle(cIKRWinGrid::kDropDownMenu);
    RemoveChild(window);
    // The reference that was in the slot moves here and keeps the window alive after RemoveChild.
    // It is let go at the next OpenDriveList or at Shutdown.
    mRetiredDropList.Adopt(window);
    Invalidate();
    return true;
}

// --- input --------------------------------------------------------------------------------------------------

bool cKRWinFileBrowser::RouteCommand(uintptr_t command, uintptr_t element) {
    if (command == cIKRWinBtn::kMessageActivated) {
        switch (element) {
        case kElementDropButton: OpenDriveList(); return true;
        case kElementUpButton: GoUp(); return true;
        case kElementNewFolderButton: CreateNewFolder(); return true;
        case kElementOK:
        // The browser does not close itself on OK or Cancel. The notify target receives the
        // command with the button's element id and decides.
        case kElementCancel: SendMessage(GetNotifyTarget(), kKRWinCommand, command, element, 0); return true;
        default: return false;
        }
    }
    if (command == cIKRWinCombo::kMessageSelectionChanged && element == kElementFileType) {
        cKRAutoRef<cIKRWinCombo> box;
        // A choice equal to the group in force is ignored, which avoids reading the folder again
        // for nothing.
        if (FindChildAs(kElementFileType, cIKRWinCombo::kIID, box.ReceiveVoid()) && box &&
            box->GetSelectionIndex() != mFilterGroup)
            SetFilterGroup(box->GetSelectionIndex());
        return true;
    }
    return false;
}

bool cKRWinFileBrowser::RouteGrid(uint32_t kind, cIKRWinGrid* source, uintptr_t p2) {
    // The sender is recognised by comparing its pointer with the browser's own grids, so a grid
    // from elsewhere is refused before anything is called on it.
    const bool fromList = source == Grid(kElementFileList);
    const bool fromDrop = source && source == Grid(kElementDriveList);
    const bool fromBox = source && source == Grid(kElementLookIn);
    // Most kinds carry a pointer or a key code in p2, so zero is refused before the casts below.
    // The drop-down's cancel notice uses no p2 and is let through.
    if (!source || !p2 || (!fromList && !fromDrop && !fromBox)) {
        if (!(kind == cIKRWinGrid::kMessageDropDownCancel && fromDrop)) return false;
    }
    switch (kind) {
    case cIKRWinGrid::kMessageCurrentCell: {
        const auto* place = reinterpret_cast<const cKRWinGridPlace*>(p2);
        // A move within the same row changes just the column and needs no new selection.
        if (fromList && place->row != mCurrentRow) SelectEntry(place->row);
        return true;
    }
    case cIKRWinGrid::kMessageClick: {
        const auto* hit = reinterpret_cast<const cKRWinGridHit*>(p2);
        if (fromDrop) {
            // A click on any part of the list closes it, but only a cell picks a folder. The pick
            // comes first because hit belongs to the sender, which is still in place at that
            // point.
            if (hit->part == kHitCell) PickLookInEntry(hit->row);
            CloseDriveList();
        } else if (fromBox) {
            // The box only displays the current folder, so the highlight made by the click is
            // removed and the list opens instead.
            source->ClearSelection();
            OpenDriveList();
        } else if (fromList && hit->part == kHitCell && hit->row != mCurrentRow) {
            // The grid reports a changed cell only for a press away from its last press,
            // which may lie in an earlier listing or before arrow keys moved on: the click
            // itself picks the row the grid has just highlighted.
            SelectEntry(hit->row);
        }
        return true;
    }
    case cIKRWinGrid::kMessageDoubleClick: {
        const auto* hit = reinterpret_cast<const cKRWinGridHit*>(p2);
        if (fromList && hit->part == kHitCell) {
            // The row is copied because ActivateEntry runs first and may affect the data hit
            // points to; OpenEntry then still gets the row that was clicked.
            const int32_t row = hit->row;
            ActivateEntry(row);
            OpenEntry(row);
        }
        return true;
    }
    case cIKRWinGrid::kMessageKey:
        if (fromDrop && p2 == kKeyEnter) {
            // The current node is the fallback in case the grid reports no selected row.
            int32_t row = mCurrentNode;
            source->GetFirstSelected(nullptr, &row);
            PickLookInEntry(row);
            CloseDriveList();
        } else if (fromDrop && p2 == kKeyEscape) {
            CloseDriveList();
        }
        return true;
    case cIKRWinGrid::kMessageDropDownCancel:
        if (fromDrop) CloseDriveList();
        return true;
    default: return false;
    }
}

bool cKRWinFileBrowser::DoMessage(cKRMessage* message) {
    if (!message) return false;
    // A handler can lead the notify target to drop this browser, for example on OK. The extra
    // reference keeps it alive until the base class call below has returned.
    cKRAutoRef<cIKRWin> hold(static_cast<cKRWin*>(this));
    switch (message->type) {
    case kKRWinCommand: RouteCommand(message->param1, message->param2); break;
    case cIKRWinGrid::kMessageCurrentCell:
    case cIKRWinGrid::kMessageClick:
    case cIKRWinGrid::kMessageDoubleClick:
    case cIKRWinGrid::kMessageKey:
    case cIKRWinGrid::kMessageDropDownCancel:
        RouteGrid(message->type, reinterpret_cast<cIKRWinGrid*>(message->param1), message->param2);
        break;
    case cIKRWinTextEdit::kMessageChanged: {
        cKRAutoRef<cIKRWinTextEdit> field;
        if (FindChildAs(kElementFileName, cIKRWinTextEdit::kIID, field.ReceiveVoid()) && field &&
            message->param1 == reinterpret_cast<uintptr_t>(field.Get())) {
            // The receiver gets the address of a local copy, so a handler that changes the
            // browser's selection does not alter the report it is reading. The pointer is good
            // only during the call; a receiver that needs the data later must copy it.
            cKRFileBrowserSelection sent = mSelection;
            SendMessage(GetNotifyTarget(), kKRWinCommand, kMessageSelectionChanged, reinterpret_cast<uintptr_t>(&sent),
                        0);
        }
        break;
    }
    default: break;
    }
    // The base class sees every message, including those routed above, and its answer is the one
    // returned; the results of RouteCommand and RouteGrid are not used.
    return cKRWin::DoMessage(message);
}

bool KRWinShowChild(cIKRWin* window, uint32_t id, bool show, bool invalidate) {
    // The search covers descendants, not just direct children. A null window or an unknown id
    // gives false, while a child already in the wanted state gives true without a redraw.
    cIKRWin* child = window ? window->FindDescendant(id) : nullptr;
    if (!child) return false;
    if (child->TestFlag(kKRWinFlagVisible) == show) return true;
    child->SetFlag(kKRWinFlagVisible, show);
    if (invalidate) child->Invalidate();
    return true;
}
