/*
 * Supplies mouse cursors that either the operating system or the graphics device draws. The base
 * class settles which one at construction and Apply puts the cursor on screen, from a system
 * handle or from an image with a hot spot. One derived class takes a standard system cursor by
 * number; the other loads a cursor file, as a handle when the system draws and as a 32-bit image
 * when the device does.
 */
#include "graphics/input/BQCursor.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBufferFormat.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "platform/CursorFile.h"

#include <cstring>

namespace {

constexpr int32_t kProblemMessageLevel = 8;
constexpr uint32_t kImageLockBits = kTovLockWrite | kTovLockBlitSource;  // 0x8040
constexpr uint32_t kOpaque = 0xFF000000u;

void LogProblem(const char* text) {
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__).Log("BQCursor", kKRLogWarning, "%s\n", text);
}

// The system's cursor of a standard number; false for numbers without one.
bool SystemCursorOf(uint32_t number, platform::eSystemCursor* out) {
    using platform::eSystemCursor;
    // A number without a case leaves out unwritten, so callers must test the result before using
    // it.
    switch (number) {
    case kBQCursorArrow: *out = eSystemCursor::Arrow; return true;
    case kBQCursorCross: *out = eSystemCursor::Cross; return true;
    case kBQCursorIBeam: *out = eSystemCursor::IBeam; return true;
    case kBQCursorNo: *out = eSystemCursor::No; return true;
    case kBQCursorSizeAll: *out = eSystemCursor::SizeAll; return true;
    case kBQCursorSizeNESW: *out = eSystemCursor::SizeNESW; return true;
    case kBQCursorSizeNS: *out = eSystemCursor::SizeNS; return true;
    case kBQCursorSizeNWSE: *out = eSystemCursor::SizeNWSE; return true;
    case kBQCursorSizeWE: *out = eSystemCursor::SizeWE; return true;
    case kBQCursorUpArrow: *out = eSystemCursor::UpArrow; return true;
    case kBQCursorWait: *out = eSystemCursor::Wait; return true;
    case kBQCursorHelp: *out = eSystemCursor::Help; return true;
    case kBQCursorHand: *out = eSystemCursor::Hand; return true;
    default: return false;
    }
}

}  // namespace

cBQCursorBase::cBQCursorBase() {
    // Without a graphics front nobody else can draw a cursor, so the system does.
    if (nKRGraphic4::cIApp* graphics = KRGetGraphicsSystem()) mSystemDrawn = graphics->UsesSystemCursor();
}

cBQCursorBase::~cBQCursorBase() = default;

bool cBQCursorBase::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIBQCursor::kIID || iid == cIKRUnknown::kIID) return KRAnswerInterface<cIBQCursor>(this, out);
    return false;
}

// Passing false does nothing here; hiding is the job of ShowSystemCursor. A handle goes to the
// system unless both the choice made at construction and the graphics system's present answer say
// the device draws. With neither a handle nor a graphics system nothing happens.
void cBQCursorBase::Apply(bool show) {
    if (!show) return;
    nKRGraphic4::cIApp* graphics = KRGetGraphicsSystem();
    if (mHandle) {
        if (!mSystemDrawn && graphics && !graphics->UsesSystemCursor())
            graphics->SetCursorImage(mImage, 0, 0);
        else
            platform::SetCursor(mHandle);
    } else if (graphics) {
        graphics->SetCursorImage(mImage, mHotSpotX, mHotSpotY);
    }
}

void cBQCursorBase::ShowSystemCursor(bool show) { platform::ShowCursor(show); }

void cBQCursorBase::GetHotSpot(int32_t* x, int32_t* y) {
    *x = mHotSpotX;
    *y = mHotSpotY;
}

void cBQCursorBase::SetHotSpot(int32_t x, int32_t y) {
    // The hot spot is kept in 16 bits, so coordinates must lie within -32768..32767.
    mHotSpotX = static_cast<int16_t>(x);
    mHotSpotY = static_cast<int16_t>(y);
}

void cBQCursorBase::SetImage(cITovBuffer* image) { mImage = image; }

cBQSystemCursor::cBQSystemCursor(uint32_t number) {
    platform::eSystemCursor which;
    // An unknown number sets no handle, and Apply then falls back to the image.
    if (SystemCursorOf(number, &which)) mHandle = platform::LoadSystemCursor(which);
}

cBQFileCursor::cBQFileCursor(const char* path) { LoadFromFile(path); }

cBQFileCursor::~cBQFileCursor() { SetHandle(0); }

// The file cursor owns its handle, so the old one is destroyed on replacement. The comparison
// keeps storing the same handle again from destroying it.
void cBQFileCursor::SetHandle(platform::CursorHandle handle) {
    if (mHandle && mHandle != handle) platform::DestroyCursor(mHandle);
    mHandle = handle;
}

bool cBQFileCursor::LoadFromFile(const char* path) {
    mFileName = cKRString(path);
    // The old handle goes before loading starts, so after a failure the previous cursor does not
    // linger.
    SetHandle(0);
    if (!path) return false;
    if (mSystemDrawn) {
        std::string error;
        SetHandle(platform::LoadCursorFromFile(path, &error));
        if (!mHandle) LogProblem(error.c_str());
        return mHandle != 0;
    }
    return BuildImage(path);
}

// The cursor picture as a 32-bit image with alpha for the graphics device: opaque where
// the mask shows the picture, transparent elsewhere, rows top-down.
bool cBQFileCursor::BuildImage(const char* path) {
    // Cleared first for the same reason: an early return leaves no image rather than the old one.
    mImage = nullptr;
    platform::CursorImage picture;
    std::string error;
    if (!platform::LoadCursorFile(path, &picture, &error)) {
        LogProblem(error.c_str());
        return false;
    }
    nKRGraphic4::cIApp* graphics = KRGetGraphicsSystem();
    cKRAutoRef<cITovBuffer> image;
    if (!graphics || !graphics->CreateImage(image.Receive())) return false;
    // The buffer needs its size and format before it can be locked. On failure the local reference
    // gives the image up.
    if (!image->Init(picture.width, picture.height, kTovFormatA8R8G8B8, 32) || !image->Lock(kImageLockBits)) return false;
    uint8_t* pixels = image->GetData();
    int32_t pitch = image->GetPitch();
    for (int32_t y = 0; y < picture.height; ++y) {
        // The picture's rows are stored bottom-up, so the target's top row reads the last one:
        // with 32x32 pixels, y = 0 starts at 31 * 32 = 992.
        size_t from = size_t(picture.height - 1 - y) * picture.width;
        // The pitch counts bytes and can exceed width * 4, so the row is found on the byte pointer
        // before the cast.
        auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * pitch);
        // Only the mask's low 24 bits count. Where they are 0, colour 0x00123456 becomes
        // 0xFF123456; elsewhere the pixel is 0, fully transparent.
        for (int32_t x = 0; x < picture.width; ++x)
            row[x] = (picture.mask[from + x] & 0x00FFFFFF) ? 0 : (picture.color[from + x] | kOpaque);
    }
    image->Unlock(kImageLockBits);
    SetHotSpot(picture.hotSpotX, picture.hotSpotY);
    // Stored last, so mImage holds only a finished, unlocked picture.
    mImage = image;
    return true;
}
