/*
 * Hands out rectangles on shared render-target textures. A request goes first to the existing
 * pages, and only when no compatible one has room is a new texture made, registered and appended.
 * Callers keep a page index and a slot, which the queries and Free check against the page's live
 * count and its packer. Pages stay in place when they fall empty, so indices hold until the pages
 * are destroyed. Initialise and Shutdown also add and remove the console command, which holds a
 * reference to the manager.
 */
#include "camera/render/NQRenderTargetTextureManager.h"

#include "camera/render/NQRenderTargetCommand.h"
#include "console/INQCheatSystem.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kRTTLogGroup[] = "RenderTargetTextureManager";
constexpr int32_t kRTTLogLevelInfo = 4;
// The texture manager removes the page's texture when its handle goes and makes it again
// after the device was lost.
constexpr uint32_t kRTTRegistrationFlags = 5;
// Every page is one colour texture with a depth surface, cleared to zero.
constexpr uint32_t kRTTTextureCount = 1;
constexpr uint32_t kRTTClearColour = 0;
constexpr uint32_t kRTTSetupFlags = cIKRRenderTargetTextureInit::kFlagDepth;
constexpr float kRTTBackBufferScale = 1.0f;

// Colour, alpha and stencil bits of a page of each type (types 5 and above as type 0).
struct sRTTFormat {
    int32_t colourBits;
    int32_t alphaBits;
    int32_t stencilBits;
};
// Type 3 takes the default as well, so it has the same bits as type 0 and differs only in
// following the back buffer's size.
sRTTFormat RTTFormatOf(int32_t type) {
    switch (type) {
        case 1: return {16, 4, 0};
        case 2: return {8, 8, 0};
        case 4: return {24, 0, 8};
        default: return {32, 8, 0};
    }
}

}  // namespace

cIKRUnknown* cNQRenderTargetTextureManager::Create() {
    return static_cast<cINQRenderTargetTextureManager*>(new cNQRenderTargetTextureManager);
}

cNQRenderTargetTextureManager::~cNQRenderTargetTextureManager() { DestroyPages(); }

bool cNQRenderTargetTextureManager::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // Both base interfaces lead to cIKRUnknown, so the plain id must go through one fixed base;
    // otherwise the same object could answer with two different identities.
    if (iid == cIKRUnknown::kIID || iid == cINQRenderTargetTextureManager::kIID)
        return KRAnswerInterface<cINQRenderTargetTextureManager>(this, out);
    if (iid == cIKRMessageTarget2::kIID) return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    *out = nullptr;
    return false;
}

bool cNQRenderTargetTextureManager::Initialise() {
    // The flag pairs the two calls: a second Initialise fails without registering the command
    // again, and Shutdown without a prior Initialise fails and leaves the pages alone.
    if (mCommandRegistered) return false;
    mCommandRegistered = true;
    // The command counts a reference to the manager, so the manager cannot be destroyed by its
    // last outside holder while the command is registered. Shutdown has to break that tie.
    cKRAutoRef<cIKRCommand> command(new cNQRenderTargetCommand(this));
    NQRegisterTestingCheat(command.Get());
    return true;
}

bool cNQRenderTargetTextureManager::Shutdown() {
    if (!mCommandRegistered) return false;
    mCommandRegistered = false;
    NQUnregisterTestingCheat(kCommandName);
    DestroyPages();
    return true;
}

void cNQRenderTargetTextureManager::DestroyPages() { mPages.clear(); }

// Below type 3 a page also serves higher types: a type 0 page can take requests of types 1 and 2,
// but a type 2 page takes no request of type 0 or 1. From type 3 on the types must be equal. A
// negative page type serves any request.
bool cNQRenderTargetTextureManager::IsCompatible(int32_t pageType, int32_t requestType) {
    return pageType < 0 || pageType == requestType ||
           (pageType < kFirstBackBufferType && requestType < kFirstBackBufferType && pageType < requestType);
}

sNQRenderTargetSlot cNQRenderTargetTextureManager::Allocate(int32_t width, int32_t height, int32_t type) {
    // Oldest page first. A negative slot means that the packer found no room, and the search goes
    // on.
    for (size_t i = 0; i < mPages.size(); ++i) {
        sPage& page = *mPages[i];
        if (!IsCompatible(page.type, type)) continue;
        const int32_t slot = page.packer.Allocate(width, height);
        if (slot < 0) continue;
        ++page.allocations;
        return {int32_t(i), slot};
    }
    std::unique_ptr<sPage> page = CreatePage(width, height, type);
    if (!page) return {};
    const int32_t slot = page->packer.Allocate(width, height);
    // A page that cannot hold the request is not kept: repeated oversized requests would
    // otherwise pile up render targets nobody uses.
    if (slot < 0) return {};
    page->allocations = 1;
    mPages.push_back(std::move(page));
    return {int32_t(mPages.size() - 1), slot};
}

std::unique_ptr<cNQRenderTargetTextureManager::sPage> cNQRenderTargetTextureManager::CreatePage(int32_t width,
                                                                                                  int32_t height,
                                                                                                  int32_t type) const {
    char name[32];
    // The number is the index the page gets if it is appended, so the first is RTTM_0. A page that
    // is dropped leaves its number to the next one.
    std::snprintf(name, sizeof name, kPageNameFormat, int32_t(mPages.size()));
    cKRAutoRef<cIKRRenderTargetTextureInit> init;
    cIKRCOM* com = KRGetCOM();
    if (!com || !com->CreateInstance(cIKRRenderTargetTextureInit::kCLSID, cIKRRenderTargetTextureInit::kIID,
                                     init.ReceiveVoid()))
        return nullptr;
    const sRTTFormat format = RTTFormatOf(type);
    bool made = false;
    if (type == kFirstBackBufferType || type == kFirstBackBufferType + 1) {
        made = init->SetupRelative(kRTTBackBufferScale, kRTTBackBufferScale, format.colourBits, format.alphaBits,
                                   format.stencilBits, kRTTTextureCount, kRTTClearColour, kRTTSetupFlags);
    } else {
        const bool fixed = type >= kFirstFixedType;
        // The minimum is applied to each side by itself: 300 by 700 gives a page of 512 by 700. It
        // also catches negative sizes before the cast to unsigned. A fixed type ignores the
        // request, so a larger rectangle fails later in Allocate.
        const uint32_t w = uint32_t(fixed ? kMinimumPageSize : std::max(width, kMinimumPageSize));
        const uint32_t h = uint32_t(fixed ? kMinimumPageSize : std::max(height, kMinimumPageSize));
        made = init->Setup(w, h, format.colourBits, format.alphaBits, format.stencilBits, kRTTTextureCount,
                           kRTTClearColour, kRTTSetupFlags);
    }
    if (!made || !init->HasDeviceResources()) return nullptr;
    cIKRSceneGraphTextureManager* textures = GetSGTextureManager();
    if (!textures) return nullptr;
    auto page = std::make_unique<sPage>();
    // From here the page owns the handle, so an early return that drops the page lets the
    // registered texture go with it.
    page->texture.Attach(textures->RegisterTexture(init.Get(), name, kRTTRegistrationFlags));
    if (page->texture.IsEmpty()) return nullptr;
    nKRGraphic4::cISurface* surface = init->GetTextureSurface(0);
    if (!surface) return nullptr;
    page->type = type;
    // The size comes from the surface and not from the request, since types 3 and 4 learn theirs
    // only once the texture is made. The packer and the texture coordinates both depend on the
    // real size.
    page->width = int32_t(surface->GetWidth());
    page->height = int32_t(surface->GetHeight());
    page->packer.Init(page->width, page->height);
    return page;
}

const cNQRenderTargetTextureManager::sPage* cNQRenderTargetTextureManager::LivePage(int32_t page) const {
    // A page without live rectangles counts as invalid here, yet it stays in the list and Allocate
    // can fill it again.
    if (page < 0 || size_t(page) >= mPages.size() || mPages[size_t(page)]->allocations <= 0) return nullptr;
    return mPages[size_t(page)].get();
}

bool cNQRenderTargetTextureManager::Free(int32_t page, int32_t slot) {
    const sPage* live = LivePage(page);
    // Only a rectangle in use is given back: a slot freed twice, or a node that is no
    // rectangle, would otherwise miscount the page.
    if (!live || live->packer.GetRect(slot).IsEmpty()) return false;
    // LivePage gives a const page, so the writable one is fetched by the index it has just
    // checked.
    sPage& held = *mPages[size_t(page)];
    held.packer.Free(slot);
    --held.allocations;
    return true;
}

int32_t cNQRenderTargetTextureManager::GetPageTexture(int32_t page) {
    const sPage* live = LivePage(page);
    return live ? live->texture.GetIndex() : cSGTextureHandle::kEmpty;
}

bool cNQRenderTargetTextureManager::GetRect(int32_t page, int32_t slot, int32_t out[4]) {
    const sPage* live = LivePage(page);
    // An empty rectangle stands for both failures, a page that is not live and a slot not in use;
    // the output is then left untouched.
    const cKRRect rect = live ? live->packer.GetRect(slot) : cKRRect{};
    if (rect.IsEmpty()) return false;
    out[0] = rect.left;
    out[1] = rect.top;
    out[2] = rect.right;
    out[3] = rect.bottom;
    return true;
}

bool cNQRenderTargetTextureManager::GetTexCoords(int32_t page, int32_t slot, float topLeft[2],
                                                 float bottomRight[2]) {
    int32_t rect[4];
    if (!GetRect(page, slot, rect)) return false;
    const sPage& live = *mPages[size_t(page)];
    // GetRect has already proved the page index. On a page 512 wide, a rectangle from 128 to 256
    // gives 0.25 to 0.5.
    const float scaleX = 1.0f / float(live.width), scaleY = 1.0f / float(live.height);
    topLeft[0] = float(rect[0]) * scaleX;
    topLeft[1] = float(rect[1]) * scaleY;
    bottomRight[0] = float(rect[2]) * scaleX;
    bottomRight[1] = float(rect[3]) * scaleY;
    return true;
}

// Pages with no live rectangles are listed too, with allocs 0.
void cNQRenderTargetTextureManager::LogPages() const {
    for (size_t i = 0; i < mPages.size(); ++i) {
        const sPage& page = *mPages[i];
        cBQDebugMessage(8, "NQRenderTargetTextureManager", __LINE__)
            .Log(kRTTLogGroup, kRTTLogLevelInfo, "  page %d, %d x %d, type %d, allocs %d:\n", int32_t(i), page.width,
                 page.height, page.type, page.allocations);
    }
}
