/*
 * Returns an attachment to its empty state, ready for lists that are appended.
 */
#include "characters/faces/NQFaceOverlayAttachment.h"

void cNQFaceOverlayAttachment::Reset() {
    shape.Reset();
    fitted.clear();
    base.clear();
    indices.clear();
    targets.clear();
    sources.clear();
    attached.clear();
    category = 0;
}
