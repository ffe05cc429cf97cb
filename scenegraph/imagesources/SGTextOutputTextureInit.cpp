/*
 * Keeps the latest lines of text in a ring of slots and paints them into a texture on request. The
 * constructor gets the font and sizes the ring from its line height. AddLine and ClearLines change
 * only the ring, so a texture shows their effect at the next Initialize. The count of lines added
 * since the last clear decides both which slot is written next and which line is drawn first.
 */
#include "scenegraph/imagesources/SGTextOutputTextureInit.h"

#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/resources/KRGraphic4TexturePixelBuffer.h"

#include <cstring>

namespace {

constexpr int32_t kAnyPitch = 0;
constexpr uint32_t kPlainStyle = 0;
constexpr int32_t kRenderModeSmooth = 1;
constexpr uint32_t kOpaque = 0xFF000000;

void LogNoFont(uint32_t size) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log("KRSceneGraph", 2, "text display: no font of the faces \"%s\" at size %u; its lines stay blank\n",
             kSGDebugFontFaces, size);
}

}  // namespace

cSGTextOutputTextureInit::cSGTextOutputTextureInit(uint32_t height, uint32_t fontSize) {
    cIKRFontSystem* fonts = KRGetFontSystem();
    mFont = fonts ? fonts->CreateFont(kSGDebugFontFaces, kAnyPitch, fontSize, kPlainStyle, true) : nullptr;
    uint32_t slots = 1;
    if (mFont) {
        mFont->SetRenderMode(kRenderModeSmooth);
        // A face without line spacing gives one slot.
        const int32_t spacing = mFont->GetLineHeight();
        // Height 100 with spacing 16 gives 6 slots; a height below two lines keeps the single
        // slot.
        if (spacing > 0 && height / uint32_t(spacing) > 1) slots = height / uint32_t(spacing);
    } else {
        LogNoFont(fontSize);
    }
    // The ring has at least one slot even without a font, which AddLine relies on when it takes
    // the remainder by the slot count.
    mLines.resize(slots);
}

cSGTextOutputTextureInit::~cSGTextOutputTextureInit() {
    // The font came from the font system and goes back to it rather than being deleted here.
    if (mFont) KRGetFontSystem()->ReleaseFont(mFont);
}

bool cSGTextOutputTextureInit::QueryInterface(uint32_t iid, void** out) {
    if (!out || iid != kIID) return false;
    return KRAnswerInterface<cISGTextOutputTextureInit>(this, out);
}

void cSGTextOutputTextureInit::AddLine(uint32_t color, const char* text) {
    // With 4 slots, the sixth line (mLinesAdded is 5) goes to slot 1 and replaces the second line.
    cSGTextOutputLine& slot = mLines[mLinesAdded % mLines.size()];
    slot.color = color | kOpaque;
    slot.text.AssignCString(text ? text : "");
    ++mLinesAdded;
}

void cSGTextOutputTextureInit::ClearLines() {
    for (cSGTextOutputLine& line : mLines) line = cSGTextOutputLine{};
    // The count restarts with the slots, so the next line goes to slot 0 and is drawn at the top.
    mLinesAdded = 0;
}

void cSGTextOutputTextureInit::Initialize(nKRGraphic4::cITexture* texture) {
    nKRGraphic4::cILockableSurface* level = texture ? texture->GetLockableLevelSurface(0) : nullptr;
    if (!level) return;
    cKRAutoRef<nKRGraphic4::cTexturePixelBuffer> buffer(new nKRGraphic4::cTexturePixelBuffer(level));
    if (!buffer->IsLocked()) return;
    const nKRGraphic4::cTextureLock& lock = buffer->GetLock();
    if (lock.rowBytes > 0 && lock.rowCount > 0 && lock.pitch >= lock.rowBytes)
        for (int32_t row = 0; row < lock.rowCount; ++row)
            std::memset(lock.bits + int64_t(row) * lock.pitch, 0, size_t(lock.rowBytes));
    // This test comes after the clearing, so a display without a font still ends up blank instead
    // of keeping its old pixels.
    if (!mFont) return;
    const uint32_t slots = uint32_t(mLines.size());
    // Until the ring is full, the oldest line is in slot 0. With 4 slots and 6 lines added, start
    // is 2 and the slots are drawn in the order 2, 3, 0, 1.
    const uint32_t start = mLinesAdded < slots ? 0 : mLinesAdded - slots;
    int32_t y = 0;
    for (uint32_t i = 0; i < slots; ++i) {
        const cSGTextOutputLine& line = mLines[(start + i) % slots];
        const uint32_t argb = line.color;
        const uint32_t pixel = buffer->PackRGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
        mFont->DrawText(buffer.Get(), 0, y, line.text.CStr(), line.text.Length(), pixel, kKRFontOwnColor, nullptr,
                        nullptr);
        y += mFont->GetCellHeight();
    }
}
