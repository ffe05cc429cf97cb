/*
 * Answers the interface query and the rectangle and format calls of the default buffer, the latter
 * from fixed empty values.
 */
#include "graphics/draw2d/KRGraphic4PixelBufferBase.h"

namespace nKRGraphic4 {
namespace {

// The one empty rectangle every default buffer answers.
const cKRRect kEmptyRect{};

}  // namespace

bool cPixelBufferBase::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cITovBuffer::kIID) return KRAnswerInterface<cITovBuffer>(this, out);
    return false;
}

cKRRect* cPixelBufferBase::GetRect(cKRRect* out) {
    *out = kEmptyRect;
    return out;
}

// Points at shared static storage, so the result does not depend on this buffer's lifetime.
const cKRRect* cPixelBufferBase::GetBounds() { return &kEmptyRect; }

cTovBufferFormat* cPixelBufferBase::GetFormat(cTovBufferFormat* out) {
    *out = cTovBufferFormat(0, 0);
    return out;
}

}  // namespace nKRGraphic4
