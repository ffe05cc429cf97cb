#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"

// The display list's own renderer: sets the view's target, projection, viewport and depth
// range on the device state, clears as the viewer asks and calls each entry's shader.
class cKRDisplayListRenderer final : public cKRUnknownOf<cIDisplayListRenderer> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    void BeginView(cKRRenderContext*) override {}
    void RenderEntries(cKRRenderContext* context, cKRDisplayListEntry* entries, uint32_t count) override;

private:
    ~cKRDisplayListRenderer() override = default;
};
