/*
 * Turns a camera view's settings into its projection and viewport matrices. Both rest on the
 * viewport clipped to the render target: ComputeProjection rescales and shifts the image so that
 * the visible part shows what it would have shown unclipped, then brings in the window rectangle,
 * and GetViewportMatrix maps device coordinates onto the same visible part. The two must therefore
 * keep using the same clipping.
 */
#include "scenegraph/resources/ViewerRecord.h"

#include "framework/com/KRServiceRef.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRPropertySet.h"

#include <algorithm>
#include <cmath>

namespace {

// The perspective or orthographic matrix for the clipped viewport's scale (sx, sy),
// centre shift (ox, oy) and aspect a.
Matrix4f ViewerRecordBaseProjection(const cViewerRecord& r, float sx, float sy, float ox, float oy, float a) {
    Matrix4f p;
    const float n = r.nearClip;
    const float f = r.farClip;
    if (r.projectionType == cViewerRecord::kProjectionPerspective) {
        const float focal = 1.0f / std::tan(r.fov / 2.0f);
        p.At(0, 0) = focal * sx;
        p.At(0, 1) = ox;
        p.At(1, 1) = -oy;
        p.At(1, 2) = focal * sy * a;
        // Depth is later divided by w, which is the forward distance y. With n = 1 and f = 100, y
        // = 1 gives 0 and y = 100 gives 100 / 100 = 1.
        p.At(2, 1) = f / (f - n);
        p.At(2, 3) = -n * f / (f - n);
        p.At(3, 1) = 1.0f;
    } else if (r.projectionType == cViewerRecord::kProjectionOrthographic) {
        const float l = r.orthoLeft, rt = r.orthoRight, b = r.orthoBottom, t = r.orthoTop;
        p.At(0, 0) = 2.0f * sx / (rt - l);
        p.At(0, 3) = ox - sx * (l + rt) / (rt - l);
        p.At(1, 2) = 2.0f * a * sy / (rt - l);
        p.At(1, 3) = -sy * (b + t) / (t - b) - oy;
        p.At(2, 1) = 1.0f / (f - n);
        p.At(2, 3) = -n / (f - n);
        p.At(3, 3) = 1.0f;
    }
    return p;
}

}  // namespace

bool cViewerRecord::UsePixelAspectRatio() {
    cKRServiceRef<cIKRPropertySet> properties(kKRApplicationPropertiesServiceID);
    AnyBoolean use(true);
    if (properties) properties->GetPropertyValue(kUsePixelAspectProperty, use);
    return use.Get();
}

float cViewerRecord::SanePixelAspect(float pixelAspect) {
    return pixelAspect > 0.0f && std::isfinite(pixelAspect) ? pixelAspect : 1.0f;
}

sViewerVisibleRect cViewerRecord::GetVisibleRect() const {
    sViewerVisibleRect visible;
    // A viewport with x = -0.25 and width 1 is clipped to x0 = 0 and width 0.75.
    visible.x0 = std::max(viewport.x, 0.0f);
    visible.y0 = std::max(viewport.y, 0.0f);
    visible.width = std::min(viewport.x + viewport.width, 1.0f) - visible.x0;
    visible.height = std::min(viewport.y + viewport.height, 1.0f) - visible.y0;
    return visible;
}

void cViewerRecord::ComputeProjection(float targetAspect) {
    if (projectionType == kProjectionExplicit) return;
    projection = Matrix4f{};
    if (window.width == 0.0f || window.height == 0.0f) return;
    const sViewerVisibleRect v = GetVisibleRect();
    if (v.width == 0.0f || v.height == 0.0f) return;
    const float vw = viewport.width, vh = viewport.height;
    // For a viewport with x = -0.25 and width 1, sx = 1 / 0.75 = 1.33 and, without an offset, ox =
    // (0.25 - 0.375) / 0.375 = -0.33. Its right edge lands at 1.33 - 0.33 = 1 and its left edge at
    // -1.67, off the target.
    const float sx = vw / v.width;
    const float sy = vh / v.height;
    const float ox = ((viewport.x + vw / 2.0f) - (v.x0 + v.width / 2.0f) + projectionOffsetX) / (v.width / 2.0f);
    const float oy = ((viewport.y + vh / 2.0f) - (v.y0 + v.height / 2.0f) + projectionOffsetY) / (v.height / 2.0f);
    const float withPixels = vw / (SanePixelAspect(pixelAspectRatio) * vh);
    float a = 0.0f;
    if (ignoreTargetAspect)
        a = withPixels;
    else
        a = (UsePixelAspectRatio() ? withPixels : vw / vh) * targetAspect;
    const Matrix4f base = ViewerRecordBaseProjection(*this, sx, sy, ox, oy, a);
    Matrix4f w = Matrix4f::Identity();
    w.At(0, 0) = 1.0f / window.width;
    // A window with x = 0 and width 0.5 gives scale 2 and shift 1, which spreads device x from
    // -1..0 over -1..1.
    w.At(0, 3) = (1.0f - window.width - 2.0f * window.x) / window.width;
    w.At(1, 1) = 1.0f / window.height;
    w.At(1, 3) = (1.0f - window.height - 2.0f * window.y) / window.height;
    Matrix4f::Multiply(projection, base, w);
}

Matrix4f cViewerRecord::GetViewportMatrix(uint32_t targetWidth, uint32_t targetHeight) const {
    const sViewerVisibleRect v = GetVisibleRect();
    Matrix4f m = Matrix4f::Identity();
    if (v.width <= 0.0f || v.height <= 0.0f) return m;
    const float tw = float(targetWidth), th = float(targetHeight);
    m.At(0, 0) = tw * v.width / 2.0f;
    m.At(0, 3) = tw * (v.x0 + v.width / 2.0f);
    // Device y points up and pixel rows count down, hence the minus: with a full viewport on a
    // target 600 high, y = 1 gives 0 and y = -1 gives 600.
    m.At(1, 1) = -th * v.height / 2.0f;
    m.At(1, 3) = th * (v.y0 + v.height / 2.0f);
    m.At(2, 2) = zMax - zMin;
    m.At(2, 3) = zMin;
    return m;
}
