#pragma once
#include <cstdint>

class cIViewerRefNode;
class cISGDrawContext;

// Puts a viewer reference on the view's list of nested views unless it cannot show
// anything there: it is the view's own viewer, the eye lies behind its target's clip
// plane (target flag 4), or its target's box lies outside a frustum plane not yet in the
// mask (bit i set: known inside plane i). Without a target it is listed with mask 0.
// True when the display list listed it.
bool SGCullViewerRef(cIViewerRefNode* node, cISGDrawContext* context, uint8_t mask);
