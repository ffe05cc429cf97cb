// The tool's start, its loading ticks and its shutdown: the checks that refuse a start,
// the window and the screen, the loading screen with its bar, the content scan and the
// switch to the main menu.
#include "app/KPAppFW.h"

#include "app/start/KPContentScan.h"
#include "app/start/KPFramePacer.h"
#include "app/start/KPGraphicsErrorText.h"
#include "app/start/KPStartChecks.h"
#include "app/ui/NQLayoutLoader.h"
#include "console/NQGameInstall.h"
#include "console/NQLocalizedString.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRDirectory.h"
#include "framework/readers/KRLocaleService.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/input/BQCursorSet.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinMgr.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {

// The window's client area, 792 x 566 (the device settings give it that size).
constexpr int32_t kClientWidth = 792;
constexpr int32_t kClientHeight = 566;
constexpr uint32_t kOptionNoRedrawPerTick = 8;
// Layouts are made for an 800 x 600 window; its client area shows them centred.
constexpr int32_t kLayoutWidth = 800;
constexpr int32_t kLayoutHeight = 600;
// The loading screen, its window and its bar.
constexpr uint32_t kLoadingLayout = 0xbeca0066;
constexpr uint32_t kLoadingWindowId = 1;
constexpr uint32_t kProgressWindowId = 16;
// The caption: string 32 of table 18.
constexpr uint32_t kProductNameTable = 18;
constexpr uint32_t kProductNameIndex = 32;
// Sent through message server 2 when every content file is read.
constexpr uint32_t kMessageLoadingFinished = 0x8d504495;
constexpr uint32_t kArrowCursor = 1;

enum eLoadState : int32_t { kReading = 0, kAllRead = 1, kSwitching = 2, kDone = -1 };

// Item names and other texts on one line: control characters and backslashes escaped.
// Appends to out: one buffer takes every item's line.
void AppendLineText(std::string* out, const std::string& text) {
    for (unsigned char c : text) {
        if (c == '\\') {
            *out += "\\\\";
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            *out += escaped;
        } else {
            *out += char(c);
        }
    }
}

std::string LabelText(const sKPLabel& label) {
    return cNQLocalizedString(label.table, label.index, label.group).ToStdString();
}

}  // namespace

bool cKPAppFW::Init() {
    ReadSwitches();
    if (mFailStart) {
        std::printf("the application refused to start (-failstart)\n");
        return false;
    }
    PrintGameSetup();
    // The labels of the caption and of a refusal come from the text packages.
    OpenResourcePackages();
    ChooseProductName();
    if (RefuseToStart()) return false;
    mLoading = true;
    mLoadState = kReading;
    if (!OpenDeviceOrTell()) return false;
    LoadFontStyles();
    ShowScreen();
    PostConsoleWindowMessage();
    ShowLoadingScreen();
    RedrawDeviceWindow();
    MakeAssetReader();
    StartReadingFiles();
    // A window someone can see stays until it is closed.
    if (platform::HasVisibleDisplay() && !mTicksGiven) mTickLimit = 0;
    GetFrameWork()->AddToTickList(this);
    std::fflush(stdout);
    return true;
}

void cKPAppFW::ChooseProductName() {
    const cNQLocalizedString name(kProductNameTable, kProductNameIndex);
    if (!name.IsEmpty()) mProductName = name.ToStdString();
    cIKRLocaleService* locale = KRGetLocaleService();
    if (locale && locale->GetLanguage() == kKPLanguageWithoutZeroWidthSpaces) KPDropZeroWidthSpaces(mProductName);
    std::printf("product name: %s\n", mProductName.c_str());
}

// Beside the game, its sibling tool or another copy, or without the game installed, the
// tool says why and does not start.
bool cKPAppFW::RefuseToStart() {
    char path[kNQSlotBytes] = {};
    uint32_t size = sizeof path;
    sKPStartState state;
    state.siblingRunning = mSiblingRunning;
    state.copyRunning = mCopyRunning;
    state.gameRunning = mGameRunning;
    state.gameInstalled =
        NQReadGameAppPaths(kNQBaseGameExecutable, nullptr, nullptr, path, &size, nullptr, nullptr, nullptr);
    const std::optional<sKPLabel> refusal = KPChooseRefusal(state);
    if (!refusal) return false;
    std::string text = LabelText(*refusal);
    cIKRLocaleService* locale = KRGetLocaleService();
    if (locale && locale->GetLanguage() == kKPLanguageWithoutZeroWidthSpaces) KPDropZeroWidthSpaces(text);
    std::printf("refused to start: %s\n", text.c_str());
    std::fflush(stdout);
    platform::ShowMessageBox(mProductName.c_str(), text.c_str(), platform::MB_OK);
    return true;
}

// The screen window covers the window manager's root and holds everything the tool shows.
void cKPAppFW::ShowScreen() {
    cIKRWinMgr* manager = KRGetWinMgr();
    cIKRWin* root = manager ? manager->GetRootWindow() : nullptr;
    if (!root) return;
    mScreen.Adopt(new cKPUIScreen);
    mScreen->AddRef();
    mScreen->SetArea(0, 0, root->GetWidth(), root->GetHeight());
    mScreen->Init();
    root->AddChild(mScreen.Get());
    // Keys climb from the focus window to its ancestors: the screen sees Alt+F4 from
    // whatever inside it has the focus.
    manager->SetFocus(mScreen.Get());
}

// The loading screen, centred on the client area as the layouts are made for an 800 x
// 600 window; its bar starts empty and grows from its left edge.
void cKPAppFW::ShowLoadingScreen() {
    if (!mScreen) return;
    if (!NQLoadLayout(kLoadingLayout, mScreen.Get(), nullptr, nullptr, true)) {
        std::printf("loading screen: layout 0x%08x not found\n", kLoadingLayout);
        return;
    }
    cKRServiceRef<nKRGraphic4::cIDeviceWindow> window(nKRGraphic4::kDeviceWindowServiceID);
    const cKRRect client = window ? window->GetClientScreenRect() : cKRRect{0, 0, kClientWidth, kClientHeight};
    const int32_t left = (int32_t(client.Width()) - kLayoutWidth) / 2;
    const int32_t top = (int32_t(client.Height()) - kLayoutHeight) / 2;
    if (cIKRWin* loading = mScreen->FindChild(kLoadingWindowId)) loading->MoveTo(left, top);
    mProgressWindow = mScreen->FindDescendant(kProgressWindowId);
    if (mProgressWindow) {
        mProgressRange = mProgressWindow->GetWidth();
        mProgressWindow->SetWidth(0);
    }
    std::printf("loading screen at (%d, %d), bar of %d pixels\n", left, top, mProgressRange);
}

// Downloads/, SavedZums/ and Teleport/ of the user-data folder, each listed on its own
// and merged into one list of files; or the folder chosen in the file dialog alone.
// The content files listed anew and read from the first; the labels their items ask for
// are remembered until the list is read.
void cKPAppFW::StartReadingFiles() {
    ScanContentFolders();
    mNextFile = 0;
    mItemLabels.Remember(true);
}

void cKPAppFW::ScanContentFolders() {
    mFiles.clear();
    auto problem = [](const std::string& folder, const std::string& why) {
        std::printf("content folder skipped: %s: %s\n", folder.c_str(), why.c_str());
    };
    if (!mScanFolderOverride.empty()) {
        if (KRDirectoryExists(cKRString(mScanFolderOverride.c_str())))
            mFiles = KPListFolderRecursive(mScanFolderOverride, problem);
        std::printf("content files of %s: %zu\n", mScanFolderOverride.c_str(), mFiles.size());
        return;
    }
    for (const std::string& folder : ContentFolderPaths())
        KPMergeFileList(mFiles, KPListFolderRecursive(folder, problem));
    std::printf("content files: %zu\n", mFiles.size());
}

bool cKPAppFW::RescanFolder(const char* folder) {
    if (!folder || !*folder || !KRDirectoryExists(cKRString(folder))) return false;
    mScanFolderOverride = folder;
    const char last = mScanFolderOverride.back();
    if (last != '\\' && last != '/') mScanFolderOverride += '\\';
    mRescanPending = true;
    return true;
}

void cKPAppFW::Rescan() {
    mRescanPending = false;
    if (!mScreen) return;
    // The main menu goes before the items it shows.
    mScreen->RequestState(cIKPUIScreen::kStateLoading);
    mScreen->Update(mTicks);
    mItemPointers.clear();
    mItems.clear();
    mScreen->SetItemList(&mItemPointers);
    mSynchStarted = false;
    ShowLoadingScreen();
    StartReadingFiles();
    mLoadState = kReading;
    mLoading = true;
    mLoadingFrames.Reset();
}

void cKPAppFW::RedrawDeviceWindow() {
    cKRServiceRef<nKRGraphic4::cIDeviceWindow> window(nKRGraphic4::kDeviceWindowServiceID);
    if (window && !(window->GetBehaviourFlags() & kOptionNoRedrawPerTick)) window->Repaint();
}

// One step of loading per tick: one file read, or the end seen, or the switch.
void cKPAppFW::StepLoading() {
    if (mLoadState == kReading) {
        if (mNextFile >= mFiles.size()) {
            mLoadState = kAllRead;
            return;
        }
        ReadAssetInfo(cKRString(std::string_view(mFiles[mNextFile])));
        ++mNextFile;
        // The full bar is always shown, however the frames fell.
        if (mNextFile == mFiles.size()) mLoadingFrames.Reset();
        return;
    }
    if (mLoadState != kAllRead) return;
    mItemLabels.Remember(false);
    mItemPointers.clear();
    for (sKPItemRecord& item : mItems) mItemPointers.push_back(&item);
    if (mScreen) mScreen->SetItemList(&mItemPointers);
    if (cIKRMessageServer2* server = KRGetMessageServer2()) {
        cKRAutoRef<cIKRMessage2> message;
        if (server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid())) {
            message->SetType(kMessageLoadingFinished);
            server->SendMessage(message);
        }
    }
    ShowMainMenu();
    if (cIKRWinMgr* manager = KRGetWinMgr())
        if (cIBQCursorSet* cursors = manager->GetCursorSet()) cursors->SelectById(kArrowCursor);
    mLoading = false;
    mLoadState = kSwitching;
    if (mScreen) mScreen->Update(mTicks);
    mLoadState = kDone;
    mProgressWindow.Reset();
    std::printf("main menu state after %u ticks\n", mTicks);
    PrintItems();
}

// The bar shows the files read so far when a frame is painted. Its width is set only
// then: setting it makes the window's pixels anew, which only a painted frame shows, and
// most files are read between frames.
void cKPAppFW::ShowProgress() {
    if (!mProgressWindow) return;
    const int32_t width = KPProgressWidth(uint32_t(mNextFile), uint32_t(mFiles.size()), mProgressRange);
    if (mProgressWindow->GetWidth() != width) mProgressWindow->SetWidth(width);
}

// The loading screen goes; the screen switches to the main menu on its next update.
void cKPAppFW::ShowMainMenu() {
    if (!mScreen) return;
    if (cIKRWin* loading = mScreen->FindChild(kLoadingWindowId)) {
        cKRAutoRef<cIKRWin> held(loading);
        held->Shutdown();
        mScreen->RemoveChild(held.Get());
    }
    mScreen->RequestState(cIKPUIScreen::kStateMainMenu);
}

// One line per item for whoever watches the output: kind, status, name, checksum. The
// lines go out in one write: thousands of formatted prints cost more than the text.
void cKPAppFW::PrintItems() {
    std::string lines;
    for (const sKPItemRecord& item : mItems) {
        char kind[16];
        const auto [end, error] = std::to_chars(kind, kind + sizeof kind, item.kind);
        lines += "item\t";
        lines.append(kind, end);
        lines += '\t';
        lines += item.damaged ? "damaged" : item.enabled ? "enabled" : "disabled";
        lines += '\t';
        AppendLineText(&lines, item.displayName);
        lines += '\t';
        lines += item.checksumText.c_str();
        lines += '\n';
    }
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);
}

bool cKPAppFW::OnTick(uint32_t tick) {
    ++mTicks;
    bool result = true;
    if (mRescanPending && !mLoading) Rescan();
    if (mLoading) {
        StepLoading();
    } else if (mScreen) {
        result = mScreen->Update(tick);
        if (!mSynchStarted) {
            mSynchStarted = true;
            mScreen->StartSynch();
        }
    }
    const bool switched = mLoadState == kDone && !mMainMenuPainted;
    // While loading, a tick reads one file and only the frames the pacer asks for are
    // painted: a frame per file would make painting, not reading, set the loading time.
    // The wait runs from the end of a frame and grows with the frame's cost, so that
    // reading keeps its share of the time however long a frame takes to paint.
    if (!mLoading || mLoadingFrames.Due(cKPFramePacer::tClock::now())) {
        const cKPFramePacer::tClock::time_point start = cKPFramePacer::tClock::now();
        if (mLoading) ShowProgress();
        RedrawDeviceWindow();
        mLoadingFrames.Painted(start, cKPFramePacer::tClock::now());
    }
    if (switched) {
        // Whoever times the start sees when the main menu's first frame went out.
        mMainMenuPainted = true;
        std::printf("main menu painted\n");
        std::fflush(stdout);
    }
    if (!mQuitting && mTickLimit != 0 && mTicks >= mTickLimit) {
        mQuitting = true;
        GetFrameWork()->Quit(mQuitCode);
    }
    return result;
}

bool cKPAppFW::Shutdown() {
    if (mScreen) {
        // Straight down: asking it for the quitting state would ask the framework to quit
        // once more, over the code this run ends with.
        mScreen->Shutdown();
        if (cIKRWin* parent = mScreen->GetParent()) parent->RemoveChild(mScreen.Get());
        mScreen.Reset();
    }
    ReleaseGraphicsSettings();
    mProgressWindow.Reset();
    if (cIKRFrameWork* framework = GetFrameWork()) framework->RemoveFromTickList(this);
    mAssetReader.reset();
    mPropertyFiles.reset();
    return true;
}
