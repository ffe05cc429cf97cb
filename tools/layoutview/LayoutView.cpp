// layoutview: builds a layout script's windows under the window manager's root window,
// runs the manager for a number of ticks, paints the window tree into a screen buffer and
// saves the screen as a PNG file.
//
//   layoutview <script> <out.png> [--size WxH] [--ticks N] [--background RRGGBB]
//              [--font FILE] [--modal ID [--input "click:X,Y key:VK ..."]]
//   layoutview <script> --list
//
// The screen is a memory buffer of the given size (default 800x600) that the windows paint
// into exactly as into the program's screen buffer. The window controls are there, so
// scripts may name them. With --modal the window of that id (hexadecimal with 0x) runs in
// the window manager's modal loop: the screen is saved when the run begins, then the input
// events (clicks and virtual keys, in root coordinates) reach the manager one by one, and
// the run's result is printed. With --font the font file (a host path) becomes the control
// manager's default font and the fonts named "main9" and "button", 12 pixels high and drawn
// without smoothing, so that controls that need a font start. With --list nothing is painted: every window the script
// built is printed as "window <id> parent <id>" (hexadecimal; the root is 0), parents
// before their children, so that tools can check a layout as the program reads it. Exit
// code 0 on success, 1 when the script cannot be read
// or the modal run cannot start or does not end, 2 on a usage or output error.
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "controls/KRCtrlCOMDirector.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRMarkupReader.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/Drives.h"
#include "platform/MessageQueue.h"
#include "windows/IKRWin.h"
#include "windows/KRWinCOMDirector.h"
#include "windows/KRWinCtrlMgr.h"
#include "windows/KRWinMgr.h"
#include "windows/layout/KRWinScriptCOMDirector.h"
#include "windows/layout/KRWinScriptReader.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One scripted input event: a left click or a key press, given to the window manager as the
// device window would give it.
struct sInputEvent {
    bool click = false;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t key = 0;
};

// "click:X,Y" and "key:VK" words separated by blanks; false for anything else.
bool ReadInputEvents(const std::string& text, std::vector<sInputEvent>& events) {
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        sInputEvent event;
        char tail = 0;
        if (std::sscanf(word.c_str(), "click:%d,%d%c", &event.x, &event.y, &tail) == 2) {
            event.click = true;
        } else if (std::sscanf(word.c_str(), "key:%u%c", &event.key, &tail) != 1 || event.key == 0 ||
                   event.key > 0xff) {
            return false;
        }
        events.push_back(event);
    }
    return true;
}

struct sOptions {
    std::string script;
    std::string png;
    int32_t width = 800;
    int32_t height = 600;
    uint32_t ticks = 1;
    uint32_t background = 0x000000;
    bool list = false;
    uint32_t modal = 0;  // 0: no modal run
    std::string font;    // host path of the shared fonts' file, or none
    std::vector<sInputEvent> input;
};

bool ReadOptions(int argc, char** argv, sOptions& options) {
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) return false;
        } else if (arg == "--ticks" && hasValue) {
            options.ticks = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--background" && hasValue) {
            options.background = uint32_t(std::strtoul(argv[++i], nullptr, 16)) & 0xffffff;
        } else if (arg == "--modal" && hasValue) {
            options.modal = uint32_t(std::strtoul(argv[++i], nullptr, 0));
            if (options.modal == 0) return false;
        } else if (arg == "--font" && hasValue) {
            options.font = argv[++i];
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--input" && hasValue) {
            if (!ReadInputEvents(argv[++i], options.input)) return false;
        } else {
            plain.push_back(arg);
        }
    }
    constexpr int32_t kLargestSide = 8192;
    if (options.list && plain.size() == 1) plain.push_back({});
    if (plain.size() != 2 || options.width <= 0 || options.height <= 0 || options.width > kLargestSide ||
        options.height > kLargestSide)
        return false;
    options.script = plain[0];
    options.png = plain[1];
    return true;
}

bool WritePNG(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[size_t(y) * width + x];
            row[size_t(x) * 3] = uint8_t(pixel >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(pixel >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(pixel);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// Plays the scripted input into the window manager, one step per framework tick: the first
// tick runs the callback (the screenshot), each later one gives one event as the device
// window would. Some ticks after the last event it posts a quit, so a run that the input
// does not end still ends.
class cInputScript final : public cKRSystemService {
public:
    static constexpr uint32_t kServiceID = 0x4c56494e;
    static constexpr uint32_t kTicksAfterInput = 200;

    cInputScript(cKRWinMgr* manager, const std::vector<sInputEvent>& events, std::function<void()> atBegin)
        : cKRSystemService(kServiceID, 0), mManager(manager), mEvents(events), mAtBegin(std::move(atBegin)) {}

    bool OnTick(uint32_t) override {
        const size_t step = mStep++;
        if (step == 0)
            mAtBegin();
        else if (step <= mEvents.size())
            Give(mEvents[step - 1]);
        else if (step == mEvents.size() + kTicksAfterInput)
            platform::PostQuitMessage(1);
        return true;
    }

private:
    void Give(const sInputEvent& event) {
        if (event.click) {
            for (uint32_t kind : {kKRWinMouseMove, kKRWinLeftDown, kKRWinLeftUp}) {
                cKRWinMessage mouse{kind, uintptr_t(uint16_t(event.x)), uintptr_t(uint16_t(event.y)), 0};
                mManager->ProcessMouseMessage(&mouse);
            }
            return;
        }
        for (uint32_t kind : {kKRWinKeyDown, kKRWinKeyUp}) {
            cKRWinMessage key{kind, event.key, 0, 1};
            mManager->ProcessKeyMessage(&key);
        }
    }

    cKRWinMgr* mManager;
    const std::vector<sInputEvent>& mEvents;
    std::function<void()> mAtBegin;
    size_t mStep = 0;
};

// The framework with the 2D buffers, a memory screen, the window manager and the layout
// reader; everything is released in reverse order by the destructor.
class cViewer {
public:
    explicit cViewer(const sOptions& options) : mOptions(options) {}
    ~cViewer() {
        mResult.Reset();
        if (mReader) mReader->Shutdown();
        mReader.Reset();
        if (mControls) mControls->Shutdown();
        mControls.Reset();
        if (mManager) mManager->Shutdown();
        mManager.Reset();
        if (mGraphics) mGraphics->screen.Reset();
        mMessages.Reset();
        if (KRGetFrameWork()) KRFrameWorkShutdown();
        KRResetCachedServices();
        delete mFrameWork;
    }

    bool Start() {
        mFrameWork = new cKRFrameWork;
        KRSetFrameWork(mFrameWork);
        if (!mFrameWork->GetCOM()->Init()) return false;
        for (cKRCOMDirector* director : {static_cast<cKRCOMDirector*>(GetTovBufferCOMDirector()),
                                         static_cast<cKRCOMDirector*>(KRGetMarkupReaderCOMDirector()),
                                         static_cast<cKRCOMDirector*>(GetKRFontCOMDirector()),
                                         static_cast<cKRCOMDirector*>(GetKRWinCOMDirector()),
                                         static_cast<cKRCOMDirector*>(GetKRCtrlCOMDirector()),
                                         static_cast<cKRCOMDirector*>(GetKRWinScriptCOMDirector())})
            KRGetCOMDirector()->AddDirector(director);
        // The modal loop announces its runs on the message server.
        if (!KRQueryInterface(cKRMessageServer::Create(), mMessages.Receive())) return false;
        if (!mFrameWork->AddSystemService(mMessages) || !mMessages->Init()) return false;
        mGraphics = new PlainGraphicsApp(1499998);
        if (!mFrameWork->AddSystemService(mGraphics)) return false;
        cKRAutoRef<cIKRSystemService> buffers;
        if (!KRQueryInterface(cTovBufferManager::Create(), buffers.Receive())) return false;
        if (!mFrameWork->AddSystemService(buffers) || !buffers->Init()) return false;
        cKRAutoRef<cITovBufferManager> bufferManager;
        if (!KRQueryInterface(buffers.Get(), bufferManager.Receive())) return false;
        if (!bufferManager->CreateCanvasBuffer(mGraphics->screen.Receive(), mOptions.width, mOptions.height,
                                               kTovFormatA8R8G8B8))
            return false;
        mManager.Adopt(static_cast<cKRWinMgr*>(static_cast<cIKRSystemService*>(cKRWinMgr::Create())));
        mManager->AddRef();
        if (!mFrameWork->AddSystemService(mManager.Get()) || !mManager->Init()) return false;
        mManager->GetRootWindow()->SetArea(0, 0, mOptions.width, mOptions.height);
        mControls.Adopt(static_cast<cKRWinCtrlMgr*>(static_cast<cIKRSystemService*>(cKRWinCtrlMgr::Create())));
        mControls->AddRef();
        if (!mFrameWork->AddSystemService(mControls.Get()) || !mControls->Init()) return false;
        if (!mOptions.font.empty() && !RegisterFonts()) return false;
        mReader.Adopt(static_cast<cKRWinScriptReader*>(static_cast<cIKRSystemService*>(cKRWinScriptReader::Create())));
        mReader->AddRef();
        return mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(mReader.Get())) && mReader->Init();
    }

    bool Load() {
        mResult.Adopt(mReader->ParseFile(platform::ProgramPathFromHostPath(mOptions.script).c_str()));
        return bool(mResult);
    }

    void Run() {
        for (uint32_t tick = 0; tick < mOptions.ticks; ++tick) {
            mManager->DeliverPostedMessages();
            mManager->SendTicks();
        }
    }

    // Runs the window of the id modally: the callback runs on the run's first tick, then each
    // input event reaches the manager on a tick of its own. A run that has not ended some
    // ticks after the last event is ended with a quit.
    bool RunModal(const std::function<void()>& atBegin, int32_t* result) {
        cIKRWin* window = mManager->GetRootWindow()->FindDescendant(mOptions.modal);
        if (!window) return false;
        cKRAutoRef<cInputScript> script(new cInputScript(mManager.Get(), mOptions.input, atBegin));
        if (!mFrameWork->AddSystemService(script.Get()) || !mFrameWork->AddToTickList(script.Get())) return false;
        mFrameWork->SetIdleTicking(true);
        *result = mManager->DoModal(window);
        mFrameWork->SetIdleTicking(false);
        mFrameWork->RemoveFromTickList(script.Get());
        return *result != cIKRWinMgr::kModalFailed && *result != cIKRWinMgr::kModalQuit;
    }

    // Prints the windows under the root, parents first.
    void List() { ListChildren(mManager->GetRootWindow(), 0); }

    std::vector<uint32_t> Paint() {
        cITovBuffer* screen = mGraphics->screen.Get();
        std::vector<uint32_t> pixels(size_t(mOptions.width) * mOptions.height);
        if (screen->Lock(kTovLockWrite | 1)) {
            screen->Clear(0xff000000u | mOptions.background, nullptr);
            screen->Unlock(kTovLockWrite | 1);
        }
        mManager->MarkAllDirty();
        mManager->RepaintAll();
        if (!screen->Lock(0x800)) return pixels;
        for (int32_t y = 0; y < mOptions.height; ++y)
            for (int32_t x = 0; x < mOptions.width; ++x) pixels[size_t(y) * mOptions.width + x] = screen->GetPixel(x, y);
        screen->Unlock(0x800);
        return pixels;
    }

private:
    // The shared fonts as the program's font styles name them.
    bool RegisterFonts() {
        constexpr int32_t kPixelSize = 12;
        constexpr struct {
            uint32_t id;
            const char* name;
        } kShared[] = {{0x68963c4c, "main9"}, {0x68963c54, "button"}};
        cKRAutoRef<cIKRFont> font;
        if (!KRCreateInstance(cKRFont::kCLSID, font.Receive())) return false;
        font->SetPath(cKRString(platform::ProgramPathFromHostPath(mOptions.font)));
        font->SetSize(kPixelSize);
        font->SetRenderMode(kKRFontRenderMonochrome);
        font->SetTextEncoding(kKRFontEncodingUTF8);
        if (!font->Open()) {
            std::fprintf(stderr, "layoutview: cannot open the font %s\n", mOptions.font.c_str());
            return false;
        }
        for (const auto& shared : kShared) {
            mControls->SetFont(shared.id, font.Get());
            cKRAutoRef<cKRString> name(new cKRString(shared.name));
            mControls->SetName(shared.id, name.Get());
        }
        return true;
    }

    static void ListChildren(cIKRWin* parent, uint32_t parentId) {
        struct sWalk {
            uint32_t parentId;
        } walk{parentId};
        parent->EnumerateChildren(
            cIKRWin::kIID,
            [](cIKRWin*, uint32_t childId, cIKRUnknown* child, void* user) {
                const uint32_t parentOfChild = static_cast<sWalk*>(user)->parentId;
                std::printf("window 0x%08x parent 0x%08x\n", childId, parentOfChild);
                ListChildren(static_cast<cIKRWin*>(child), childId);
                return true;
            },
            &walk);
    }

    const sOptions& mOptions;
    cKRFrameWork* mFrameWork = nullptr;
    PlainGraphicsApp* mGraphics = nullptr;  // the framework holds it
    cKRAutoRef<cIKRSystemService> mMessages;
    cKRAutoRef<cKRWinMgr> mManager;
    cKRAutoRef<cKRWinCtrlMgr> mControls;
    cKRAutoRef<cKRWinScriptReader> mReader;
    cKRAutoRef<cIKRWinScriptResult> mResult;
};

}  // namespace

int main(int argc, char** argv) {
    sOptions options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: layoutview <script> <out.png> [--size WxH] [--ticks N] [--background RRGGBB]\n"
                     "                  [--font FILE] [--modal ID [--input \"click:X,Y key:VK ...\"]]\n"
                     "       layoutview <script> --list\n");
        return 2;
    }
    cViewer viewer(options);
    if (!viewer.Start()) {
        std::fprintf(stderr, "layoutview: the window system could not be started\n");
        return 2;
    }
    if (!viewer.Load()) {
        std::fprintf(stderr, "layoutview: %s could not be read as a layout script\n", options.script.c_str());
        return 1;
    }
    if (options.list) {
        viewer.List();
        return 0;
    }
    viewer.Run();
    bool written = false;
    const auto save = [&] {
        written = WritePNG(options.png, viewer.Paint(), options.width, options.height);
    };
    if (options.modal) {
        int32_t result = 0;
        if (!viewer.RunModal(save, &result)) {
            std::fprintf(stderr, "layoutview: window 0x%x could not run modally or its run did not end (%d)\n",
                         options.modal, result);
            return 1;
        }
        std::printf("layoutview: modal result 0x%x\n", uint32_t(result));
    } else {
        save();
    }
    if (!written) {
        std::fprintf(stderr, "layoutview: cannot write %s\n", options.png.c_str());
        return 2;
    }
    std::printf("layoutview: %s -> %s (%dx%d, %u ticks)\n", options.script.c_str(), options.png.c_str(), options.width,
                options.height, options.ticks);
    return 0;
}
