// The control manager's controls: each is made by class id through the component system
// (the controls library registers the classes; the window library never sees their code),
// gets its window settings, then the house settings as one message the control applies.
#include "buffers2d/ITovBuffer.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/types/KRRect.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinBtn.h"
#include "windows/KRWinCtrlMgr.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Shared objects of the house style.
constexpr uint32_t kButtonFontID = cIKRWinCtrlMgr::kButtonFontID;
constexpr uint32_t kTextFontID = cIKRWinCtrlMgr::kDefaultFontID;
constexpr uint32_t kImageButtonFontID = 0xc8963c5c;
constexpr uint32_t kButtonImageID = cIKRWinCtrlMgr::kButtonImageID;
constexpr uint32_t kSliderImageIDs[2] = {0x88963ec1, 0xa8963ec4};  // horizontal, vertical
constexpr uint32_t kScrollbarImageID = 0xe8963ec7;
constexpr uint32_t kSpinnerImageID = 0x68963ed6;
constexpr uint32_t kFaceColorID = cIKRWinCtrlMgr::kButtonFillColorID;
constexpr uint32_t kShadowColorID = 0xa8963fad;
constexpr uint32_t kLightColorID = 0x08963faf;
constexpr int32_t kOptionGroupHeight = 128;
constexpr int32_t kHorizontal = 1;
constexpr int32_t kTextEditWidth = 16;
constexpr int32_t kTextEditLines = 16;  // height in lines without a font

// The format receives two 32-bit values and needs two matching placeholders, such as %#x.
void Log(int32_t level, const char* format, uint32_t a, uint32_t b) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("KRWin", level, format, a, b);
}

// Hands out the window's interface and lets go of the local reference.
bool Hand(cIKRWin* window, uint32_t iid, void** out) {
    // Null means the build failed; out is left untouched.
    if (!window) return false;
    // The query must come before the release: by the COM convention a successful query adds the
    // caller's reference, which keeps the window alive once the local one goes. If the query is
    // refused, the release still drops the unwanted window.
    const bool answered = window->QueryInterface(iid, out);
    window->Release();
    return answered;
}

// --- the standard controls -------------------------------------------------------

using tStandardMaker = cIKRWin* (*)(cKRWinCtrlMgr& manager);

// Pairs an id with a plain function pointer. Lambdas without captures convert to it, which lets
// the whole table be constexpr.
struct sStandardControl {
    uint32_t id;
    tStandardMaker make;
};

// Makes a check-box style button that differs from its sibling only in the image. Id 0x68963e48,
// for example, comes here with image 0xa8963ef3. A font or image that is not registered arrives in
// the settings as null.
cIKRWin* ImageButton(cKRWinCtrlMgr& m, uint32_t imageId) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::Button;
    settings.style = kKRBtnStyleCheckBox;
    settings.font = m.GetFont(kImageButtonFontID);
    settings.image = m.GetImage(imageId);
    m.AddDeviceColors(&settings, {0x08963fb9, 0x28963fbc, 0x08963fb7});
    return m.BuildControl(cIKRWinCtrlMgr::kButtonCLSID, 0, nullptr, &settings);
}

// Makes the text edit itself, without setting a size. The colours go into the settings in the
// order listed, so reordering the ids changes which slot each one lands in.
cIKRWin* TextEdit(cKRWinCtrlMgr& m) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::TextEdit;
    settings.font = m.GetFont(kTextFontID);
    m.AddDeviceColors(&settings, {0xa8963fb2, 0x88963fb4, 0x28963fbc, 0x08963fb7});
    return m.BuildControl(cIKRWinCtrlMgr::kTextEditCLSID, 0, nullptr, &settings);
}

// The text edit through the creators first, one and a half lines of the house font high.
cIKRWin* SizedTextEdit(cKRWinCtrlMgr& m) {
    // Asks CreateWindow for the plain text edit's standard id instead of calling TextEdit
    // directly, then adjusts the window it gets. The reference received here passes to the caller,
    // and Hand later releases it.
    cIKRWin* window = nullptr;
    constexpr uint32_t kTextEditStandardID = 0xe8963e41;
    if (!m.CreateWindow(kTextEditStandardID, cIKRWin::kIID, reinterpret_cast<void**>(&window)) || !window)
        return nullptr;
    cIKRFont* font = m.GetFont(kTextFontID);
    // The height is rounded to the nearest whole number, halves upward: a line height of 14 gives
    // 21, and 15 gives 22.5 and so 23. Without a registered font the height is 16.
    window->SetSize(kTextEditWidth, font ? int32_t(std::lround(1.5 * font->GetLineHeight())) : kTextEditLines);
    return window;
}

// Sets nothing but the control kind; all other settings keep their defaults.
cIKRWin* Plain(cKRWinCtrlMgr& m, uint32_t clsid, eKRWinHouseControl control) {
    sKRWinHouseSettings settings;
    settings.control = control;
    return m.BuildControl(clsid, 0, nullptr, &settings);
}

// One row per standard control id, in id order.
constexpr sStandardControl kStandardControls[] = {
    {0x28963e2c, [](cKRWinCtrlMgr& m) { return m.BuildScrollbar(0, 1, 0, 200, 100); }},
    {0x28963e36, [](cKRWinCtrlMgr& m) { return Plain(m, cIKRWinCtrlMgr::kListBoxCLSID, eKRWinHouseControl::ListBox); }},
    {0x48963e28, [](cKRWinCtrlMgr& m) { return m.BuildLineInput(0, 1); }},
    {0x48963e30, [](cKRWinCtrlMgr& m) { return m.BuildScrollbar(0, 2, 0, 200, 100); }},
    {0x48963e33, [](cKRWinCtrlMgr& m) { return m.BuildText(0, ""); }},
    {0x68963e21, [](cKRWinCtrlMgr& m) { return m.BuildButton(3, 0, nullptr, nullptr, 0, 0); }},
    {0x68963e45, &SizedTextEdit},
    {0x68963e48, [](cKRWinCtrlMgr& m) { return ImageButton(m, 0xa8963ef3); }},
    {0x88963e15, [](cKRWinCtrlMgr& m) { return m.BuildButton(2, 0, nullptr, nullptr, 0, 0); }},
    {0x88963e39,
     [](cKRWinCtrlMgr& m) { return Plain(m, cIKRWinCtrlMgr::kFramedWindowCLSID, eKRWinHouseControl::FramedWindow); }},
    {0xa8963e4b, [](cKRWinCtrlMgr& m) { return ImageButton(m, 0xc8963ef6); }},
    {0xc8963e1d, [](cKRWinCtrlMgr& m) { return m.BuildButton(2, 0, nullptr, nullptr, 0, 0); }},
    {0xc8963e3c, [](cKRWinCtrlMgr& m) { return m.BuildOptionGroup(0, nullptr, nullptr); }},
    {0xe8963e24, [](cKRWinCtrlMgr& m) { return m.BuildButton(3, 0, nullptr, nullptr, 0, 0); }},
    {0xe8963e41, &TextEdit},
    {0xe8963e4d, [](cKRWinCtrlMgr& m) { return Plain(m, cIKRWinCtrlMgr::kImageCLSID, eKRWinHouseControl::Image); }},
};

}  // namespace

// Looks the id up in the table and runs that row's maker. Id 0xc8963e1d, for example, runs
// BuildButton with style 2, and the new button is then asked for iid.
bool cKRWinCtrlMgr::CreateStandardControl(uint32_t id, uint32_t iid, void** out) {
    const auto* row = std::find_if(std::begin(kStandardControls), std::end(kStandardControls),
                                   [id](const sStandardControl& r) { return r.id == id; });
    // Both checks come before the maker runs, so an unknown id or a null out builds no window.
    if (row == std::end(kStandardControls) || !out) return false;
    return Hand(row->make(*this), iid, out);
}

// --- building ----------------------------------------------------------------------

void cKRWinCtrlMgr::AddDeviceColors(sKRWinHouseSettings* settings, std::initializer_list<uint32_t> ids) {
    // Colours are appended after those already present, in the order of the ids. Once the array is
    // full, further ids are dropped without an error, so the count never passes the array's size.
    for (uint32_t id : ids)
        if (settings->colorCount < std::size(settings->colors))
            settings->colors[settings->colorCount++] = GetDeviceColor(id);
}

// The common path of the Build methods: create the window by class id, give it its id and caption,
// then send it the house settings. The result carries one reference that the caller owns, or is
// null when the class cannot be made.
cIKRWin* cKRWinCtrlMgr::BuildControl(uint32_t clsid, uint32_t id, const char* caption,
                                     sKRWinHouseSettings* settings) {
    // Holds the new window until Detach, so an early return cannot leak it.
    cKRAutoRef<cIKRWin> window;
    cIKRCOM* com = KRGetCOM();
    // A missing component system, a failed creation and a success that yields no window all end in
    // the same logged failure.
    if (!com || !com->CreateInstance(clsid, cIKRWin::kIID, window.ReceiveVoid()) || !window) {
        Log(5, "control class %#x is not registered (id %#x)\n", clsid, id);
        return nullptr;
    }
    // Id and caption are set before the settings message, so the control already has both when it
    // handles it.
    window->SetId(id);
    // Null leaves the caption alone, while an empty string is still set, as in the standard text
    // row, which passes "".
    if (caption) window->SetCaption(caption);
    // Only the address of the settings travels in the message, and they are a local of the calling
    // Build method. A control must copy what it wants to keep, because the address is dead once
    // that method returns.
    window->SendMessage(window, kKRWinHouseSettings, reinterpret_cast<uintptr_t>(settings), 0, 0);
    // Gives the reference to the caller; without Detach the holder would release the window on
    // return.
    return window.Detach();
}

cIKRWin* cKRWinCtrlMgr::BuildButton(int32_t style, uint32_t id, const char* caption, cITovBuffer* image,
                                    uintptr_t data, uint32_t hotKey) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::Button;
    settings.font = GetFont(kButtonFontID);
    // The caller's image wins; null selects the shared button image.
    settings.image = image ? image : GetImage(kButtonImageID);
    settings.style = style;
    settings.data = data;
    AddDeviceColors(&settings, {kFaceColorID});
    cIKRWin* window = BuildControl(kButtonCLSID, id, caption, &settings);
    if (window) {
        // colors[0] is the face colour, the only one added above. The same value therefore goes to
        // the control in the settings and to the window as its fill; adding another colour before
        // it would change the fill.
        window->SetFillDeviceColor(settings.colors[0]);
        window->SetHotKey(hotKey);
    }
    return window;
}

// The caption is passed on as given, null included. If no font is registered under the text id, no
// colour is added either, since the colour is read from the font.
cIKRWin* cKRWinCtrlMgr::BuildText(uint32_t id, const char* caption) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::Text;
    settings.font = GetFont(kTextFontID);
    // The text takes the font's own foreground colour.
    if (settings.font) settings.colors[settings.colorCount++] = settings.font->GetTextColor();
    return BuildControl(kTextCLSID, id, caption, &settings);
}

cIKRWin* cKRWinCtrlMgr::BuildOptionGroup(uint32_t id, const char* caption, const cKRRect* rect) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::OptionGroup;
    settings.style = 0x1 | 0x8;  // caption and outline on, fill off
    // The height comes from the rectangle when there is one: top 10 and bottom 90 give 80. Without
    // one it is 128.
    settings.values[0] = rect ? rect->bottom - rect->top : kOptionGroupHeight;
    // Four slots are filled from two colours: light goes second, shadow takes the other three.
    AddDeviceColors(&settings, {kShadowColorID, kLightColorID, kShadowColorID, kShadowColorID});
    cIKRWin* window = BuildControl(kOptionGroupCLSID, id, caption, &settings);
    // Placed after the settings have been sent, so the rectangle has the last word on the area.
    // Without a rectangle the area is not touched here.
    if (window && rect) window->SetAreaRect(rect);
    return window;
}

cIKRWin* cKRWinCtrlMgr::BuildImage(uint32_t id, cITovBuffer* image, bool sizeToImage) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::Image;
    settings.image = image;
    cIKRWin* window = BuildControl(kImageCLSID, id, nullptr, &settings);
    // Resizes only on request and only with an image to measure; otherwise the window keeps the
    // size it was made with.
    if (window && image && sizeToImage) window->SetSize(image->GetWidth(), image->GetHeight());
    return window;
}

cIKRWin* cKRWinCtrlMgr::BuildSlider(uint32_t id, int32_t direction, int32_t a, int32_t b, int32_t c) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::Slider;
    settings.direction = direction;
    // Direction 1 takes the first, horizontal image. Any other value, 2 or 0 alike, takes the
    // vertical one, so the index stays within the array.
    settings.image = GetImage(kSliderImageIDs[direction == kHorizontal ? 0 : 1]);
    settings.values[0] = a, settings.values[1] = b, settings.values[2] = c;
    return BuildControl(kSliderCLSID, id, nullptr, &settings);
}

cIKRWin* cKRWinCtrlMgr::BuildScrollbar(uint32_t id, int32_t direction, int32_t a, int32_t b, int32_t c) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::Scrollbar;
    settings.direction = direction;
    // One image serves both directions, unlike the slider; the control learns the direction from
    // the settings alone.
    settings.image = GetImage(kScrollbarImageID);
    settings.values[0] = a, settings.values[1] = b, settings.values[2] = c;
    return BuildControl(kScrollbarCLSID, id, nullptr, &settings);
}

cIKRWin* cKRWinCtrlMgr::BuildSpinner(uint32_t id, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::Spinner;
    settings.image = GetImage(kSpinnerImageID);
    settings.values[0] = a, settings.values[1] = b, settings.values[2] = c, settings.values[3] = d;
    settings.values[4] = e;
    AddDeviceColors(&settings, {kShadowColorID, kLightColorID});
    cIKRWin* window = BuildControl(kSpinnerCLSID, id, nullptr, &settings);
    // The face colour goes straight to the window and is not among the settings colours, which
    // hold just shadow and light.
    if (window) window->SetFillDeviceColor(GetDeviceColor(kFaceColorID));
    return window;
}

cIKRWin* cKRWinCtrlMgr::BuildLineInput(uint32_t id, int32_t a) {
    sKRWinHouseSettings settings;
    settings.control = eKRWinHouseControl::LineInput;
    // The second value is fixed at 2 and the caller chooses only the first: the standard line
    // input passes 1, which gives 1 and 2.
    settings.values[0] = a, settings.values[1] = 2;
    AddDeviceColors(&settings, {kShadowColorID, kLightColorID});
    return BuildControl(kLineInputCLSID, id, nullptr, &settings);
}

// --- the operations: the window's interface ------------------------------------------

bool cKRWinCtrlMgr::CreateButton(int32_t style, uint32_t id, const char* caption, cITovBuffer* image,
                                 uintptr_t data, uint32_t hotKey, void** out) {
    // The null test comes first and short-circuits, so no window is built without a place to
    // return it. The operations below work the same way, each with its own interface id, and Hand
    // turns a failed build into false.
    return out && Hand(BuildButton(style, id, caption, image, data, hotKey), kButtonIID, out);
}

bool cKRWinCtrlMgr::CreateText(uint32_t id, const char* caption, void** out) {
    return out && Hand(BuildText(id, caption), kTextIID, out);
}

bool cKRWinCtrlMgr::CreateOptionGroup(uint32_t id, const char* caption, const cKRRect* rect, void** out) {
    return out && Hand(BuildOptionGroup(id, caption, rect), kOptionGroupIID, out);
}

bool cKRWinCtrlMgr::CreateImage(uint32_t id, cITovBuffer* image, bool sizeToImage, void** out) {
    return out && Hand(BuildImage(id, image, sizeToImage), kImageIID, out);
}

bool cKRWinCtrlMgr::CreateSlider(uint32_t id, int32_t direction, int32_t a, int32_t b, int32_t c, void** out) {
    return out && Hand(BuildSlider(id, direction, a, b, c), kSliderIID, out);
}

bool cKRWinCtrlMgr::CreateScrollbar(uint32_t id, int32_t direction, int32_t a, int32_t b, int32_t c, void** out) {
    // The three numbers reach the control as values 0 to 2, unchecked; the standard scrollbars use
    // 0, 200 and 100.
    return out && Hand(BuildScrollbar(id, direction, a, b, c), kScrollbarIID, out);
}

bool cKRWinCtrlMgr::CreateSpinner(uint32_t id, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, void** out) {
    return out && Hand(BuildSpinner(id, a, b, c, d, e), kSpinnerIID, out);
}

bool cKRWinCtrlMgr::CreateLineInput(uint32_t id, int32_t a, void** out) {
    return out && Hand(BuildLineInput(id, a), kLineInputIID, out);
}
