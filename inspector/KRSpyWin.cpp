/*
 * Lists the framework's test services and turns button presses into calls on the service manager.
 * Init builds the buttons and the list, then turns ticks on; OnTick and the Start, Stop and All
 * commands lead to Refresh, which rebuilds the rows from the manager. Refresh fills mNames in step
 * with the rows, so the selected row's index leads back to the full service name the manager is
 * asked about. The mouse handlers share the kDragging flag and the last mouse position to move the
 * window.
 */
#include "inspector/KRSpyWin.h"

#include "controls/IKRWinListBox.h"
#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "framework/com/IKRTestServiceManager.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"
#include "inspector/KRSpyMarker.h"
#include "inspector/KRSpyText.h"

#include <algorithm>

namespace {

constexpr int32_t kMargin = 8;
constexpr int32_t kButtonGap = 16;
constexpr int32_t kButtonsBottom = 206;
constexpr int32_t kListTop = 20;
constexpr int32_t kListBottom = 198;  // less the button height
constexpr int32_t kRightEdge = 472;
constexpr int32_t kDefaultButtonWidth = 64;
constexpr int32_t kDefaultButtonHeight = 20;
constexpr int32_t kVariablePitch = 1;

// Each text is eight characters wide, which keeps the column steady; a failure sits at its right
// end, apart from a pass at its left.
const char* ResultText(int32_t result) {
    if (result == cIKRTestServiceManager::kResultPass) return "pass    ";
    if (result == cIKRTestServiceManager::kResultFail) return "    fail";
    return "   ?    ";
}

}  // namespace

std::string KRSpyServiceLine(const std::string& name, bool running, int32_t result) {
    // The cut comes first because %-32s pads short names but does not shorten long ones. Blanks
    // that the cut leaves at the end then go: 30 letters, four blanks and an x become just the 30
    // letters.
    std::string shown = name.substr(0, cKRSpyWin::kNameWidth);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return KRSpyFormat("%-32s | %-8s | %-8s", shown.c_str(), running ? "running" : "", ResultText(result));
}

cIKRUnknown* cKRSpyWin::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRSpyWin);
}

cKRSpyWin::cKRSpyWin() {
    KRSpyMark(this);
    SetAreaRect(&kArea);
}

cKRSpyWin::~cKRSpyWin() { Shutdown(); }

void cKRSpyWin::SetManager(cIKRTestServiceManager* manager) {
    // Before Init there is no list, so Refresh returns at once and the manager waits in mManager.
    // After a null manager, the next Manager() call looks up the framework's service again.
    mManager = manager;
    Refresh();
}

cIKRTestServiceManager* cKRSpyWin::Manager() {
    if (!mManager)
        if (cIKRFrameWork* framework = KRGetFrameWork())
            framework->GetSystemService(cIKRTestServiceManager::kServiceID, cIKRTestServiceManager::kIID,
                                        mManager.ReceiveVoid());
    return mManager.Get();
}

bool cKRSpyWin::AddButton(uint32_t id, const char* caption, int32_t x, int32_t* right) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cKRAutoRef<cIKRWinBtn> button;
    if (!controls || !controls->CreateButton(kKRBtnStyleStandard, id, caption, nullptr, 0, 0, button.ReceiveVoid()))
        return false;
    cIKRWin* window = button->GetWindow();
    // The button takes its own size when it joins.
    if (!AddChild(window)) return false;
    // A size of zero or less falls back to 64 by 20. With that size Start spans x 8 to 72, Stop 88
    // to 152, All 168 to 232 and Done 408 to 472.
    const int32_t width = window->GetWidth() > 0 ? window->GetWidth() : kDefaultButtonWidth;
    const int32_t height = window->GetHeight() > 0 ? window->GetHeight() : kDefaultButtonHeight;
    if (id == kDoneID) x = kRightEdge - width;
    window->SetArea(x, kButtonsBottom - height, x + width, kButtonsBottom);
    mButtons.push_back(button);
    if (right) *right = x + width;
    return true;
}

bool cKRSpyWin::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cKRWin::Init();
    SetCaption(kCaption);
    SetFillColor(64, 128, 128);
    if (cIKRFontSystem* fonts = KRGetFontSystem())
        mFont = fonts->CreateDefaultFont(kVariablePitch, kFontSize, 0, 0, true);
    int32_t right = kMargin;
    AddButton(kStartID, "Start", kMargin, &right);
    AddButton(kStopID, "Stop", right + kButtonGap, &right);
    AddButton(kAllID, "All", right + kButtonGap, &right);
    AddButton(kDoneID, "Done", 0, nullptr);
    // The list ends eight pixels above the buttons whatever their height, as both positions are
    // reduced by it: at height 20 the list ends at 178 and the buttons begin at 186.
    const int32_t buttonHeight = mButtons.empty() ? kDefaultButtonHeight : mButtons.front()->GetWindow()->GetHeight();
    if (KRCreateInstance(cIKRWinListBox::kCLSID, mList.Receive())) {
        cIKRWin* list = mList->GetWin();
        list->SetId(kListID);
        list->SetArea(kMargin, kListTop, kRightEdge, kListBottom - buttonHeight);
        list->SetFillColor(160, 160, 160);
        mList->SetColor(kKRListBoxColorText, 0x000000);
        mList->SetColor(kKRListBoxColorSelectedText, 0xffffff);
        mList->SetColor(kKRListBoxColorHighlight, 0xe0e0e0);
        if (mFont) mList->SetFont(mFont);
        AddChild(list);
    }
    Refresh();
    if (cIKRWinMgr* manager = GetWinMgr()) mLastRefresh = manager->GetMilliseconds();
    SetFlag(kKRWinFlagTicks, true);
    return true;
}

// Each member is left empty here, so the destructor can call this again after an explicit Shutdown
// without releasing the font twice.
bool cKRSpyWin::Shutdown() {
    if (mFont) {
        if (cIKRFontSystem* fonts = KRGetFontSystem()) fonts->ReleaseFont(mFont);
        mFont = nullptr;
    }
    mList.Reset();
    mButtons.clear();
    mManager.Reset();
    return cKRWin::Shutdown();
}

std::string cKRSpyWin::SelectedName() const {
    const int32_t index = mList ? mList->GetSelection() : -1;
    return index >= 0 && size_t(index) < mNames.size() ? mNames[size_t(index)] : std::string();
}

std::vector<std::string> cKRSpyWin::Lines() const {
    std::vector<std::string> lines;
    for (int32_t i = 0; mList && i < mList->GetItemCount(); ++i) {
        cKRString text;
        uint32_t data = 0;
        lines.push_back(mList->GetItem(i, &text, &data) ? text.CStr() : "");
    }
    return lines;
}

void cKRSpyWin::Refresh() {
    if (!mList) return;
    // The name is read before the rows and mNames are cleared. The selection is kept by name
    // because a service's row can change between fills.
    const std::string selected = SelectedName();
    mList->RemoveAllItems();
    mNames.clear();
    cIKRTestServiceManager* manager = Manager();
    if (!manager) return;
    manager->ResetNames();
    cKRString name;
    while (manager->NextName(&name)) {
        const std::string text = name.CStr();
        mNames.push_back(text);
        const std::string line =
            KRSpyServiceLine(text, manager->IsRunning(text.c_str()), manager->GetResult(text.c_str()));
        mList->InsertItem(line.c_str(), cIKRWinListBox::kAtEnd, 0);
    }
    auto it = std::find(mNames.begin(), mNames.end(), selected);
    // If the service has gone, no row is selected again; with duplicate names the first row is
    // chosen.
    if (!selected.empty() && it != mNames.end()) mList->SetSelection(int32_t(it - mNames.begin()), false);
}

bool cKRSpyWin::OnCommand(uintptr_t command, uintptr_t argument) {
    if (command == cIKRWinListBox::kMessageSelectionChanged) return true;
    if (command != cIKRWinBtn::kMessageActivated) return false;
    cIKRTestServiceManager* manager = Manager();
    const std::string name = SelectedName();
    switch (argument) {
        case kStartID:
            if (manager && !name.empty() && !manager->IsRunning(name.c_str())) manager->Start(name.c_str());
            break;
        case kStopID:
            if (manager && !name.empty() && manager->IsRunning(name.c_str())) manager->Stop(name.c_str());
            break;
        case kAllID:
            if (manager) manager->RunAll();
            break;
        case kDoneID:
            // Posted rather than carried out here, since this handler still runs inside the window
            // to be deleted. It returns without the Refresh that follows the other buttons.
            PostMessage(GetParent(), kKRWinDeleteWindow, reinterpret_cast<uintptr_t>(static_cast<cIKRWin*>(this)), 0,
                        0);
            return true;
        default: return false;
    }
    Refresh();
    return true;
}

bool cKRSpyWin::OnTick(uint32_t milliseconds) {
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x000000F0 it gives 256, which is past 250.
    if (milliseconds - mLastRefresh < kRefreshMs) return false;
    mLastRefresh = milliseconds;
    Refresh();
    return false;
}

bool cKRSpyWin::OnLeftDown(int32_t x, int32_t y, uint32_t) {
    // The position is kept in root coordinates because local ones shift along with the window
    // during the drag.
    LocalToRoot(&x, &y);
    mPressX = x;
    mPressY = y;
    SetFlag(kDragging, true);
    if (cIKRWinMgr* manager = GetWinMgr()) manager->SetCapture(this);
    return true;
}

bool cKRSpyWin::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (!TestFlag(kDragging)) return false;
    LocalToRoot(&x, &y);
    // Just the step since the last position is applied: from (100, 50) to (110, 45) the window
    // moves by (10, -5), and the new point is the base for the next step.
    MoveBy(x - mPressX, y - mPressY);
    mPressX = x;
    mPressY = y;
    return true;
}

bool cKRSpyWin::OnLeftUp(int32_t, int32_t, uint32_t) {
    if (!TestFlag(kDragging)) return false;
    SetFlag(kDragging, false);
    if (cIKRWinMgr* manager = GetWinMgr()) manager->ReleaseCapture(this);
    return true;
}
