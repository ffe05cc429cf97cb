// The inspector's panel: building its frame's contents, the tree of windows, the status
// lines, its buttons and pop-up menu, and the opening of the inspector.
#include "inspector/KRSpyPanel.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "controls/IKRWinGrid.h"
#include "controls/IKRWinListBox.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/IKRWinTreeView.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMgr.h"
#include "windows/IKRWinText.h"
#include "inspector/KRSpyMarker.h"
#include "inspector/KRSpyPaintTimer.h"
#include "inspector/KRSpyPicker.h"
#include "inspector/KRSpyViews.h"

#include <algorithm>

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xffffff;
constexpr uint32_t kDarkLuminance = 127;
constexpr int32_t kMenuWidth = 180;

}  // namespace

// --- helpers ------------------------------------------------------------------------------------

bool KRSpyIsSame(cIKRWinMgr* manager, const sKRSpyWinRef& ref) {
    return manager && ref.window && manager->IsWindowValid(ref.window) && ref.window->GetSerial() == ref.serial;
}

cKRRect KRSpyFitArea(cKRRect area, int32_t width, int32_t height) {
    const int32_t w = int32_t(std::min<int64_t>(area.Width(), width));
    const int32_t h = int32_t(std::min<int64_t>(area.Height(), height));
    const int32_t left = std::clamp(area.left, 0, std::max(0, width - w));
    const int32_t top = std::clamp(area.top, 0, std::max(0, height - h));
    return {left, top, left + w, top + h};
}

uint32_t KRSpyAverageLuminance(cITovBuffer* image) {
    if (!image || !image->Lock(0)) return 255;
    const int64_t width = image->GetWidth(), height = image->GetHeight();
    uint64_t red = 0, green = 0, blue = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t r = 0, g = 0, b = 0;
            image->UnpackRGB(image->GetPixel(x, y), &r, &g, &b);
            red += r;
            green += g;
            blue += b;
        }
    image->Unlock(0);
    const uint64_t n = uint64_t(std::max<int64_t>(0, width)) * uint64_t(std::max<int64_t>(0, height));
    if (n == 0) return 255;
    return uint32_t((183 * green + 54 * red + 19 * blue + 128 * n) / (256 * n));
}

cIKRWinGen* KRSpyMakeFrame(cIKRWin* parent, cIKRWinMessageHandler* handler, const char* caption, cKRRect area) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!controls || !parent) return nullptr;
    cKRAutoRef<cIKRWinGen> frame;
    if (!controls->CreateStandardControl(cKRSpyPanel::kStandardFrameID, cIKRWinGen::kIID, frame.ReceiveVoid()))
        return nullptr;
    cIKRWin* window = frame->GetWindow();
    KRSpyMark(window);
    window->SetCaption(caption);
    const cKRRect fitted = KRSpyFitArea(area, parent->GetWidth(), parent->GetHeight());
    window->SetAreaRect(&fitted);
    if (handler) frame->SetHandler(handler);
    if (!parent->AddChild(window)) return nullptr;
    window->BringToTop();
    return frame.Get();  // the parent holds it
}

// --- opening ------------------------------------------------------------------------------------

cIKRWin* KRSpyOpen(bool interrupt) {
    cIKRWinMgr* manager = KRGetWinMgr();
    cIKRWin* root = manager ? manager->GetRootWindow() : nullptr;
    if (!root) return nullptr;
    if (cIKRWin* open = root->FindDescendant(cKRSpyPanel::kFrameID)) {
        open->BringToTop();
        manager->SetFocus(open);
        return open;
    }
    interrupt = interrupt || manager->IsModalActive();
    cKRAutoRef<cKRSpyPanel> panel(new cKRSpyPanel(interrupt));
    const char* caption = interrupt ? kKRSpyInterruptCaption : kKRSpyCaption;
    if (!interrupt) {
        cIKRWinGen* frame = KRSpyMakeFrame(root, panel, caption, cKRSpyPanel::kArea);
        return frame ? frame->GetWindow() : nullptr;
    }
    // The host covers the root window and runs modally: the user interface behind it
    // stops while the inspector is open.
    cKRAutoRef<cIKRWinGen> host(KRSpyMakeFrame(root, nullptr, "", *root->Area()));
    if (!host) return nullptr;
    for (uint32_t style : {cIKRWinGen::kStyleNoTitleBar, cIKRWinGen::kStyleNoFill, cIKRWinGen::kStyleNoOutline,
                           cIKRWinGen::kStyleNoPaint})
        host->SetStyle(style, true);
    host->SetStyle(cIKRWinGen::kStyleMoveable, false);
    cIKRWin* hostWindow = host->GetWindow();
    hostWindow->SetFlag(kKRWinFlagPixelBuffer, false);
    panel->SetHost(hostWindow);
    if (KRSpyMakeFrame(hostWindow, panel, caption, cKRSpyPanel::kArea)) manager->DoModal(hostWindow);
    if (manager->IsWindowValid(hostWindow)) root->DeleteChild(hostWindow);
    return nullptr;
}

// --- the panel ----------------------------------------------------------------------------------

cKRSpyPanel::cKRSpyPanel(bool interrupt) : mInterrupt(interrupt) {}

cKRSpyPanel::~cKRSpyPanel() { ApplyProfilingHooks(false); }

bool cKRSpyPanel::QueryInterface(uint32_t iid, void** out) {
    if (iid == kIID) {
        *out = this;
        AddRef();
        return true;
    }
    if (iid != cIKRWinMessageHandler::kIID && iid != cIKRUnknown::kIID) return false;
    *out = static_cast<cIKRWinMessageHandler*>(this);
    AddRef();
    return true;
}

cIKRWinMgr* cKRSpyPanel::Manager() const { return KRGetWinMgr(); }

bool cKRSpyPanel::DoMessage(cIKRWin*, cKRWinMessage*) { return false; }

bool cKRSpyPanel::DoMessageParts(cIKRWin* window, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t) {
    switch (kind) {
        case cIKRWinGen::kMessageInit: return Build(window);
        case cIKRWinGen::kMessageSized: Layout(); return true;
        case cIKRWinGen::kMessageShutdown: Close(); return true;
        case kKRWinTick: Tick(); return false;
        case kKRWinCommand: return OnCommand(p1, p2);
        case cIKRWinTreeView::kMessageActivated:
            if (cIKRWin* chosen = WindowOf(uint32_t(p2))) OpenDetailView(chosen);
            return true;
        case cIKRWinTreeView::kMessageRightClick:
            if (cIKRWin* chosen = WindowOf(uint32_t(p1))) OpenMessageView(chosen);
            return true;
        default: return false;
    }
}

uint32_t cKRSpyPanel::TextDeviceColor() {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cITovBuffer* image = controls ? controls->GetImage(kDarkButtonImageID) : nullptr;
    const bool dark = image && KRSpyAverageLuminance(image) <= kDarkLuminance;
    return mFrame->MakeDeviceColorRGB(dark ? kWhite : kBlack);
}

bool cKRSpyPanel::Build(cIKRWin* frame) {
    mFrame = frame;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!controls || !KRCreateInstance(cIKRWinTreeView::kCLSID, mTree.Receive())) return false;
    frame->SetId(kFrameID);
    frame->SetFlag(kKRWinFlagTicks, true);
    frame->Show();
    mTree->GetWin()->SetId(kTreeID);
    mTree->SetStyle(kKRTreeLines | kKRTreeDisplayRoot, true);
    frame->AddChild(mTree->GetWin());
    const uint32_t color = TextDeviceColor();
    for (int32_t i = 0; i < kStatusCount; ++i) {
        if (!controls->CreateText(kStatusID + uint32_t(i), " ", mTexts[i].ReceiveVoid())) return false;
        mTexts[i]->SetOpaque(false);
        mTexts[i]->SetTextDeviceColor(color);
        frame->AddChild(mTexts[i]->GetWin());
    }
    if (!controls->CreateButton(kKRBtnStyleStandard, kFindID, "Find", nullptr, 0, 0, mFindButton.ReceiveVoid()) ||
        !controls->CreateButton(kKRBtnStyleStandard, kMoreID, "More", nullptr, 0, 0, mMoreButton.ReceiveVoid()))
        return false;
    for (cIKRWinBtn* button : {mFindButton.Get(), mMoreButton.Get()}) {
        button->SetDeviceColor(0, color);
        frame->AddChild(button->GetWindow());
    }
    mStopwatch.Start();
    Layout();
    Refresh();
    return true;
}

void cKRSpyPanel::Layout() {
    cKRAutoRef<cIKRWinGen> gen;
    if (!mFrame || !mTree || !mFrame->QueryInterface(cIKRWinGen::kIID, gen.ReceiveVoid())) return;
    cKRRect client;
    gen->GetClientRect(&client);
    const int32_t lines = mProfiling ? 0 : kStatusCount;
    const int32_t buttonsTop = client.bottom - kButtonHeight;
    const int32_t linesTop = buttonsTop - lines * kLineHeight;
    mTree->GetWin()->SetArea(client.left, client.top, client.right, std::max(client.top, linesTop));
    for (int32_t i = 0; i < kStatusCount; ++i) {
        if (!mTexts[i]) continue;
        cIKRWin* text = mTexts[i]->GetWin();
        const int32_t top = linesTop + i * kLineHeight;
        text->SetArea(client.left, top, client.right, top + kLineHeight);
        i < lines ? text->Show() : text->Hide();
    }
    const int32_t middle = client.left + (client.right - client.left) / 2;
    if (mFindButton) mFindButton->GetWindow()->SetArea(client.left, buttonsTop, middle, client.bottom);
    if (mMoreButton) mMoreButton->GetWindow()->SetArea(middle, buttonsTop, client.right, client.bottom);
}

void cKRSpyPanel::Close() {
    cIKRWinMgr* manager = Manager();
    if (mInterrupt && manager && manager->IsWindowValid(mHost) && mHost->TestFlag(kKRWinFlagModal))
        manager->EndModal(mHost, 0);
    ApplyProfilingHooks(false);
    mTree.Reset();
    for (auto& text : mTexts) text.Reset();
    mFindButton.Reset();
    mMoreButton.Reset();
    mLines.clear();
    mNodes.clear();
    mFrame = nullptr;
    mHost = nullptr;
}

void cKRSpyPanel::Tick() {
    cIKRWinMgr* manager = Manager();
    if (!mFrame || !manager) return;
    if (!manager->IsModalActive()) mFrame->BringToTop();
    Refresh();
}

void cKRSpyPanel::Refresh() {
    if (!mFrame || !mTree) return;
    if (!mProfiling || mStopwatch.GetElapsed() > kProfileRebuildMs) {
        RebuildTree(mProfiling);
        mStopwatch.Reset();
        mStopwatch.Start();
    }
    UpdateStatus();
}

void cKRSpyPanel::CollectLines(cIKRWin* window, int32_t depth, std::vector<sLine>* lines) {
    if (!window || KRSpyIsMarked(window)) return;
    const sKRSpyWinRef ref{window, window->GetSerial()};
    sKRSpyLineMode mode;
    mode.showAddresses = mShowAddresses;
    mode.profiling = mProfiling;
    if (mProfiling && mPaintTimer) {
        const cKRSpyPaintTimer::sTimes times = mPaintTimer->TimesOf(ref);
        mode.paints = times.paints;
        mode.visiblePaints = times.visiblePaints;
        mode.lastPaintMs = times.lastMs;
    }
    lines->push_back({depth, ref, KRSpyTreeLine(window, mode)});
    // Children in the order the window keeps them (topmost first).
    struct sWalk {
        cKRSpyPanel* panel;
        int32_t depth;
        std::vector<sLine>* lines;
    } walk{this, depth + 1, lines};
    window->EnumerateChildren(
        cIKRWin::kIID,
        [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
            auto* w = static_cast<sWalk*>(user);
            w->panel->CollectLines(static_cast<cIKRWin*>(child), w->depth, w->lines);
            return true;
        },
        &walk);
}

void cKRSpyPanel::RebuildTree(bool force) {
    cIKRWinMgr* manager = Manager();
    if (!manager || !mTree) return;
    std::vector<sLine> lines;
    CollectLines(manager->GetRootWindow(), 0, &lines);
    if (!force && lines == mLines) return;
    if (mProfiling) ApplyProfilingHooks(true);
    // Expansion and selection follow their windows through the rebuild.
    for (const auto& [node, ref] : mNodes)
        if (!mTree->IsExpanded(node)) mCollapsed.insert(ref);
        else mCollapsed.erase(ref);
    const sKRSpyWinRef selected = [&] {
        const int32_t node = mTree->GetFirstSelected();
        auto it = node >= 0 ? mNodes.find(uint32_t(node)) : mNodes.end();
        return it == mNodes.end() ? sKRSpyWinRef{} : it->second;
    }();
    mTree->RemoveAllNodes();
    mNodes.clear();
    std::vector<uint32_t> parents{0};  // node of each depth's parent
    for (const sLine& line : lines) {
        parents.resize(size_t(line.depth) + 1);
        const int32_t node = mTree->AddNode(parents.back(), kKRTreeLast, line.text.c_str(), -1, -1, -1, -1);
        if (node < 0) continue;
        mNodes[uint32_t(node)] = line.ref;
        parents.push_back(uint32_t(node));
    }
    std::set<sKRSpyWinRef> collapsed;
    for (const auto& [node, ref] : mNodes) {
        const bool wasCollapsed = mCollapsed.count(ref) != 0;
        if (wasCollapsed) collapsed.insert(ref);
        mTree->SetExpanded(node, !wasCollapsed);
        if (ref == selected) mTree->Select(node, true);
    }
    mCollapsed = std::move(collapsed);  // windows that went are forgotten
    mLines = std::move(lines);
}

void cKRSpyPanel::UpdateStatus() {
    cIKRWinMgr* manager = Manager();
    if (!manager) return;
    cIKRWin* mouse = manager->GetMouseOver();
    mStatus[kStatusMouse] = KRSpyStatusLine("Mouse", mouse ? mouse : manager->GetRootWindow());
    mStatus[kStatusKeyboard] = KRSpyStatusLine("Keyboard", manager->GetFocus());
    mStatus[kStatusCapture] = KRSpyStatusLine("Capture", manager->GetCapture());
    uint32_t count = 0;
    uint64_t bytes = 0;
    cKRAutoRef<cITovBufferManager> buffers;
    cIKRFrameWork* framework = KRGetFrameWork();
    if (framework && framework->GetSystemService(cITovBufferManager::kServiceID, cITovBufferManager::kIID,
                                                 buffers.ReceiveVoid()))
        buffers->GetCacheStats(&count, &bytes);
    mStatus[kStatusCaches] = KRSpyCacheLine(count, bytes);
    for (int32_t i = 0; i < kStatusCount; ++i)
        if (mTexts[i]) mTexts[i]->SetText(mStatus[i].c_str());
}

int32_t cKRSpyPanel::NodeOf(cIKRWin* window) const {
    for (const auto& [node, ref] : mNodes)
        if (ref.window == window && KRSpyIsSame(Manager(), ref)) return int32_t(node);
    return -1;
}

cIKRWin* cKRSpyPanel::WindowOf(uint32_t node) const {
    auto it = mNodes.find(node);
    return it != mNodes.end() && KRSpyIsSame(Manager(), it->second) ? it->second.window : nullptr;
}

cIKRWin* cKRSpyPanel::SelectedWindow() const {
    const int32_t node = mTree ? mTree->GetFirstSelected() : -1;
    return node >= 0 ? WindowOf(uint32_t(node)) : nullptr;
}

bool cKRSpyPanel::SelectWindow(cIKRWin* window) {
    if (!mTree || !window) return false;
    RebuildTree(false);
    const int32_t node = NodeOf(window);
    if (node < 0) return false;
    mTree->Select(uint32_t(node), true);
    mTree->EnsureNodeVisible(uint32_t(node));
    return true;
}

cIKRWin* cKRSpyPanel::Find() {
    cIKRWinMgr* manager = Manager();
    if (!manager || !mFrame) return nullptr;
    cKRAutoRef<cIKRWin> frame(mFrame);
    cKRAutoRef<cKRSpyPicker> picker(new cKRSpyPicker);
    cIKRWin* parent = ViewParent();
    picker->SetAreaRect(parent->Area());
    frame->Hide();
    if (!parent->AddChild(picker.Get())) {
        frame->Show();
        return nullptr;
    }
    manager->SetCapture(picker.Get());
    const int32_t result = manager->DoModal(picker.Get());
    manager->ReleaseCapture(picker.Get());
    parent->DeleteChild(picker.Get());
    if (!manager->IsWindowValid(frame)) return nullptr;  // closed while picking
    frame->Show();
    if (result != cKRSpyPicker::kPicked) return nullptr;
    cIKRWin* root = manager->GetRootWindow();
    cIKRWin* found = KRSpyWindowAt(root, picker->PickX(), picker->PickY());
    if (found) SelectWindow(found);
    return found;
}

std::vector<std::string> cKRSpyPanel::MenuTexts() const {
    return {"  Flush buffer caches", KRSpyFormat("%c Profiling mode", mProfiling ? 'x' : ' '),
            KRSpyFormat("%c Show addresses", mShowAddresses ? 'x' : ' ')};
}

void cKRSpyPanel::Choose(int32_t entry) {
    switch (entry) {
        case kMenuFlush: {
            cKRAutoRef<cITovBufferManager> buffers;
            cIKRFrameWork* framework = KRGetFrameWork();
            if (framework && framework->GetSystemService(cITovBufferManager::kServiceID, cITovBufferManager::kIID,
                                                         buffers.ReceiveVoid()))
                buffers->PurgeAll();
            break;
        }
        case kMenuProfiling: SetProfiling(!mProfiling); break;
        case kMenuAddresses: mShowAddresses = !mShowAddresses; break;
        default: return;
    }
    RebuildTree(true);
    UpdateStatus();
}

void cKRSpyPanel::ShowMenu() {
    cIKRWinMgr* manager = Manager();
    cKRAutoRef<cIKRWinListBox> menu;
    if (!manager || !mMoreButton || !KRCreateInstance(cIKRWinListBox::kCLSID, menu.Receive())) return;
    cIKRWin* list = menu->GetWin();
    KRSpyMark(list);
    menu->SetDropMode(true);
    for (const std::string& text : MenuTexts()) menu->InsertItem(text.c_str(), cIKRWinListBox::kAtEnd, 0);
    cKRRect button;
    mMoreButton->GetWindow()->GetAbsoluteArea(&button);
    const int32_t rows = int32_t(MenuTexts().size());
    const int32_t height = std::max(1, menu->GetRowHeight()) * rows + 4;
    const cKRRect wanted{button.left, button.bottom, button.left + kMenuWidth, button.bottom + height};
    cIKRWin* root = manager->GetRootWindow();
    const cKRRect area = KRSpyFitArea(wanted, root->GetWidth(), root->GetHeight());
    list->SetAreaRect(&area);
    const int32_t chosen = manager->DoModal(list);
    list->Shutdown();
    if (mFrame) Choose(chosen);
}

void cKRSpyPanel::SetProfiling(bool on) {
    mProfiling = on;
    ApplyProfilingHooks(on);
    Layout();
}

// Every window of the tree carries the paint timer while profiling runs; nothing else.
void cKRSpyPanel::ApplyProfilingHooks(bool on) {
    cIKRWinMgr* manager = Manager();
    for (const sKRSpyWinRef& ref : mTimed)
        if (KRSpyIsSame(manager, ref)) ref.window->RemoveMessageHook(mPaintTimer.Get());
    mTimed.clear();
    if (!on || !manager) return;
    if (!mPaintTimer) mPaintTimer = new cKRSpyPaintTimer;
    std::vector<sLine> lines;
    CollectLines(manager->GetRootWindow(), 0, &lines);
    for (const sLine& line : lines)
        if (line.ref.window->AddMessageHook(mPaintTimer.Get())) mTimed.push_back(line.ref);
}

bool cKRSpyPanel::OnCommand(uintptr_t command, uintptr_t argument) {
    if (command != cIKRWinGen::kButtonActivated) return false;
    if (argument == kFindID) {
        Find();
        return true;
    }
    if (argument == kMoreID) {
        ShowMenu();
        return true;
    }
    return false;
}

// Views open where the inspector's frame lives: in interrupt mode only the modal host's
// windows take input.
cIKRWin* cKRSpyPanel::ViewParent() {
    cIKRWinMgr* manager = Manager();
    if (mHost && manager && manager->IsWindowValid(mHost)) return mHost;
    return manager ? manager->GetRootWindow() : nullptr;
}

cIKRWin* cKRSpyPanel::OpenMessageView(cIKRWin* window) {
    if (!window || !Manager() || !Manager()->IsWindowValid(window)) return nullptr;
    cKRAutoRef<cKRSpyMessageView> view(new cKRSpyMessageView(window));
    const std::string caption = KRSpyFormat("KRMessages: %p", static_cast<void*>(window));
    cIKRWinGen* frame = KRSpyMakeFrame(ViewParent(), view.Get(), caption.c_str(), cKRSpyMessageView::kArea);
    return frame ? frame->GetWindow() : nullptr;
}

cIKRWin* cKRSpyPanel::OpenDetailView(cIKRWin* window) {
    if (!window || !Manager() || !Manager()->IsWindowValid(window)) return nullptr;
    cKRAutoRef<cKRSpyDetailView> view(new cKRSpyDetailView(window, this));
    const std::string caption = KRSpyFormat("KRWin: %p", static_cast<void*>(window));
    cIKRWinGen* frame = KRSpyMakeFrame(ViewParent(), view.Get(), caption.c_str(), cKRSpyDetailView::kArea);
    return frame ? frame->GetWindow() : nullptr;
}
