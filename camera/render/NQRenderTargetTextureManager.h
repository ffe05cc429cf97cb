#pragma once
#include "console/INQGameComponents.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/draw2d/KRGraphic4TexturePagePacker.h"
#include "scenegraph/persist/SGHandles.h"

#include <cstdint>
#include <memory>
#include <vector>

// Pools render-target rectangles: callers ask for a size and a texture type and get a
// rectangle on a shared render-target texture (a page named "RTTM_<n>"), so that many
// small targets cost few device textures. Pages are only ever appended while the manager
// runs; Shutdown destroys them all. The game set-up service makes one at its start.
class cNQRenderTargetTextureManager final : public cKRUnknownOf<cINQRenderTargetTextureManager, cIKRMessageTarget2> {
public:
    // Pages are at least this wide and high; types 5 and above are always this size.
    static constexpr int32_t kMinimumPageSize = 512;
    // Types 3 and 4 follow the back buffer's size.
    static constexpr int32_t kFirstBackBufferType = 3;
    static constexpr int32_t kFirstFixedType = 5;
    static constexpr const char* kPageNameFormat = "RTTM_%d";
    static constexpr const char* kCommandName = "rttManager";

    // One page: its packer, the type it was made for, its texture's size, its live
    // rectangles and the texture manager's handle of its texture.
    struct sPage {
        nKRGraphic4::cTexturePagePacker packer;
        int32_t type = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t allocations = 0;
        cSGTextureHandle texture;
    };

    cNQRenderTargetTextureManager() = default;
    static cIKRUnknown* Create();

    // Answers 1 and its own id with the manager, the message-target id with that part.
    bool QueryInterface(uint32_t iid, void** out) override;

    bool Initialise() override;
    bool Shutdown() override;
    sNQRenderTargetSlot Allocate(int32_t width, int32_t height, int32_t type) override;
    bool Free(int32_t page, int32_t slot) override;
    int32_t GetPageTexture(int32_t page) override;
    bool GetTexCoords(int32_t page, int32_t slot, float topLeft[2], float bottomRight[2]) override;
    bool GetRect(int32_t page, int32_t slot, int32_t out[4]) override;
    // The manager hears nothing.
    bool DoMessage(cIKRMessage2*) override { return false; }

    // Whether a page made for pageType may serve a request of requestType.
    static bool IsCompatible(int32_t pageType, int32_t requestType);
    const std::vector<std::unique_ptr<sPage>>& GetPages() const { return mPages; }
    // Logs one line per page (what "rttManager -listPages" shows).
    void LogPages() const;

private:
    ~cNQRenderTargetTextureManager() override;

    // The page made for the request, or null (with nothing kept) when any step fails.
    std::unique_ptr<sPage> CreatePage(int32_t width, int32_t height, int32_t type) const;
    // The page when it is valid for Free and the queries: in range with live rectangles.
    const sPage* LivePage(int32_t page) const;
    void DestroyPages();

    bool mCommandRegistered = false;
    std::vector<std::unique_ptr<sPage>> mPages;
};
