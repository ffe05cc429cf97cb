// layoutview: builds a layout script's windows under the window manager's root window,
// runs the manager for a number of ticks, paints the window tree into a screen buffer and
// saves the screen as a PNG file.
//
//   layoutview <script> <out.png> [--size WxH] [--ticks N] [--background RRGGBB]
//
// The screen is a memory buffer of the given size (default 800x600) that the windows paint
// into exactly as into the program's screen buffer. Exit code 0 on success, 1 when the
// script cannot be read, 2 on a usage or output error.
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "buffers2d/canvas/TovBufferManager.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRMarkupReader.h"
#include "platform/Drives.h"
#include "windows/IKRWin.h"
#include "windows/KRWinCOMDirector.h"
#include "windows/KRWinMgr.h"
#include "windows/layout/KRWinScriptCOMDirector.h"
#include "windows/layout/KRWinScriptReader.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct sOptions {
    std::string script;
    std::string png;
    int32_t width = 800;
    int32_t height = 600;
    uint32_t ticks = 1;
    uint32_t background = 0x000000;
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
        } else {
            plain.push_back(arg);
        }
    }
    constexpr int32_t kLargestSide = 8192;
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

// The framework with the 2D buffers, a memory screen, the window manager and the layout
// reader; everything is released in reverse order by the destructor.
class cViewer {
public:
    explicit cViewer(const sOptions& options) : mOptions(options) {}
    ~cViewer() {
        mResult.Reset();
        if (mReader) mReader->Shutdown();
        mReader.Reset();
        if (mManager) mManager->Shutdown();
        mManager.Reset();
        if (mGraphics) mGraphics->screen.Reset();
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
                                         static_cast<cKRCOMDirector*>(GetKRWinCOMDirector()),
                                         static_cast<cKRCOMDirector*>(GetKRWinScriptCOMDirector())})
            KRGetCOMDirector()->AddDirector(director);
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
    const sOptions& mOptions;
    cKRFrameWork* mFrameWork = nullptr;
    PlainGraphicsApp* mGraphics = nullptr;  // the framework holds it
    cKRAutoRef<cKRWinMgr> mManager;
    cKRAutoRef<cKRWinScriptReader> mReader;
    cKRAutoRef<cIKRWinScriptResult> mResult;
};

}  // namespace

int main(int argc, char** argv) {
    sOptions options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: layoutview <script> <out.png> [--size WxH] [--ticks N] [--background RRGGBB]\n");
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
    viewer.Run();
    const std::vector<uint32_t> pixels = viewer.Paint();
    if (!WritePNG(options.png, pixels, options.width, options.height)) {
        std::fprintf(stderr, "layoutview: cannot write %s\n", options.png.c_str());
        return 2;
    }
    std::printf("layoutview: %s -> %s (%dx%d, %u ticks)\n", options.script.c_str(), options.png.c_str(), options.width,
                options.height, options.ticks);
    return 0;
}
