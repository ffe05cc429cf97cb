#include "app/ui/KPWinFileBrowser.h"

#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinMgr.h"
#include "windows/layout/KRWinScriptResources.h"

#include <algorithm>
#include <utility>

namespace {

cKRRect Shifted(cKRRect area, int32_t dx, int32_t dy) {
    return {area.left + dx, area.top + dy, area.right + dx, area.bottom + dy};
}

}  // namespace

// The labels that go are the two beside the field and the box; "Look in:" stays with the
// Look-in box it names.
cKPWinFileBrowser::cKPWinFileBrowser() {
    for (uint32_t id : {kElementFileName, kElementFileType, kElementFileNameLabel, kElementFileTypeLabel})
        ShowElement(id, false);
}

cIKRUnknown* cKPWinFileBrowser::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKPWinFileBrowser*>(new cKPWinFileBrowser);
}

bool cKPWinFileBrowser::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKPWinFileBrowser::kIID) {
        *out = static_cast<cIKPWinFileBrowser*>(this);
        AddRef();
        return true;
    }
    return cKRWinFileBrowser::QueryInterface(iid, out);
}

bool cKPWinFileBrowser::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    // The toolkit's browser takes its own fixed size at Init; this one keeps the area its
    // layout placed it in. Its elements move at once; the listing follows at the next paint,
    // as after any change of area.
    cKRRect placed;
    GetArea(&placed);
    if (!cKRWinFileBrowser::Init()) return false;
    NameButtons();
    if (!placed.IsEmpty()) {
        SetArea(placed.left, placed.top, placed.right, placed.bottom);
        LayoutElements();
    }
    return true;
}

// Without the program's labels (no text package) the toolkit's captions stay.
void cKPWinFileBrowser::NameButtons() {
    for (auto [id, caption] : {std::pair{kElementOK, kOKCaption}, std::pair{kElementCancel, kCancelCaption}}) {
        cKRString text;
        cIKRWin* button = FindElement(id);
        if (button && KRWinScriptGetString(kCaptionGroup, caption, text)) button->SetCaption(text.CStr());
    }
}

// Laid out from the toolkit's own arrangement: the top row keeps its distance to the right
// edge and its Look-in box takes the extra width; OK and Cancel stand side by side where
// the toolkit puts Cancel, and the folder list takes everything between. A browser smaller
// than the toolkit's is laid out as one of the toolkit's size.
bool cKPWinFileBrowser::LayoutElements() {
    const int32_t grow = std::max(GetWidth(), kWidth) - kWidth;
    const int32_t lower = std::max(GetHeight(), kHeight) - kHeight;

    cKRRect box = DefaultElementArea(kElementLookIn);
    box.right += grow;
    if (cIKRWin* made = FindElement(kElementLookIn)) box.bottom = box.top + made->GetHeight();  // its row's height
    PlaceElement(kElementLookIn, box);
    for (uint32_t id : {kElementDropButton, kElementUpButton, kElementNewFolderButton})
        PlaceElement(id, Shifted(DefaultElementArea(id), grow, 0));

    const cKRRect okArea = DefaultElementArea(kElementOK), cancelArea = DefaultElementArea(kElementCancel);
    const cKRRect listArea = DefaultElementArea(kElementFileList);
    const cKRRect cancel = Shifted(cancelArea, grow, lower);
    const int32_t gap = cancelArea.top - okArea.bottom;
    const cKRRect ok{cancel.left - gap - int32_t(okArea.Width()), cancel.top, cancel.left - gap, cancel.bottom};
    PlaceElement(kElementOK, ok);
    PlaceElement(kElementCancel, cancel);

    cKRRect list = listArea;
    list.right += grow;
    const bool buttons = FindElement(kElementOK) || FindElement(kElementCancel);
    list.bottom = buttons ? cancel.top - (okArea.top - listArea.bottom) : cancel.bottom;
    PlaceElement(kElementFileList, list);
    return true;
}
